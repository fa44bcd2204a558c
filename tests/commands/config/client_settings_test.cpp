// `config show|get-url|set` and `config client show|set|clear` in process: what they print, what
// config.json holds afterwards, and the refusals that leave it as it was.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/output/json_output.h"
#include "support/planted_leftovers.h"
#include "support/run_line.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using test::LineOptions;
using test::read_file;
using test::run_line;
using test::RunResult;
using test::write_file;

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) {
        text += " [" + arg + "]";
    }
    return text;
}

class ConfigClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = test::make_temp_dir();
        m_file = m_dir + "/config.json";
    }

    RunResult run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
        env.emplace("TOLV_CLI_CONFIG_DIR", m_dir);
        return run_line(args, LineOptions{.env = std::move(env)});
    }

    std::string show_text(const std::string& url, const std::string& source, const std::string& key) const {
        return "\nClient Connection Settings\n\n"
               "  Config file:     " +
               m_file +
               "\n"
               "  Effective URL:   " +
               url +
               "\n"
               "  URL source:      " +
               source +
               "\n"
               "  API key:         " +
               key + "\n\n";
    }

    std::string m_dir;
    std::string m_file;
};

TEST_F(ConfigClientTest, SetStoresTrimmedValuesAfterTheKeysTheFileHad) {
    write_file(m_file, R"({"space": "work", "apiKeyNote": 1})");
    const auto set = run({"config", "set", "--url", "  https://mem.example.test/base///  ", "--api-key",
                          "  sk_live_abcdef123456  "});
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(set.out, "Updated client config: " + m_file +
                           "\n"
                           "  apiUrl: https://mem.example.test/base\n"
                           "  apiKey: ********\n");
    EXPECT_EQ(read_file(m_file),
              "{\n"
              "  \"space\": \"work\",\n"
              "  \"apiKeyNote\": 1,\n"
              "  \"apiUrl\": \"https://mem.example.test/base\",\n"
              "  \"apiKey\": \"sk_live_abcdef123456\"\n"
              "}");

    const auto show = run({"--json", "config", "show"});
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_EQ(show.out,
              "{\n"
              "  \"configFile\": \"" +
                  m_file +
                  "\",\n"
                  "  \"effective\": {\n"
                  "    \"apiUrl\": \"https://mem.example.test/base\",\n"
                  "    \"apiUrlSource\": \"config\",\n"
                  "    \"apiKeyConfigured\": true\n"
                  "  }\n"
                  "}\n");
}

TEST_F(ConfigClientTest, SetAsJsonMasksTheKey) {
    const auto result = run({"config", "set", "--api-key", " k-1 ", "--url", "http://h:1/", "-j"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"apiUrl\": \"http://h:1\",\n  \"apiKey\": \"********\",\n  \"configFile\": \"" +
                              m_file + "\"\n}\n");
    EXPECT_EQ(read_file(m_file), "{\n  \"apiUrl\": \"http://h:1\",\n  \"apiKey\": \"k-1\"\n}");
}

TEST_F(ConfigClientTest, RefusalsWriteNothing) {
    const std::string before = R"({"apiUrl": "http://old", "apiKey": "old"})";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"config", "set", "--url", "ftp://h/ "}, "'ftp://h/ ' is not a valid http(s) URL"},
        {{"config", "set", "--url", "///"}, "client URL cannot be empty"},
        {{"config", "set", "--url", "  "}, "client URL cannot be empty"},
        {{"config", "set", "--url", "HTTPS://h"}, "'HTTPS://h' is not a valid http(s) URL"},
        {{"config", "set", "--url", "http:/h"}, "'http:/h' is not a valid http(s) URL"},
        {{"config", "set", "--url", "ftp://u:pw@h"}, "'ftp://***@h' is not a valid http(s) URL"},
        {{"config", "set", "--api-key", " \t "}, "API key cannot be empty"},
        {{"config", "set", "--url", "ftp://h", "--api-key", "good"}, "'ftp://h' is not a valid http(s) URL"},
        {{"config", "set", "--url", "ftp://h", "--api-key", ""}, "'ftp://h' is not a valid http(s) URL"},
        {{"config", "set"}, "nothing to update; pass --url and/or --api-key"},
        {{"--json", "config", "set"}, "nothing to update; pass --url and/or --api-key"},
        {{"config", "client", "set"}, "nothing to update; pass --url and/or --api-key"},
        {{"config", "client", "set", "all", "x"}, "unknown client setting 'all'; use url or api-key"},
        {{"config", "client", "set", "api url", "x"}, "unknown client setting 'api url'; use url or api-key"},
        {{"config", "client", "set", "url"}, "provide a value for 'url' (e.g. tolv config client set url https://...)"},
        {{"config", "client", "set", "Host"},
         "provide a value for 'Host' (e.g. tolv config client set url https://...)"},
        {{"config", "client", "set", "key", ""}, "API key cannot be empty"},
        {{"config", "client", "clear", "host"}, "unknown client setting 'host'; use url, api-key, or all"},
    };
    for (const auto& [args, message] : cases) {
        write_file(m_file, before);
        const auto result = run(args);
        EXPECT_EQ(result.err, "error: " + message + "\n") << shown(args);
        EXPECT_EQ(result.out, "") << shown(args);
        EXPECT_EQ(result.code, 1) << shown(args);
        EXPECT_EQ(read_file(m_file), before) << shown(args);
    }
}

