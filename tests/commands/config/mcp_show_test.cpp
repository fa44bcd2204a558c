// `config mcp show` in process: the header block and the snippet of each shape, as text and as JSON,
// the escaping of typed values, and the refusal of a host outside the table.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/config/config.h"
#include "core/output/json_output.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::LineOptions;
using test::run_line;

// Runs `config mcp show` in process through `run_line`, which takes the arguments and options such
// as the environment and gives back the exit code, stdout and stderr to compare. Whole outputs are
// pinned byte for byte for the TOML and JSON shapes, and smaller tests then vary one thing: the
// default host, escaping, refusal, and the table of hosts. The text form and the `--json` form
// come from separate runs with the same arguments, and the JSON must carry the same snippet the
// text run printed. `quote_toml_string` is also called directly, for control characters that are
// awkward to pass on a command line.
TEST(ConfigMcpShowTest, CodexWithKeyAndSpace) {
    const auto result = run_line({"config", "mcp", "show", "--host", " Codex ", "--space", "work"},
                                 {.env = {{"TOLV_API_URL", "https://127.0.0.1:8443/base///"}, {"TOLV_API_KEY", "k1"}}});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "\n"
              "Vantorel Orvane MCP config for codex\n"
              "  Endpoint:       https://127.0.0.1:8443/base/mcp\n"
              "  URL source:     env\n"
              "  API key source: env\n"
              "  API key:        included in the snippet below\n"
              "\n"
              "[mcp_servers.vantorel-orvane]\n"
              "url = \"https://127.0.0.1:8443/base/mcp\"\n"
              "env_http_headers = { \"X-Tolv-Agent-Id\" = \"TOLV_AGENT_ID\", \"X-Tolv-Host-Agent-Id\" = "
              "\"TOLV_HOST_AGENT_ID\" }\n"
              "\n"
              "[mcp_servers.vantorel-orvane.http_headers]\n"
              "APP = \"Codex\"\n"
              "\"X-Tolv-Tool-Set\" = \"external-agent\"\n"
              "\"X-Vantorel-Tool-Schema-Profile\" = \"slim\"\n"
              "Authorization = \"Bearer k1\"\n"
              "\"X-TOLV-API-Key\" = \"k1\"\n"
              "\"X-Tolv-Space-Id\" = \"work\"\n"
              "\n");
}

