// A link or key given as "-": every reader of it (connect's link and key, config set, config client set,
// config provider set, the interface's --api-key) takes the first line of standard input, checked
// alike, and stores or sends nothing it refused; a pipe held open after the line is not waited for.
#include "command_kit/secret_input.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

constexpr std::string_view kKey = "tvk_key_1234";
constexpr std::string_view kOldFile = R"({"apiKey": "tvk_old_0000"})";

// One reader of "-": its words ("{base}" the fake server's address), what its errors call the secret,
// the secret it is given, and where the secret it took is seen.
struct Reader {
    const char* name;
    std::vector<std::string> words;
    std::string what;
    // The line standard input holds for kKey ("{base}" the fake server's address).
    std::string secret;
    // The code of a run that took the key (the interface's ends at its Space look-up).
    int code;
    // The key the run stored or sent, none where it neither stored nor sent one.
    std::function<std::optional<std::string>(const FakeServer& server, const std::string& config)> taken;
};

// `text` with each `mark` replaced by `value`.
std::string filled(std::string text, std::string_view mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

std::string with_base(const std::string& text, const std::string& base) {
    return filled(text, "{base}", base);
}

std::optional<std::string> stored_key(const FakeServer&, const std::string& config) {
    const auto saved = nlohmann::ordered_json::parse(test::read_file(config));
    const std::string key = saved.value("apiKey", "");
    return key == "tvk_old_0000" ? std::nullopt : std::optional<std::string>(key);
}

std::optional<std::string> posted_key(const FakeServer& server, const std::string&) {
    const auto posts = server.requests_to("POST", "/remote-llm/config");
    return posts.empty() ? std::nullopt : std::optional<std::string>(posts.at(0).json()["api_key"]);
}

std::optional<std::string> bearer_key(const FakeServer& server, const std::string&) {
    const auto asked = server.requests_to("GET", "/spaces");
    const auto bearer = asked.empty() ? std::nullopt : asked.at(0).header("Authorization");
    return bearer ? std::optional<std::string>(bearer->substr(std::string("Bearer ").size())) : std::nullopt;
}

std::vector<Reader> readers() {
    const std::string key(kKey);
    return {
        {"connect link", {"connect", "-", "--skip-tools"}, "the connect link", "{base}/connect?key=" + key, 0,
         stored_key},
        {"connect key", {"connect", "--skip-tools", "--url", "{base}", "--api-key", "-"}, "the API key", key, 0,
         stored_key},
        {"config set", {"config", "set", "--api-key", "-"}, "the API key", key, 0, stored_key},
        {"config client set", {"config", "client", "set", "api-key", "-"}, "the API key", key, 0, stored_key},
        {"config client set --api-key=-", {"config", "client", "set", "--api-key=-"}, "the API key", key, 0,
         stored_key},
        {"config provider set", {"config", "provider", "set", "openai", "--api-key", "-"}, "the API key", key, 0,
         posted_key},
        {"tui", {"tui", "--api-key", "-", "--space", "Team"}, "the API key", key, 1, bearer_key},
    };
}

// What every reader may ask; a run that refused the line asks nothing.
void script_server(FakeServer& server) {
    server.allow_unused_replies();
    server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}, {"version", "0.10.83"}}));
    server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
    server.on("GET", "/members/me", FakeReply::json(200, Json::object()));
    server.on("GET", "/remote-llm/config", FakeReply::json(200, {{"providers", Json::object()}}));
    server.on("POST", "/remote-llm/config", FakeReply::json(200, {{"ok", true}}));
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", Json::array()}}));
}

// The server scripted and config.json holding an old key for a run of `reader`; its words.
std::vector<std::string> prepared(const Reader& reader, FakeServer& server, const std::string& config) {
    script_server(server);
    test::write_file(config, std::string(kOldFile));
    std::vector<std::string> words;
    for (const std::string& word : reader.words) {
        words.push_back(with_base(word, server.base_url()));
    }
    return words;
}

