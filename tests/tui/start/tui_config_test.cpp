// The interface's settings: arguments, then TOLV_* variables, then the configuration file; and the
// connection label.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/error.h"
#include "support/run_tolv.h"
#include "tui/start/tui_config.h"

namespace tolv::tui {
namespace {

using Args = std::vector<std::string>;

struct Case {
    Args args;
    std::map<std::string, std::string, std::less<>> env;
    std::string file;  // config.json; empty: none
    TuiConfig expected;
};

TuiConfig load(const Case& c) {
    const std::string dir = test::make_temp_dir();
    auto values = c.env;
    values["TOLV_CLI_CONFIG_DIR"] = dir;
    if (!c.file.empty()) {
        test::write_file(dir + "/config.json", c.file);
    }
    return load_tui_config(c.args, MapEnv(values));
}

std::string failure(const Args& args, const std::string& file = "") {
    try {
        load({args, {}, file, {}});
    } catch (const Error& error) {
        return error.chain();
    }
    return "(no error)";
}

TEST(TuiConfigLoad, Precedence) {
    const std::string def(kTuiDefaultBaseUrl);
    const Case cases[] = {
        {{}, {}, "", {def, {}, {}, {}}},
        // Arguments: the later one wins, trimmed; a blank value or a missing one clears.
        {{"--api-url", "http://a/", "--api-url= http://b// "}, {{"TOLV_API_URL", "http://env"}}, "", {"http://b", {}, {}, {}}},
        {{"--api-url", "http://a", "--api-url"}, {{"TOLV_API_URL", "http://env///"}}, "", {"http://env", {}, {}, {}}},
        {{"--api-url", "  "}, {{"TOLV_API_URL", "   "}}, R"({"apiUrl":" ","api_url":"http://file/"})",
         {"http://file", {}, {}, {}}},
        // TOLV_API_URL is taken untrimmed.
        {{}, {{"TOLV_API_URL", " http://env "}}, "", {" http://env ", {}, {}, {}}},
        {{"--unknown", "x"}, {}, R"({"apiUrl":"http://f"})", {"http://f", {}, {}, {}}},
        // Keys: a blank TOLV_API_KEY does not hide the file's key.
        {{}, {{"TOLV_API_KEY", "   "}}, R"({"apiKey":" fk "})", {def, "fk", {}, {}}},
        {{"--api-key", "-V"}, {{"TOLV_API_KEY", "ek"}}, "", {def, "-V", {}, {}}},
        {{}, {{"TOLV_API_KEY", " ek "}}, R"({"apiKey":"fk"})", {def, "ek", {}, {}}},
        {{}, {}, R"({"apiKey":"  ","api_key":"k2"})", {def, "k2", {}, {}}},
        // Spaces.
        {{"--space", "  My   Team "}, {{"TOLV_SPACE", "e"}}, "", {def, {}, {}, "My Team"}},
        {{"--space-id="}, {{"TOLV_SPACE", "e"}}, "", {def, {}, "", {}}},
        {{"--space-id", "x", "--space-id", "y"}, {}, "", {def, {}, "y", {}}},
        {{}, {{"TOLV_SPACE", ""}, {"TOLV_SPACE_ID", "b"}}, R"({"space_id":"c"})", {def, {}, "", {}}},
        {{}, {{"TOLV_SPACE_ID", " b "}}, R"({"space_id":"c"})", {def, {}, " b ", {}}},
        {{}, {}, R"({"space_id":"","space":"Team"})", {def, {}, "", {}}},
        {{}, {}, R"({"space_id":5,"space":" a  b "})", {def, {}, {}, "a b"}},
        {{"--space"}, {}, R"({"space_id":"c"})", {def, {}, "c", {}}},
        // A file that is not an object, or not JSON, gives nothing.
        {{}, {}, "[1]", {def, {}, {}, {}}},
        {{}, {}, "{", {def, {}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.file);
        const TuiConfig got = load(c);
        EXPECT_EQ(got.base_url, c.expected.base_url);
        EXPECT_EQ(got.api_key, c.expected.api_key);
        EXPECT_EQ(got.space_id, c.expected.space_id);
        EXPECT_EQ(got.space_name, c.expected.space_name);
    }
}

TEST(TuiConfigLoad, Refusals) {
    const std::string blank = "--space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID";
    EXPECT_EQ(failure({"--space", "a", "--space-id", "b"}), "--space and --space-id cannot be used together");
    EXPECT_EQ(failure({"--space=", "--space-id="}), "--space and --space-id cannot be used together");
    EXPECT_EQ(failure({"--space="}), blank);
    EXPECT_EQ(failure({"--space", " \t "}), blank);
    EXPECT_EQ(failure({}, R"({"space_id":"a\u0000b"})"), "exact Space IDs cannot contain NUL");
    EXPECT_EQ(failure({"--space-id", std::string("a\0b", 3)}), "exact Space IDs cannot contain NUL");
}

TEST(TuiConfigLoad, AFileOthersCouldChangeIsNotNeededWhereTheUrlAndKeyAreGiven) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/config.json", R"({"apiUrl":"http://file","apiKey":"fk","space":"Work"})");
    ASSERT_EQ(::chmod((dir + "/config.json").c_str(), 0666), 0);
    const auto load_with = [&](const Args& args, std::map<std::string, std::string, std::less<>> values) {
        values["TOLV_CLI_CONFIG_DIR"] = dir;
        return load_tui_config(args, MapEnv(values));
    };
    // The server or the key would come from it: refused, naming it.
    for (const auto& [args, values] : std::vector<std::pair<Args, std::map<std::string, std::string, std::less<>>>>{
             {{}, {}}, {{"--api-url", "http://flag"}, {}}, {{}, {{"TOLV_API_KEY", "ek"}}},
             {{"--api-url", "http://flag"}, {{"TOLV_API_KEY", "  "}}}}) {
        try {
            load_with(args, values);
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            EXPECT_NE(error.chain().find(dir + "/config.json is writable by other users"), std::string::npos)
                << error.chain();
        }
    }
    // Both given: the file goes unused, its Space too.
    for (const auto& [args, values] : std::vector<std::pair<Args, std::map<std::string, std::string, std::less<>>>>{
             {{"--api-url", "http://flag", "--api-key", "ak"}, {}},
             {{}, {{"TOLV_API_URL", "http://flag"}, {"TOLV_API_KEY", "ak"}}}}) {
        const TuiConfig config = load_with(args, values);
        EXPECT_EQ(config.base_url, "http://flag");
        EXPECT_EQ(config.api_key, "ak");
        EXPECT_EQ(config.space_name, std::nullopt);
    }
}

TEST(TuiConfigLoad, FileOnlyUnderTheConfigFolderOrHome) {
    const std::string home = test::make_temp_dir();
    test::write_file(home + "/config.json", R"({"apiUrl":"http://profile"})");
    // USERPROFILE is never looked at.
    EXPECT_EQ(load_tui_config({}, MapEnv({{"USERPROFILE", home}})).base_url, kTuiDefaultBaseUrl);
    const std::string user = test::make_temp_dir();
    std::filesystem::create_directories(user + "/.vantorel-orvane");
    test::write_file(user + "/.vantorel-orvane/config.json", R"({"apiUrl":"http://home"})");
    EXPECT_EQ(load_tui_config({}, MapEnv({{"HOME", user}, {"USERPROFILE", home}})).base_url, "http://home");
}

TEST(TuiConfigLabel, LocalOrRemote) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:14242", "http://127.0.0.1:14242 (local)"},
        {"http://LOCALHOST:8", "http://LOCALHOST:8 (local)"},
        {"http://0.0.0.0:1", "http://0.0.0.0:1 (remote)"},
        {"http://127.0.0.2", "http://127.0.0.2 (local)"},
        {"http://[::1]:8", "http://[::1]:8 (local)"},
        {"http://app.localhost", "http://app.localhost (local)"},
        {"http://127.0.0.1.example.com", "http://127.0.0.1.example.com (remote)"},
        {"https://memory.example", "https://memory.example (remote)"},
        // What the HTTP layer cannot read as a URL with a host goes through the proxy like a remote one.
        {"127.0.0.1:9/x", "127.0.0.1:9/x (remote)"},
        {"", " (remote)"},
    };
    for (const auto& [url, label] : cases) {
        EXPECT_EQ(connection_label(url), label) << url;
    }
}

// User info is masked as every command-line message masks it, and is never taken for the host.
TEST(TuiConfigLabel, UserInfoIsMaskedAndIsNotTheHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:SECRETPW@127.0.0.1:4242", "http://***@127.0.0.1:4242 (local)"},
        {"http://user@127.0.0.1:4242", "http://***@127.0.0.1:4242 (local)"},
        {"http://user:SECRETPW@localhost", "http://***@localhost (local)"},
        {"https://user:SECRETPW@memory.example/base", "https://***@memory.example/base (remote)"},
        {"https://user@memory.example", "https://***@memory.example (remote)"},
        {"http://127.0.0.1:SECRETPW@evil.example", "http://***@evil.example (remote)"},
        {"http://localhost@evil.example", "http://***@evil.example (remote)"},
    };
    for (const auto& [url, label] : cases) {
        EXPECT_EQ(connection_label(url), label) << url;
    }
}

TEST(TuiConfigSpace, RosterLookUp) {
    const Json roster = Json::parse(R"({"spaces":[
        {"id":"s1","name":"my team"},
        {"id":"s2","key":"My Team","name":"other"},
        {"id":"s3","name":"x","aliases":["Dup",4]},
        {"id":"s4","name":"y","aliases":["dup"]},
        {"id":5,"name":"noid"}]})");
    EXPECT_EQ(resolve_space_name(roster, "My Team"), "s2");
    EXPECT_EQ(resolve_space_name(roster, "MY TEAM"), "s1");
    const std::pair<const char*, const char*> refusals[] = {
        {"DUP", "Space reference \"DUP\" is ambiguous"},
        {"noid", "Matched Space roster entry had no string id"},
        {"My \"Team\"", "Unknown Space name or alias: \"My \\\"Team\\\"\""},
    };
    for (const auto& [selector, message] : refusals) {
        try {
            resolve_space_name(roster, selector);
            ADD_FAILURE() << selector;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), message);
        }
    }
    EXPECT_THROW(resolve_space_name(Json::parse(R"({"spaces":{}})"), "a"), Error);
}

}  // namespace
}  // namespace tolv::tui