// Each shape: the header block and the snippet as text, and the whole object with --json.
TEST(ConfigMcpShowTest, GoldenSnippetsOfEachShape) {
    // Only the craft-agent case points `TOLV_CLI_CONFIG_DIR` at this directory, so it is the one
    // that reports `config` as the source of both URL and key. The cases without a URL in flag or
    // environment expect the default address instead.
    const std::string config_dir = test::make_temp_dir();
    test::write_file(config_dir + "/config.json", R"({"apiUrl": "https://mem.test/", "apiKey": "cfg-key"})");
    struct Case {
        // Appended after `config mcp show`. The host may be typed in mixed case, as in
        // `Claude-CODE`, while the output holds the lower-case id.
        std::vector<std::string> args;
        // The variables handed to both runs of the case. A key of one blank still counts as coming
        // from `env`, yet it is not configured: no key header is written, and over https the
        // warning appears.
        std::map<std::string, std::string> env;
        std::string block;    // the lines between the title and the snippet
        std::string snippet;  // the rendered text
        Json json;            // the --json object without "config" and "rendered"
    };
    // The rows differ in where each value comes from and in which headers a host gets. Without
    // `--space`, claude-code ends with the placeholder `${TOLV_SPACE:-}` and `space` is null; with
    // `--space s1` the literal value comes before the two agent id placeholders. An empty
    // `--space` or `--app` counts as given, so gemini-cli keeps both headers with empty values and
    // `space` is "" rather than null. The missing-key warning belongs to https: gemini-cli on
    // plain http has no key and no warning, while google-antigravity on https has one.
    const std::vector<Case> cases = {
        {{"--host", "Claude-CODE"},
         {{"TOLV_API_KEY", "k1"}},
         "Vantorel Orvane MCP config for claude-code\n"
         "  Endpoint:       http://127.0.0.1:14242/mcp\n"
         "  URL source:     default\n"
         "  API key source: env\n"
         "  API key:        included in the snippet below\n",
         R"({
  "mcpServers": {
    "vantorel-orvane": {
      "url": "http://127.0.0.1:14242/mcp",
      "type": "streamableHttp",
      "headers": {
        "APP": "Claude Code",
        "X-Tolv-Tool-Set": "external-agent",
        "X-Vantorel-Tool-Schema-Profile": "slim",
        "Authorization": "Bearer k1",
        "X-TOLV-API-Key": "k1",
        "X-Tolv-Agent-Id": "${TOLV_AGENT_ID:-}",
        "X-Tolv-Host-Agent-Id": "${TOLV_HOST_AGENT_ID:-}",
        "X-Tolv-Space-Id": "${TOLV_SPACE:-}"
      }
    }
  }
})",
         {{"host", "claude-code"},
          {"format", "json"},
          {"apiUrl", "http://127.0.0.1:14242"},
          {"endpoint", "http://127.0.0.1:14242/mcp"},
          {"apiUrlSource", "default"},
          {"apiKeyConfigured", true},
          {"apiKeySource", "env"},
          {"space", nullptr},
          {"warnings", Json::array()}}},
        {{"--host", "claude-code", "--space", "s1"},
         {},
         "Vantorel Orvane MCP config for claude-code\n"
         "  Endpoint:       http://127.0.0.1:14242/mcp\n"
         "  URL source:     default\n"
         "  API key source: none\n",
         R"({
  "mcpServers": {
    "vantorel-orvane": {
      "url": "http://127.0.0.1:14242/mcp",
      "type": "streamableHttp",
      "headers": {
        "APP": "Claude Code",
        "X-Tolv-Tool-Set": "external-agent",
        "X-Vantorel-Tool-Schema-Profile": "slim",
        "X-Tolv-Space-Id": "s1",
        "X-Tolv-Agent-Id": "${TOLV_AGENT_ID:-}",
        "X-Tolv-Host-Agent-Id": "${TOLV_HOST_AGENT_ID:-}"
      }
    }
  }
})",
         {{"host", "claude-code"},
          {"format", "json"},
          {"apiUrl", "http://127.0.0.1:14242"},
          {"endpoint", "http://127.0.0.1:14242/mcp"},
          {"apiUrlSource", "default"},
          {"apiKeyConfigured", false},
          {"apiKeySource", "none"},
          {"space", "s1"},
          {"warnings", Json::array()}}},
        {{"--host", "gemini-cli", "--space", "", "--app", ""},
         {{"TOLV_API_URL", "http://10.0.0.2:14242/"}},
         "Vantorel Orvane MCP config for gemini-cli\n"
         "  Endpoint:       http://10.0.0.2:14242/mcp\n"
         "  URL source:     env\n"
         "  API key source: none\n",
         R"({
  "mcpServers": {
    "vantorel-orvane": {
      "httpUrl": "http://10.0.0.2:14242/mcp",
      "headers": {
        "APP": "",
        "X-Tolv-Tool-Set": "external-agent",
        "X-Vantorel-Tool-Schema-Profile": "slim",
        "X-Tolv-Space-Id": ""
      }
    }
  }
})",
         {{"host", "gemini-cli"},
          {"format", "json"},
          {"apiUrl", "http://10.0.0.2:14242"},
          {"endpoint", "http://10.0.0.2:14242/mcp"},
          {"apiUrlSource", "env"},
          {"apiKeyConfigured", false},
          {"apiKeySource", "none"},
          {"space", ""},
          {"warnings", Json::array()}}},
        {{"--host", "google-antigravity"},
         {{"TOLV_API_URL", "https://127.0.0.1:8443/base///"}, {"TOLV_API_KEY", " "}},
         "Vantorel Orvane MCP config for google-antigravity\n"
         "  Endpoint:       https://127.0.0.1:8443/base/mcp\n"
         "  URL source:     env\n"
         "  API key source: env\n"
         "  Warning: Remote HTTPS endpoint has no API key in client config or TOLV_API_KEY.\n",
         R"({
  "mcpServers": {
    "vantorel-orvane": {
      "serverUrl": "https://127.0.0.1:8443/base/mcp",
      "headers": {
        "APP": "Google Antigravity",
        "X-Tolv-Tool-Set": "external-agent",
        "X-Vantorel-Tool-Schema-Profile": "slim"
      }
    }
  }
})",
         {{"host", "google-antigravity"},
          {"format", "json"},
          {"apiUrl", "https://127.0.0.1:8443/base"},
          {"endpoint", "https://127.0.0.1:8443/base/mcp"},
          {"apiUrlSource", "env"},
          {"apiKeyConfigured", false},
          {"apiKeySource", "env"},
          {"space", nullptr},
          {"warnings", {"Remote HTTPS endpoint has no API key in client config or TOLV_API_KEY."}}}},
        {{"--host", "claude-desktop", "--api-url", "http://h:1/"},
         {{"TOLV_API_KEY", "k"}},
         "Vantorel Orvane MCP config for claude-desktop\n"
         "  Endpoint:       http://h:1/mcp\n"
         "  URL source:     flag\n"
         "  API key source: env\n"
         "  API key:        included in the snippet below\n",
         R"({
  "mcpServers": {
    "vantorel-orvane": {
      "url": "http://h:1/mcp",
      "type": "streamableHttp",
      "headers": {
        "APP": "Claude",
        "Authorization": "Bearer k",
        "X-TOLV-API-Key": "k"
      }
    }
  }
})",
         {{"host", "claude-desktop"},
          {"format", "json"},
          {"apiUrl", "http://h:1"},
          {"endpoint", "http://h:1/mcp"},
          {"apiUrlSource", "flag"},
          {"apiKeyConfigured", true},
          {"apiKeySource", "env"},
          {"space", nullptr},
          {"warnings", Json::array()}}},
        {{"--host", "craft-agent"},
         {{"TOLV_CLI_CONFIG_DIR", config_dir}},
         "Vantorel Orvane MCP config for craft-agent\n"
         "  Endpoint:       https://mem.test/mcp\n"
         "  URL source:     config\n"
         "  API key source: config\n"
         "  API key:        included in the snippet below\n",
         R"({
  "sourceConfig": {
    "id": "vantorel-orvane",
    "name": "Vantorel Orvane",
    "slug": "vantorel-orvane",
    "enabled": true,
    "provider": "vantorel-orvane",
    "type": "mcp",
    "mcp": {
      "transport": "http",
      "url": "https://mem.test/mcp",
      "authType": "none",
      "headers": {
        "APP": "Craft Agent",
        "X-Tolv-Tool-Set": "external-agent",
        "X-Vantorel-Tool-Schema-Profile": "slim",
        "Authorization": "Bearer cfg-key",
        "X-TOLV-API-Key": "cfg-key"
      }
    },
    "icon": "🧠",
    "tagline": "Search, read, and save shared memory from Craft Agent",
    "connectionStatus": "untested"
  },
  "guideMarkdown": "# Vantorel Orvane\n\nUse Vantorel Orvane when prior decisions, preferences, project history, or durable context can improve the answer.\n\n- At the start of continuation work, read Working Memory or Context Bundle.\n- Search memory before making architecture, release, integration, or debugging decisions that may depend on past work.\n- Save durable decisions, procedures, preferences, and learnings proactively.\n- Use `tolv t sync --from craft-agent` on this machine to import real Craft Agent session history into Orvane.\n\nThread import is intentionally handled by `tolv`, not this MCP source, because Craft stores transcripts on the local client machine.\n",
  "install": {
    "sourcePath": "sources/vantorel-orvane/config.json",
    "guidePath": "sources/vantorel-orvane/guide.md"
  }
})",
         {{"host", "craft-agent"},
          {"format", "craft-source-json"},
          {"apiUrl", "https://mem.test"},
          {"endpoint", "https://mem.test/mcp"},
          {"apiUrlSource", "config"},
          {"apiKeyConfigured", true},
          {"apiKeySource", "config"},
          {"space", nullptr},
          {"warnings", Json::array()}}},
    };
    // Each row is run twice, first as text and then with `--json`, so the two forms are held to
    // one expected snippet.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"config", "mcp", "show"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The host alone would not identify a row, since claude-code occurs twice; the header
        // block tells the two apart in a failure message.
        const std::string what = c.json["host"].get<std::string>() + " " + c.block;

        // Text output is compared whole, so a change in blank lines fails too: one newline before
        // the block, one blank line between block and snippet, and one blank line after the
        // snippet.
        const auto text = run_line(args, {.env = c.env});
        EXPECT_EQ(text.code, 0) << what << text.err;
        EXPECT_EQ(text.err, "") << what;
        EXPECT_EQ(text.out, "\n" + c.block + "\n" + c.snippet + "\n\n") << what;

        // The flag goes at the end of the same argument list, so this must come after the text
        // run; moved above it, the text run would print JSON.
        args.push_back("--json");
        const auto json = run_line(args, {.env = c.env});
        EXPECT_EQ(json.code, 0) << what << json.err;
        // Built key by key because the comparison depends on key order. `config` and `rendered`
        // have to stand between `format` and `apiUrl`, so they can't simply be added to `c.json`,
        // where they would land last.
        Json expected = Json::object();
        expected["host"] = c.json["host"];
        expected["format"] = c.json["format"];
        // `config` is the snippet as a JSON value and `rendered` is the same snippet as a string.
        // Parsing one from the other checks content and header order in the first, and exact
        // indentation in the second.
        expected["config"] = Json::parse(c.snippet);
        expected["rendered"] = c.snippet;
        // The order of this list is part of what is tested: it is the order in which the remaining
        // keys must appear in the output.
        for (const char* key : {"apiUrl", "endpoint", "apiUrlSource", "apiKeyConfigured", "apiKeySource", "space",
                                "warnings"}) {
            expected[key] = c.json[key];
        }
        // Ordered objects compare their keys in order.
        EXPECT_EQ(Json::parse(json.out), expected) << what;
    }
}