TEST_F(ConfigClientTest, ClientSetNamesAndTheOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string file;
    };
    const Case cases[] = {
        {{"config", "client", "set", "API_KEY", "k2"}, R"({"apiKey": "k2"})"},
        {{"config", "client", "set", " Url ", "http://a"}, R"({"apiUrl": "http://a"})"},
        {{"config", "client", "set", "apiurl", "http://a"}, R"({"apiUrl": "http://a"})"},
        {{"config", "client", "set", "url", "http://value", "--url", "http://option"}, R"({"apiUrl": "http://value"})"},
        {{"config", "client", "set", "url", "http://a", "--api-key", "k"}, R"({"apiUrl": "http://a", "apiKey": "k"})"},
        {{"config", "client", "set", "--api-key", "k", "--url", "http://b"}, R"({"apiUrl": "http://b", "apiKey": "k"})"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(m_file);
        const auto result = run(c.args);
        ASSERT_EQ(result.code, 0) << shown(c.args) << result.err;
        EXPECT_EQ(Json::parse(read_file(m_file)), Json::parse(c.file)) << shown(c.args);
        EXPECT_EQ(result.out.rfind("Updated client config: " + m_file + "\n", 0), 0U) << shown(c.args);
    }
}

// A key given as "-" is the first line of standard input, its line end left off, where no other user of
// the machine reads it; a URL is no secret and is taken as typed. A line that is not a key (empty, not
// text), or input that cannot be read, writes nothing.
TEST_F(ConfigClientTest, AKeyGivenAsDashIsTheLineOfStandardInput) {
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        std::optional<int> stdin_error;
        std::string file_or_error;  // config.json afterwards, or the error line's message
    };
    const std::string before = R"({"apiUrl": "http://old", "apiKey": "old"})";
    const Case cases[] = {
        {{"config", "set", "--api-key", "-"}, " k-in \n", std::nullopt,
         R"({"apiUrl": "http://old", "apiKey": "k-in"})"},
        {{"config", "client", "set", "api-key", "-"}, "k-in\r\n", std::nullopt,
         R"({"apiUrl": "http://old", "apiKey": "k-in"})"},
        {{"config", "client", "set", "--api-key=-", "--url", "http://a"}, "k-in", std::nullopt,
         R"({"apiUrl": "http://a", "apiKey": "k-in"})"},
        {{"config", "client", "set", "url", "-"}, "http://a", std::nullopt, "'-' is not a valid http(s) URL"},
        {{"config", "set", "--api-key", "-"}, "k-in\nk2\n", std::nullopt,
         R"({"apiUrl": "http://old", "apiKey": "k-in"})"},
        {{"config", "set", "--api-key", "-"}, "\n", std::nullopt, "reading stdin: the API key is empty"},
        {{"config", "set", "--api-key", "-"}, "k1", EIO, "reading stdin: Input/output error"},
        {{"config", "set", "--api-key", "-"}, "k\xff", std::nullopt, "reading stdin: the input is not valid UTF-8"},
        {{"config", "set", "--api-key", "-"}, std::string(70000, 'k'), std::nullopt,
         "reading stdin: the input is larger than 64 KiB"},
        {{"config", "set", "--url", "ftp://h", "--api-key", "-"}, "k1", EIO, "'ftp://h' is not a valid http(s) URL"},
    };
    for (const Case& c : cases) {
        write_file(m_file, before);
        LineOptions options{.env = {{"TOLV_CLI_CONFIG_DIR", m_dir}}, .stdin_text = c.stdin_text};
        options.stdin_error = c.stdin_error;
        const auto result = run_line(c.args, options);
        if (c.file_or_error.starts_with("{")) {
            ASSERT_EQ(result.code, 0) << shown(c.args) << result.err;
            EXPECT_EQ(Json::parse(read_file(m_file)), Json::parse(c.file_or_error)) << shown(c.args);
            EXPECT_EQ(result.out.find("k-in"), std::string::npos) << shown(c.args);
            continue;
        }
        EXPECT_EQ(result.err, "error: " + c.file_or_error + "\n") << shown(c.args);
        EXPECT_EQ(result.code, 1) << shown(c.args);
        EXPECT_EQ(read_file(m_file), before) << shown(c.args);
    }
}

TEST_F(ConfigClientTest, ClearOnAMissingFileNamesTheKeysAndCreatesNothing) {
    const auto result = run({"config", "client", "clear"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Cleared client config: " + m_file + "\n  apiUrl\n  apiKey\n");
    EXPECT_FALSE(std::filesystem::exists(m_file));

    const auto json = run({"config", "client", "clear", "API-KEY", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, "{\n  \"configFile\": \"" + m_file + "\",\n  \"cleared\": [\n    \"apiKey\"\n  ]\n}\n");
}

TEST_F(ConfigClientTest, ClearingTheUrlKeepsTheFallbackKey) {
    write_file(m_file, R"({"apiUrl": "http://main", "api_url": "http://fallback/", "apiKey": "k"})");
    const auto clear = run({"config", "client", "clear", "url"});
    ASSERT_EQ(clear.code, 0) << clear.err;
    EXPECT_EQ(clear.out, "Cleared client config: " + m_file + "\n  apiUrl\n");
    EXPECT_EQ(Json::parse(read_file(m_file)), Json::parse(R"({"apiKey": "k", "api_url": "http://fallback/"})"));

    const auto show = run({"config", "show"});
    EXPECT_EQ(show.out, show_text("http://fallback", "config", "set"));
}

TEST_F(ConfigClientTest, ShowReportsTheWinningSource) {
    write_file(m_file, R"({"apiUrl": "http://from-file", "apiKey": "k"})");
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const Case cases[] = {
        {{"config", "show"}, {}, show_text("http://from-file", "config", "set")},
        // Set but empty, the variable still decides: no key would be sent.
        {{"config", "show"}, {{"TOLV_API_KEY", ""}}, show_text("http://from-file", "config", "not set")},
        {{"config", "show"},
         {{"TOLV_API_URL", "http://127.0.0.1:9/x/"}},
         show_text("http://127.0.0.1:9/x", "env", "set")},
        {{"--api-url", "   ", "config", "show"},
         {{"TOLV_API_URL", "http://127.0.0.1:9/"}},
         show_text("http://127.0.0.1:9", "env", "set")},
        {{"--api-url", "https://u:secret@flag.test//", "config", "show"},
         {},
         show_text("https://***@flag.test", "flag", "set")},
        {{"config", "client"}, {}, show_text("http://from-file", "config", "set")},
        {{"config", "client", "show"}, {}, show_text("http://from-file", "config", "set")},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args, c.env);
        EXPECT_EQ(result.code, 0) << shown(c.args) << result.err;
        EXPECT_EQ(result.out, c.expected) << shown(c.args);
    }
}

TEST_F(ConfigClientTest, GetUrlPrintsTheUrlAlone) {
    const auto text = run({"config", "get-url"});
    EXPECT_EQ(text.out, "http://127.0.0.1:14242\n");
    EXPECT_EQ(text.code, 0);
    const auto json = run({"--api-url", " http://h:2/// ", "config", "get-url", "--json"});
    EXPECT_EQ(json.out, "{\n  \"apiUrl\": \"http://h:2\"\n}\n");
}

TEST(ConfigClientNoFolderTest, ShowHasNoFileAndSetCannotWrite) {
    const std::map<std::string, std::string> env = {
        {"HOME", ""}, {"USERPROFILE", "\x01unset"}, {"TOLV_CLI_CONFIG_DIR", "\x01unset"}};
    const auto show = run_line({"config", "show"}, {.env = env});
    EXPECT_EQ(show.code, 0);
    EXPECT_EQ(show.out,
              "\nClient Connection Settings\n\n  Config file:     \n  Effective URL:   http://127.0.0.1:14242\n"
              "  URL source:      default\n  API key:         not set\n\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "set", "--url", "http://h"}, {"config", "client", "clear"}}) {
        const auto result = run_line(args, {.env = env});
        EXPECT_EQ(result.err, "error: cannot resolve CLI config path\n") << shown(args);
        EXPECT_EQ(result.code, 1) << shown(args);
    }
}

// A config.json kept in a dotfiles checkout behind a link stays a link: the new text replaces the file
// it leads to, through a temporary file in that file's folder. A link that leads nowhere is refused.
TEST_F(ConfigClientTest, ALinkedFileIsWrittenWhereTheLinkLeads) {
    const std::string dotfiles = test::make_temp_dir();
    const std::string real = dotfiles + "/tolv.json";
    write_file(real, R"({"space": "s"})");
    ASSERT_EQ(::symlink(real.c_str(), m_file.c_str()), 0);
    auto result = run({"config", "set", "--url", "http://h"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Updated client config: " + m_file + "\n  apiUrl: http://h\n");
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(fs::read_symlink(m_file), real);
    EXPECT_EQ(read_file(real), "{\n  \"space\": \"s\",\n  \"apiUrl\": \"http://h\"\n}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);

    ASSERT_TRUE(fs::remove(real));
    result = run({"config", "set", "--api-key", "k"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: " + m_file + " is a dangling symbolic link; not replacing it\n");
    EXPECT_TRUE(fs::is_symlink(m_file));
    EXPECT_EQ(fs::read_symlink(m_file), real);
    EXPECT_FALSE(fs::exists(real));
    EXPECT_TRUE(fs::is_empty(dotfiles));
}

TEST_F(ConfigClientTest, AFileThatIsNotAnObjectIsNotOverwritten) {
    write_file(m_file, "[1, 2]");
    const auto result = run({"config", "set", "--url", "http://h"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: " + m_file + " does not hold a JSON object; not overwriting it\n");
    EXPECT_EQ(read_file(m_file), "[1, 2]");
}

// A write killed before its rename left config.json's temporary sibling, the API key in it: the next
// write removes it once its process is gone, and nothing else.
TEST_F(ConfigClientTest, SetRemovesTheTemporaryFilesOfKilledWritesOnly) {
    using test::kDeadPid;
    using test::kLivePid;
    const test::PlantedLeftovers planted{
        m_dir,
        {"config.json.tmp-" + kDeadPid + "-0a1b2c"},
        {"config.json.tmp-" + kLivePid + "-0a1b2c", "config.json.tmp-" + kDeadPid + "-0A1B2C",
         "config.json.tmp-" + kDeadPid + "-0a1b2", "config.json.tmp-" + kDeadPid + "-0a1b2c7",
         "config.json.tmp-" + kDeadPid + "-0a1b2c.bak", "config.json.tmp-" + kDeadPid + "0a1b2c",
         "config.json.tmp--0a1b2c", "config.json.tmp-1x-0a1b2c", "notes.json.tmp-" + kDeadPid + "-0a1b2c",
         "my-config.json.tmp-" + kDeadPid + "-0a1b2c"}};
    planted.plant();
    const auto set = run_line({"config", "set", "--api-key", "sk-new"},
                              LineOptions{.env = {{"TOLV_CLI_CONFIG_DIR", m_dir}},
                                          .process_running = test::only_live_writer_runs});
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(read_file(m_file), "{\n  \"apiKey\": \"sk-new\"\n}");
    EXPECT_EQ(planted.remaining(), planted.kept);
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator())),
              1 + planted.kept.size());
}

}  // namespace
}  // namespace tolv
