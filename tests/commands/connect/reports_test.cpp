// `connect --detect-only` and `connect --dry-run` in process over fixture home folders: the tables,
// the JSON objects, the tool selection and what is never shown or touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "commands/connect/connect.h"
#include "commands/connect/registration.h"
#include "commands/connect/reports.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/streams.h"
#include "support/captured_streams.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::run_line;
using Texts = std::vector<std::string>;

// The folder is asked for with its whole path at once, such as .config/opencode/plugin in a fresh
// home, so the tests rely on missing parents being created too.
void make_dirs(const std::string& dir) {
    DiskFileSystem().make_dirs(dir, 0755);
}

// The folder part is everything before the last slash, so `path` must contain one. Without a
// slash, substr would return the whole path and a folder would be made under the file's own name.
void put_report_file(const std::string& path, const std::string& content) {
    make_dirs(path.substr(0, path.find_last_of('/')));
    test::write_file(path, content);
}

// A home with a foreign memory server in Claude Code's settings, Codex registered at the local
// server, an empty Cursor folder and the OpenCode plugin.
std::string fixture_home() {
    const std::string home = test::make_temp_dir();
    // This settings file alone makes Claude Code report a competing integration but not an
    // installation. Tests that need it installed also create the .claude folder.
    put_report_file(home + "/.claude.json", R"({"mcpServers": {"mem0": {"command": "mem0-mcp"}}})");
    // The http scheme, host and port matter here: the dry-run tests plan "no action" for Codex
    // only while this URL stands for the server being connected. JsonPlanAndNoInstall overwrites
    // the file to break that match.
    put_report_file(home + "/.codex/config.toml", "[mcp_servers.vantorel-orvane]\nurl = \"http://localhost:14242/mcp\"\n");
    // An empty folder is enough for Cursor to count as installed, and with no registration in it
    // the tool is reported as "manual".
    make_dirs(home + "/.cursor");
    // The plugin file is empty on purpose: its presence under this name is what makes OpenCode
    // count as connected.
    put_report_file(home + "/.config/opencode/plugin/opencode-vantorel-orvane.js", "");
    return home;
}

// A folder holding programs named `names`.
std::string bin_with(std::initializer_list<const char*> names) {
    // Each call makes a new folder, so a test that sets PATH to it decides exactly which tool
    // programs can be found there.
    const std::string bin = test::make_temp_dir();
    for (const char* name : names) {
        // The stub does nothing and succeeds. Its mode is set after the write, because a file has
        // to exist before it can be made executable.
        test::write_file(bin + "/" + name, "#!/bin/sh\nexit 0\n");
        ::chmod((bin + "/" + name).c_str(), 0755);
    }
    return bin;
}