// Covers two defaults along the way: `-j` is accepted before the command name, and with no
// `--host` the host is codex. TOML can't be embedded as a JSON object, so `config` is a string
// here and equals `rendered`.
TEST(ConfigMcpShowTest, CodexAsJsonHoldsTheTomlText) {
    const auto result = run_line({"-j", "config", "mcp", "show"});
    ASSERT_EQ(result.code, 0) << result.err;
    const Json object = Json::parse(result.out);
    // No newline at the end, unlike the text run, where line ends follow the snippet. Without
    // `--space`, the space header sits in `env_http_headers` and names the variable `TOLV_SPACE`;
    // when a space is typed, as in the first test, it moves to `http_headers` with its value.
    const std::string toml =
        "[mcp_servers.vantorel-orvane]\n"
        "url = \"http://127.0.0.1:14242/mcp\"\n"
        "env_http_headers = { \"X-Tolv-Agent-Id\" = \"TOLV_AGENT_ID\", \"X-Tolv-Host-Agent-Id\" = "
        "\"TOLV_HOST_AGENT_ID\", \"X-Tolv-Space-Id\" = \"TOLV_SPACE\" }\n"
        "\n"
        "[mcp_servers.vantorel-orvane.http_headers]\n"
        "APP = \"Codex\"\n"
        "\"X-Tolv-Tool-Set\" = \"external-agent\"\n"
        "\"X-Vantorel-Tool-Schema-Profile\" = \"slim\"";
    EXPECT_EQ(object["host"], "codex");
    EXPECT_EQ(object["format"], "toml");
    EXPECT_EQ(object["config"], toml);
    EXPECT_EQ(object["rendered"], toml);
    // `space` reports only what was typed. It stays null even though the snippet refers to
    // `TOLV_SPACE`.
    EXPECT_EQ(object["space"], nullptr);
}