TEST(SecretInputTest, EveryDashReaderTakesTheFirstLineCheckedAlike) {
    struct Input {
        const char* name;
        std::string text;  // "{secret}" stands for the reader's secret
        // The refusal after "reading stdin: {what} ", none where the key is taken.
        std::optional<std::string> refusal;
    };
    const Input inputs[] = {
        {"empty", "", "is empty"},
        {"blank", " \t \n", "is empty"},
        {"CRLF alone", "\r\n", "is empty"},
        {"byte-order mark alone", "\xEF\xBB\xBF \n", "is empty"},
        {"spaces around", "   {secret}  \n", std::nullopt},
        {"CRLF", "{secret}\r\n", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{secret}\r\n", std::nullopt},
        {"no line end", "{secret}", std::nullopt},
        {"two lines", "{secret}\nthe second line\n", std::nullopt},
        {"NUL", std::string("{secret}\0x\n", 11), "holds a NUL byte"},
        {"CR inside", "{secret}\rx\n", "holds a carriage return"},
        {"tab inside", "{secret}\tx\n", "holds a tab"},
        {"escape", "\x1b[31m{secret}\n", "holds the control character U+001B"},
        {"C1 control", "{secret}\xC2\x9B\n", "holds the control character U+009B"},
    };
    for (const Reader& reader : readers()) {
        for (const Input& input : inputs) {
            SCOPED_TRACE(std::string(reader.name) + ", " + input.name);
            FakeServer server;
            const std::string base = server.base_url();
            const std::string dir = test::make_temp_dir();
            const std::string config = dir + "/config.json";
            const std::vector<std::string> words = prepared(reader, server, config);
            test::LineOptions line;
            line.env = {{"TOLV_CLI_CONFIG_DIR", dir}, {"TOLV_API_URL", base}};
            line.transport = server.transport();
            line.stdin_text = filled(input.text, "{secret}", with_base(reader.secret, base));
            const auto result = test::run_line(words, line);
            if (input.refusal) {
                EXPECT_EQ(result.err, "error: reading stdin: " + reader.what + " " + *input.refusal + "\n");
                EXPECT_EQ(result.code, 1);
                EXPECT_EQ(result.out, "");
                EXPECT_TRUE(server.requests().empty());
                EXPECT_EQ(test::read_file(config), kOldFile);
                continue;
            }
            EXPECT_EQ(result.code, reader.code) << result.err;
            EXPECT_EQ(reader.taken(server, config), std::string(kKey));
            EXPECT_EQ(result.out.find(kKey), std::string::npos) << result.out;
        }
    }
}

// The connect link read from standard input is a secret whole: a refusal that quotes it shows it as a
// key is shown, not as it came.
TEST(SecretInputTest, ALinkFromStandardInputIsQuotedMasked) {
    FakeServer server;
    const std::pair<std::string, std::string> cases[] = {
        {"tvk_secret_9999\n", "error: 'tvk_\u20269999' is not a valid URL\n"},
        {"https://h/x?y=tvk_secret_9999\n",
         "error: '\u20269999' does not look like a Vantorel Orvane connect link (no tolv_connect/token or "
         "tolv_api_key/key parameter). Use --url and --api-key for a manual pair.\n"},
    };
    for (const auto& [text, err] : cases) {
        test::LineOptions line;
        line.env = {{"TOLV_CLI_CONFIG_DIR", test::make_temp_dir()}};
        line.transport = server.transport();
        line.stdin_text = text;
        const auto result = test::run_line({"connect", "-"}, line);
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
}

// Each help page whose option takes "-" says so.
TEST(SecretInputTest, HelpSaysWhereDashReadsStandardInput) {
    const std::vector<std::string> pages[] = {
        {"connect", "--help"},
        {"config", "set", "--help"},
        {"config", "client", "set", "--help"},
        {"config", "provider", "set", "--help"},
        {"tui", "x", "--help"},
    };
    for (const auto& words : pages) {
        const auto result = test::run_line(words);
        EXPECT_EQ(result.code, 0) << testing::PrintToString(words);
        EXPECT_NE(result.out.find("from standard input (one line)"), std::string::npos)
            << testing::PrintToString(words) << "\n" << result.out;
    }
}

// The state letter of a process in /proc/<pid>/stat ('Z' once it has ended), or 0 when it is gone.
char process_state(int pid) {
    const std::string stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// Standard input held open after the line, as a parent that keeps its end of the pipe does: each
// reader goes on at the line's end; a run still waiting after 20 seconds is ended.
TEST(SecretInputProcessTest, APipeHeldOpenAfterTheLineIsNotWaitedFor) {
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        FakeServer server;
        const std::string base = server.base_url();
        const std::string dir = test::make_temp_dir();
        const std::string config = dir + "/config.json";
        const std::vector<std::string> words = prepared(reader, server, config);
        test::RunOptions options;
        options.env = {{"TOLV_CLI_CONFIG_DIR", dir}};
        options.stdin_text = with_base(reader.secret, base) + "\n";
        options.stdin_left_open = true;
        bool ended = false;
        options.while_running = [&](int pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (process_state(pid) != 'Z' && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ended = process_state(pid) == 'Z';
            if (!ended) {
                ::kill(pid, SIGKILL);
            }
        };
        const auto result = test::run_against_process(server, words, options);
        EXPECT_TRUE(ended) << "still waiting for the end of the input";
        EXPECT_EQ(result.code, reader.code) << result.err;
        // Only a terminal is told what is read.
        const std::string prompt = reader.what == "the API key" ? "API key: " : "Connect link: ";
        EXPECT_EQ(result.err.find(prompt), std::string::npos) << result.err;
        EXPECT_EQ(reader.taken(server, config), std::string(kKey));
    }
}

}  // namespace
}  // namespace tolv