// Works on ordered_json because that type keeps keys in the order they were parsed. Comparing the
// result therefore checks key order as well as key names, which the default json type would lose
// by sorting.
Texts keys_of(const nlohmann::ordered_json& object) {
    Texts keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The tools are named in reverse order and one is padded and capitalised. Rows still come out in
// detection order, with " Claude " resolved to claude-code.
TEST(ConnectDetectOnly, JsonRowsInDetectionOrderWithEveryKey) {
    const auto result = run_line({"--json", "connect", "--detect-only", "--tool", "opencode", "--tool", " Claude "});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto report = nlohmann::ordered_json::parse(result.out);
    EXPECT_EQ(keys_of(report), (Texts{"detectOnly", "tools"}));
    EXPECT_EQ(report["detectOnly"], true);
    // This has to be an ASSERT: indexing a const JSON array past its end is undefined, so the test
    // must stop before the rows are read if the count is wrong.
    ASSERT_EQ(report["tools"].size(), 2u);
    const auto& claude = report["tools"][0];
    // A tool that isn't installed still carries the full key set. Values that don't apply are null
    // or an empty array, so a reader of the JSON never has to test whether a key exists.
    EXPECT_EQ(keys_of(claude), (Texts{"tool", "name", "installed", "registered", "binaryAvailable", "action",
                                      "configUrl", "competing", "manualCommands", "mcpCommand"}));
    EXPECT_EQ(claude["tool"], "claude-code");
    EXPECT_EQ(claude["name"], "Claude Code");
    EXPECT_EQ(claude["installed"], false);
    EXPECT_EQ(claude["registered"], false);
    EXPECT_EQ(claude["binaryAvailable"], false);
    EXPECT_EQ(claude["action"], "not-installed");
    EXPECT_TRUE(claude["configUrl"].is_null());
    EXPECT_EQ(claude["competing"], nlohmann::ordered_json::array());
    // The expected value comes from the same function that supplies the commands, so this checks
    // that they reach the report, not how they are worded. The OpenCode row below pins its wording
    // literally.
    EXPECT_EQ(claude["manualCommands"], nlohmann::ordered_json(manual_registration_commands(AiToolKind::ClaudeCode)));
    EXPECT_EQ(claude["mcpCommand"], "tolv config mcp show --host claude-code");
    const auto& opencode = report["tools"][1];
    EXPECT_EQ(opencode["tool"], "opencode");
    EXPECT_EQ(opencode["manualCommands"], nlohmann::ordered_json::parse(R"(["opencode plugin opencode-vantorel-orvane -g"])"));
    // OpenCode has no command for showing an MCP config, so the key is present but null, unlike
    // the Claude Code row.
    EXPECT_TRUE(opencode["mcpCommand"].is_null());
}

// Without --tool, detect-only lists all five tools even when none is found. Names are padded to
// the longest one, "Claude Code" with 11 characters, plus two spaces, so "Codex" is followed by
// eight.
TEST(ConnectDetectOnly, AllFiveNotInstalledOnAnEmptyHome) {
    const auto result = run_line({"connect", "--detect-only"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "\n"
              "tolv connect (detect only)\n"
              "  Claude Code  not-installed\n"
              "  Codex        not-installed\n"
              "  Cursor       not-installed\n"
              "  Gemini CLI   not-installed\n"
              "  OpenCode     not-installed\n"
              "\n"
              "Nothing was changed and no credential was read.\n"
              "\n");
    EXPECT_EQ(result.err, "");
}

// Shows that the competing line doesn't depend on the tool's own state: Claude Code is
// "not-installed" and still gets the mem0 line beneath its row.
TEST(ConnectDetectOnly, FixtureHomeWithACompetingIntegration) {
    const std::string home = fixture_home();
    const auto result = run_line({"connect", "--detect-only"}, {.env = {{"HOME", home}, {"PATH", bin_with({"codex"})}}});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "\n"
              "tolv connect (detect only)\n"
              "  Claude Code  not-installed\n"
              "      another memory integration is registered here: mem0\n"
              "  Codex        already-connected\n"
              "  Cursor       manual\n"
              "  Gemini CLI   not-installed\n"
              "  OpenCode     already-connected\n"
              "\n"
              "Nothing was changed and no credential was read.\n"
              "\n");
}

// Calls the report function directly, since the colour flag is set by hand on the captured streams
// and the statuses are made up instead of detected.
TEST(ConnectDetectOnly, PaintedWhenStdoutIsColoured) {
    test::CapturedStreams captured;
    captured.io.out_color = true;
    MapEnv env;
    SystemClock clock;
    DiskFileSystem fs;
    // The context is built from pointers to the locals above, so they must stay alive as long as
    // it is used. The last part is null, so this report has to work without it.
    Context ctx{RunParts{&captured.io, &env, &clock, &fs, nullptr}, false, std::nullopt, {"connect"}};
    // Installed but not marked as registered, which is what makes the expected action "manual".
    AiToolStatus codex{.kind = AiToolKind::Codex, .installed = true};
    codex.competing = {"mem0", "zep"};
    const std::vector<AiToolStatus> statuses = {codex};
    connect_detect_only_report(statuses, {}, ctx);
    // Only the heading (bold) and the competing line (yellow) are painted. The tool row stays
    // plain, and the two competing names are joined with a comma.
    EXPECT_EQ(captured.out.str(),
              "\n\x1b[1mtolv connect (detect only)\x1b[0m\n"
              "  Codex        manual\n"
              "      \x1b[33manother memory integration is registered here: mem0, zep\x1b[0m\n"
              "\nNothing was changed and no credential was read.\n\n");
    // Empties the buffer so that the next comparison sees the second report alone. Otherwise the
    // first report's text would still stand in front of it.
    captured.out.str("");
    // With no statuses at all, a dim placeholder line takes the place of the rows, while heading
    // and closing sentence stay the same.
    connect_detect_only_report({}, {}, ctx);
    EXPECT_EQ(captured.out.str(),
              "\n\x1b[1mtolv connect (detect only)\x1b[0m\n"
              "  \x1b[2mno supported AI tools known\x1b[0m\n"
              "\nNothing was changed and no credential was read.\n\n");
}

// A bad --tool value must be reported ahead of other problems. The second case gives neither a
// link nor a URL and key, yet the error is about the tool.
TEST(ConnectToolSelection, ParsedBeforeAnythingElse) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The message quotes the value as typed, keeping its case and padding, as in 'Vim' and ' vim'.
    // In the last case one valid tool doesn't rescue the run: a single unknown name fails it.
    const Case cases[] = {
        {{"connect", "--detect-only", "--tool", "Vim"},
         "error: unknown --tool 'Vim'; expected one of: claude-code, codex-cli, cursor, gemini-cli, opencode\n"},
        {{"connect", "--tool", ""},
         "error: unknown --tool ''; expected one of: claude-code, codex-cli, cursor, gemini-cli, opencode\n"},
        {{"connect", "--dry-run", "https://h/app?tolv_connect=T", "--tool", "cursor", "--tool", " vim"},
         "error: unknown --tool ' vim'; expected one of: claude-code, codex-cli, cursor, gemini-cli, opencode\n"},
    };
    for (const auto& c : cases) {
        const auto result = run_line(c.args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    // Six spellings give four kinds. Case and padding are ignored, aliases such as "codex" and
    // "CODEX-CLI" fall together, and duplicates are dropped. The result keeps the order of first
    // appearance, so Codex comes before Claude Code here; the reports put the rows in detection
    // order themselves.
    const std::vector<std::string> values = {"codex", "CODEX-CLI", " claudecode", "gemini", "Cursor", "claude-code"};
    EXPECT_EQ(parse_tool_ids(values), (std::vector<AiToolKind>{AiToolKind::Codex, AiToolKind::ClaudeCode,
                                                               AiToolKind::GeminiCli, AiToolKind::Cursor}));
}

// An empty HOME counts as no home folder, so the command fails with exit code 1 rather than
// reporting every tool as missing.
TEST(ConnectDetectOnly, WithoutAHomeFolder) {
    const auto result = run_line({"connect", "--detect-only"}, {.env = {{"HOME", ""}, {"USERPROFILE", "\x01unset"}}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: cannot resolve HOME\n");
}

TEST(ConnectDryRun, PlansEachInstalledToolWithoutShowingTheKey) {
    const std::string home = fixture_home();
    // With these two folders added to the fixture, all five tools count as installed and each gets
    // a line in the plan.
    make_dirs(home + "/.claude");
    make_dirs(home + "/.gemini");
    // URL and key are padded with spaces, and the URL also ends in a slash. The plan must show
    // both trimmed and the slash removed.
    const auto result =
        run_line({"connect", "--dry-run", "--url", " http://127.0.0.1:14242/ ", "--api-key", " tvk_abcdefgh12345678 "},
                 {.env = {{"HOME", home}, {"PATH", bin_with({"claude"})}, {"TOLV_CLI_CONFIG_DIR", "/cfg"}}});
    ASSERT_EQ(result.code, 0) << result.err;
    // Looks for the middle of the key on its own, so a leak is named clearly even if the full text
    // comparison below is later edited.
    EXPECT_EQ(result.out.find("abcdefgh"), std::string::npos) << result.out;
    // The marketplace source is the fifth word of the first plugin command, after "claude plugin
    // marketplace add". Taking it from plugin_commands keeps its value in one place.
    const std::string claude = "would run: claude plugin marketplace add " +
                               plugin_commands(AiToolKind::ClaudeCode)[0][4] +
                               "  &&  claude plugin install vantorel-orvane@vantorel-community";
    const auto cursor = manual_registration_commands(AiToolKind::Cursor);
    EXPECT_EQ(result.out,
              "\n"
              "tolv connect (dry run)\n"
              "  server     http://127.0.0.1:14242\n"
              "  credential api key tvk_\u20265678 \u2014 would save to the CLI config\n"
              "  config     /cfg/config.json\n"
              "\n"
              "AI tools\n"
              "  Claude Code  " + claude + "\n"
              "  Codex        already connected \u2014 no action\n"
              "  Cursor       would print copy-paste commands: " + cursor[0] + " ; " + cursor[1] + "\n"
              "  Gemini CLI   would print copy-paste commands: " +
                  manual_registration_commands(AiToolKind::GeminiCli)[0] + "\n"
              "  OpenCode     already connected \u2014 no action\n"
              "\n"
              "No changes made (dry run). Verification is skipped in dry run.\n"
              "\n");
}

TEST(ConnectDryRun, JsonPlanAndNoInstall) {
    const std::string home = fixture_home();
    // Replaces the fixture's entry with an https one, leaving host, port and path as they were.
    // That is enough for Codex to count as registered at a different server.
    put_report_file(home + "/.codex/config.toml", "[mcp_servers.vantorel-orvane]\nurl = \"https://localhost:14242/mcp\"\n");
    make_dirs(home + "/.claude");
    // Both programs are on PATH, so it is --no-install that turns the Claude Code plan from
    // running commands into printing them.
    const auto result = run_line(
        {"--json", "connect", "--dry-run", "--no-install", "--tool", "codex", "--tool", "claude", "--url",
         "http://u:pw@localhost:14242", "--api-key", "short"},
        {.env = {{"HOME", home}, {"PATH", bin_with({"claude", "codex"})}, {"TOLV_CLI_CONFIG_DIR", "/cfg"}}});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto report = nlohmann::ordered_json::parse(result.out);
    EXPECT_EQ(keys_of(report), (Texts{"dryRun", "url", "credential", "configFile", "tools"}));
    EXPECT_EQ(report["dryRun"], true);
    // User name and password in a URL are replaced by three asterisks before it is shown, in JSON
    // as well.
    EXPECT_EQ(report["url"], "http://***@localhost:14242");
    // A key this short is masked completely. Showing its first and last four characters would give
    // away all five.
    EXPECT_EQ(report["credential"], "api key \u2026 \u2014 would save to the CLI config");
    EXPECT_EQ(report["configFile"], "/cfg/config.json");
    const auto claude_manual = manual_registration_commands(AiToolKind::ClaudeCode);
    ASSERT_EQ(report["tools"].size(), 2u);
    EXPECT_EQ(report["tools"][0]["tool"], "claude-code");
    EXPECT_EQ(report["tools"][0]["plan"], "would print copy-paste commands: " + claude_manual[0]);
    EXPECT_EQ(report["tools"][1]["tool"], "codex-cli");
    // A tool registered at another server is only warned about; the plan doesn't include changing
    // its entry.
    EXPECT_EQ(report["tools"][1]["plan"],
              "already connected, but its MCP config points at a different server \u2014 would warn");
}

TEST(ConnectDryRun, SkippedToolsAndNoToolsDetected) {
    const auto skipped =
        run_line({"--json", "connect", "--dry-run", "--skip-tools", "--url", "http://h", "--api-key", "k"});
    ASSERT_EQ(skipped.code, 0) << skipped.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(skipped.out)["tools"], nlohmann::ordered_json::array());
    // The fixture home has tools that would be detected, so this shows that --skip-tools wins over
    // detection. The text says so in words, where the JSON above just has an empty array.
    const auto text = run_line({"connect", "--dry-run", "--skip-tools", "--url", "http://h", "--api-key", "k"},
                               {.env = {{"HOME", fixture_home()}}});
    EXPECT_NE(text.out.find("AI tools\n  skipped (--skip-tools)\n\n"), std::string::npos) << text.out;
    // The same command without --skip-tools and without a fixture home. Finding nothing has its
    // own wording, so a user can tell it from skipping.
    const auto none = run_line({"connect", "--dry-run", "--url", "http://h", "--api-key", "k"});
    EXPECT_NE(none.out.find("AI tools\n  no supported AI tools detected\n\n"), std::string::npos) << none.out;
}

// Naming a tool allows a run with neither link nor key. The server then comes from TOLV_API_URL,
// and the outcome depends on whether it is local or remote.
TEST(ConnectDryRun, ReusesTheSavedCredentialForANamedTool) {
    const std::string home = fixture_home();
    // The fixture home holds no saved credential, yet a localhost server still gets a plan, with
    // the key fully masked. As TOLV_CLI_CONFIG_DIR isn't set, the config path falls back to a
    // folder under HOME.
    const auto local = run_line({"connect", "--dry-run", "--tool", "cursor"},
                                {.env = {{"HOME", home}, {"TOLV_API_URL", "http://localhost:14242/"}}});
    ASSERT_EQ(local.code, 0) << local.err;
    EXPECT_EQ(local.out,
              "\n"
              "tolv connect (dry run)\n"
              "  server     http://localhost:14242\n"
              "  credential api key \u2026 \u2014 would save to the CLI config\n"
              "  config     " + home + "/.vantorel-orvane/config.json\n"
              "\n"
              "AI tools\n"
              "  Cursor       would print copy-paste commands: " +
                  manual_registration_commands(AiToolKind::Cursor)[0] + " ; " +
                  manual_registration_commands(AiToolKind::Cursor)[1] + "\n"
              "\n"
              "No changes made (dry run). Verification is skipped in dry run.\n"
              "\n");
    // The plan says it would save to this folder, so its absence afterwards shows that the dry run
    // really wrote nothing.
    EXPECT_FALSE(DiskFileSystem().info(home + "/.vantorel-orvane").exists());

    // Same home and tool, but a remote server: with nothing saved the run fails. The message names
    // the URL and that it came from the environment, so the user knows which setting to look at.
    const auto remote = run_line({"connect", "--dry-run", "--tool", "cursor"},
                                 {.env = {{"HOME", home}, {"TOLV_API_URL", "https://remote.example"}}});
    EXPECT_EQ(remote.code, 1);
    EXPECT_EQ(remote.err,
              "error: no saved credential to reuse (https://remote.example, env), and no connect link was given. Run: "
              "tolv connect \"https://your-workspace.example/app?tolv_connect=\u2026\", or pass --url and --api-key.\n");
}

TEST(ConnectDryRun, CredentialErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"connect", "--dry-run"},
         "error: provide a connect link, or --url and --api-key. Example: tolv connect "
         "\"https://your-workspace.example/app?tolv_connect=\u2026\". To wire up one more tool with the credential you "
         "already have, name it: tolv connect --tool cursor\n"},
        {{"connect", "--dry-run", "--url", "HTTP://h", "--api-key", "k"},
         "error: 'HTTP://h' is not a valid http(s) URL\n"},
        {{"connect", "--dry-run", "--url", " ftp://h ", "--api-key", "k"},
         "error: ' ftp://h ' is not a valid http(s) URL\n"},
        {{"connect", "--dry-run", "--url", "https://h", "--api-key", "  "}, "error: --api-key cannot be empty\n"},
    };
    // Stdout must stay empty for each case: input is checked before the first line of a plan is
    // printed.
    for (const auto& c : cases) {
        const auto result = run_line(c.args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

// Covers links carrying a one-time token, links carrying a key, and a blank link. Server and
// credential are both taken from the link, so --url and --api-key aren't needed.
TEST(ConnectDryRun, ALinkIsPlannedWithoutItsToken) {
    const std::string home = fixture_home();
    const auto result = run_line({"connect", "--dry-run", "http://127.0.0.1:14242/app?tolv_connect=SECRET-TOKEN"},
                                 {.env = {{"HOME", home}, {"TOLV_CLI_CONFIG_DIR", "/cfg"}}});
    ASSERT_EQ(result.code, 0) << result.err;
    // The token must not appear even in part of the redeem line, which names only the endpoint.
    EXPECT_EQ(result.out.find("SECRET-TOKEN"), std::string::npos) << result.out;
    // Claude Code and Gemini CLI are missing because their folders don't exist in this home.
    // Without --tool a dry run lists only installed tools, whereas detect-only lists all five.
    EXPECT_EQ(result.out,
              "\n"
              "tolv connect (dry run)\n"
              "  server     http://127.0.0.1:14242\n"
              "  credential one-time connect token \u2014 would redeem at "
              "http://127.0.0.1:14242/api/remote-access/redeem-connect-token (not done in dry run; links are "
              "single-use)\n"
              "  config     /cfg/config.json\n"
              "\n"
              "AI tools\n"
              "  Codex        already connected \u2014 no action\n"
              "  Cursor       would print copy-paste commands: " +
                  manual_registration_commands(AiToolKind::Cursor)[0] + " ; " +
                  manual_registration_commands(AiToolKind::Cursor)[1] + "\n"
              "  OpenCode     already connected \u2014 no action\n"
              "\n"
              "No changes made (dry run). Verification is skipped in dry run.\n"
              "\n");
    // A link with a key instead of a token has nothing to redeem, so it is planned like --api-key,
    // with the same masking.
    const auto json = run_line({"--json", "connect", "--dry-run", "https://h.example/connect?key=tvk_0123456789wxyz"},
                               {.env = {{"HOME", home}}});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(json.out)["credential"],
              "api key tvk_\u2026wxyz \u2014 would save to the CLI config");
    // A blank link is an error of its own and isn't treated as if no link had been given, which
    // would produce the longer "provide a connect link" message.
    const auto bad = run_line({"connect", "--dry-run", "  "});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "error: the connect link is empty\n");
}

// The cases run from the strongest rule to the weakest. A workspace name wins; next the cloud
// server id, even at a loopback URL; then a loopback host, here IPv6 in brackets with a port;
// anything else is remote.
TEST(ServerLabel, FirstMatchWins) {
    EXPECT_EQ(server_label({"tolv-cloud-server", "Acme"}, "http://h"), "workspace \"Acme\"");
    EXPECT_EQ(server_label({"tolv-cloud-server", std::nullopt}, "http://127.0.0.1"), "Vantorel Cloud workspace");
    EXPECT_EQ(server_label({std::nullopt, std::nullopt}, "http://[::1]:14242"), "local Orvane");
    EXPECT_EQ(server_label({"tolv-server", std::nullopt}, "https://orvane.example"), "remote Orvane server");
}

}  // namespace
}  // namespace tolv