// Sends a quote and a backslash through both value paths, the key from the environment and the app
// name from a flag, into a TOML and a JSON snippet.
TEST(ConfigMcpShowTest, QuotesAndBackslashesAreEscapedInEveryShape) {
    // A raw string, so the key is the five characters a, quote, b, backslash, c. Escaped once it
    // becomes `a\"b\\c`, which is what the searches below spell out with a further level of C++
    // escaping.
    const std::map<std::string, std::string> env = {{"TOLV_API_KEY", R"(a"b\c)"}};
    const std::vector<std::string> app = {"--app", R"(My "App" \x)"};

    // Returns a fresh vector on each call, so the `--json` flag pushed later on does not leak into
    // the other runs.
    auto args_for = [&](const char* host) {
        std::vector<std::string> args = {"config", "mcp", "show", "--host", host};
        args.insert(args.end(), app.begin(), app.end());
        return args;
    };
    const auto toml = run_line(args_for("codex"), {.env = env});
    // The newlines on both sides make this match a whole line. A value cut off at its inner quote,
    // or with text trailing after the closing quote, would not be found.
    EXPECT_NE(toml.out.find("\nAPP = \"My \\\"App\\\" \\\\x\"\n"), std::string::npos) << toml.out;
    EXPECT_NE(toml.out.find("\nAuthorization = \"Bearer a\\\"b\\\\c\"\n"), std::string::npos) << toml.out;
    // The key is written twice in a snippet, once behind `Bearer ` and once bare, and each copy
    // has to be escaped.
    EXPECT_NE(toml.out.find("\n\"X-TOLV-API-Key\" = \"a\\\"b\\\\c\"\n"), std::string::npos) << toml.out;

    const auto json = run_line(args_for("cursor"), {.env = env});
    // The trailing comma and newline pin the end of the value in the JSON shape, as the line end
    // does for TOML.
    EXPECT_NE(json.out.find("\"APP\": \"My \\\"App\\\" \\\\x\",\n"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"Authorization\": \"Bearer a\\\"b\\\\c\",\n"), std::string::npos) << json.out;

    // Through --json the rendered text is a string once more; parsed back it is the snippet.
    auto json_args = args_for("cursor");
    // Now there are two layers: the snippet escapes the value, and the outer object escapes the
    // snippet. Parsing the output removes the outer layer and parsing `rendered` removes the inner
    // one.
    json_args.push_back("--json");
    const Json object = Json::parse(run_line(json_args, {.env = env}).out);
    // A reference into `object`, so `object` has to stay alive while the headers are read.
    const Json& headers = object["config"]["mcpServers"]["vantorel-orvane"]["headers"];
    EXPECT_EQ(headers["APP"], R"(My "App" \x)");
    EXPECT_EQ(headers["X-TOLV-API-Key"], R"(a"b\c)");
    // Compares the two forms with each other, so escaping that went wrong in only one of them
    // shows up here.
    EXPECT_EQ(Json::parse(object["rendered"].get<std::string>()), object["config"]);
}

TEST(ConfigMcpShowTest, TomlStringsEscapeEveryControlCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {R"(q"b\)", R"("q\"b\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        // TOML allows neither DEL nor (for a terminal's sake) C1 controls unescaped.
        {"\x7f", R"("\u007f")"},
        {"\xc2\x9b", R"("\u009b")"},
        {"\xc3\xa9 \xf0\x9f\xa7\xa0", "\"\xc3\xa9 \xf0\x9f\xa7\xa0\""},
    };
    for (const auto& [text, quoted] : cases) {
        // The failure message prints the quoted form, which keeps raw control characters out of
        // the test log.
        EXPECT_EQ(quote_toml_string(text), quoted) << quoted;
    }
}

// Checks the same refusal on three outputs: plain stderr, coloured stderr, and JSON on stdout. The
// exit code is 1 in each.
TEST(ConfigMcpShowTest, UnsupportedHostIsRefused) {
    // The host is echoed as typed, with its capitals and outer blanks, which explains the two
    // spaces before `VSCode` and the one before the full stop. Trimming and lower-casing serve the
    // lookup, not the message.
    const std::string message =
        "Unsupported MCP client type:  VSCode . Use values like codex, claude-code, cursor, gemini-cli, "
        "google-antigravity, deepseek-harness, or cindy; the Orvane server URL comes from tolv config client set "
        "url / --api-url.";
    const auto text = run_line({"config", "mcp", "show", "--host", " VSCode "});
    EXPECT_EQ(text.err, "error: " + message + "\n");
    // A refused host leaves stdout empty, so a caller that redirects the snippet into a file gets
    // no partial text.
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.code, 1);

    // On a coloured stderr the refusal reads like every other command error.
    LineOptions coloured;
    coloured.err_color = true;
    const auto painted = run_line({"config", "mcp", "show", "--host", "vscode"}, coloured);
    // `rfind` with position 0 can match only at the start, so a result of 0 means "begins with".
    // The bold and red codes are reset right after `error:`, leaving the message itself unpainted.
    EXPECT_EQ(painted.err.rfind("\x1b[1m\x1b[31merror:\x1b[0m Unsupported MCP client type: vscode. ", 0), 0u)
        << painted.err;
    EXPECT_EQ(painted.code, 1);

    const auto json = run_line({"config", "mcp", "show", "--host", " VSCode ", "--json"});
    // With `--json` the refusal moves to stdout as an object and stderr stays empty. The extra
    // parentheses around the braces keep the macro from splitting its argument at the commas.
    EXPECT_EQ(Json::parse(json.out), (Json{{"error", "unsupported_host"}, {"message", message}}));
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.code, 1);
}

TEST(ConfigMcpShowTest, EveryHostOfTheTableIsAccepted) {
    // Host id and the default `APP` header. The name can't be worked out from the id:
    // `claude-desktop` gives `Claude` and `ekko` gives `Ekko Agent`, so a new host needs its own
    // row.
    const std::pair<const char*, const char*> hosts[] = {
        {"codex", "Codex"},
        {"codebuddy", "CodeBuddy"},
        {"workbuddy", "WorkBuddy"},
        {"devin", "Devin"},
        {"gemini-cli", "Gemini CLI"},
        {"google-antigravity", "Google Antigravity"},
        {"cursor", "Cursor"},
        {"claude-code", "Claude Code"},
        {"claude-desktop", "Claude"},
        {"ekko", "Ekko Agent"},
        {"mirasim", "Mirasim"},
        {"kimi-code", "Kimi Code"},
        {"kimi-work", "Kimi Work"},
        {"zcode", "ZCode"},
        {"deepseek-harness", "DeepSeek Harness"},
        {"mimo-code", "MiMo Code"},
        {"omp", "OMP"},
        {"craft-agent", "Craft Agent"},
        {"cindy", "Cindy"},
    };
    for (const auto& [host, app] : hosts) {
        const auto result = run_line({"config", "mcp", "show", "--host", host, "--json"});
        // An `ASSERT`, so the first refused host ends the test before its output is parsed as a
        // config.
        ASSERT_EQ(result.code, 0) << host << result.err;
        const Json object = Json::parse(result.out);
        const Json& config = object["config"];
        std::string rendered = object["rendered"];
        EXPECT_EQ(object["host"], host);
        // `host` is a `const char*`; comparing it directly with a literal would compare addresses,
        // hence the `string_view`.
        const bool codex = std::string_view(host) == "codex";
        const bool craft = std::string_view(host) == "craft-agent";
        EXPECT_EQ(object["format"], codex ? "toml" : (craft ? "craft-source-json" : "json")) << host;
        // For codex `config` is a string, and looking up a key in it would throw. The app name is
        // searched in the TOML text instead, and the loop moves on.
        if (codex) {
            EXPECT_NE(rendered.find(std::string("APP = \"") + app + "\""), std::string::npos) << host;
            continue;
        }
        // The craft-agent shape nests its headers under `sourceConfig.mcp`; the other JSON hosts
        // keep them under the server name in `mcpServers`.
        const Json& headers =
            craft ? config["sourceConfig"]["mcp"]["headers"] : config["mcpServers"]["vantorel-orvane"]["headers"];
        EXPECT_EQ(headers["APP"], app) << host;
        // claude-desktop is the one host in this table that must lack the tool set header; the
        // other JSON hosts must have it.
        EXPECT_EQ(headers.contains("X-Tolv-Tool-Set"), std::string_view(host) != "claude-desktop") << host;
    }
}

}  // namespace
}  // namespace tolv
