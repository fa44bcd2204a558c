// `config access` in process against the fake server: the report and its unwrapping of the reply,
// the bodies of set and clear-allowlist, and the unknown key that sends nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

constexpr const char* kPath = "/settings/cli-access";

std::string access_report(const std::string& bind, const std::string& allowlist) {
    return "\nCLI / Server Access Settings\n\n"
           "  Same-Wi-Fi access:            " +
           bind +
           "\n"
           "  IP allowlist:                 " +
           allowlist +
           "\n\nChanges apply the next time you run 'tolv serve' or restart/reinstall the service.\n\n";
}

TEST(ConfigAccessTest, ShowUnwrapsSettings) {
    struct Case {
        FakeReply reply;
        std::string text;
        std::string json;
    };
    // The number 7 among the addresses is left out of the printed list but stays in the --json
    // output, which repeats the settings as received.
    const Json wrapped = {{"settings", {{"bindBackendAllInterfaces", true},
                                        {"ipAllowlist", Json::array({"192.168.1.5", 7, "192.168.1.9"})}}}};
    const Json string_settings = {{"settings", "x"}, {"ipAllowlist", Json::array({"10.0.0.1"})},
                                  {"bindBackendAllInterfaces", "yes"}};
    // The last case is a reply with no body: the report falls back to off and an open list, and
    // --json shows the settings as null.
    const Case cases[] = {
        {FakeReply::json(200, wrapped), access_report("on (0.0.0.0)", "192.168.1.5, 192.168.1.9"),
         Json{{"settings", wrapped["settings"]}}.dump(2)},
        {FakeReply::json(200, string_settings), access_report("off (127.0.0.1)", "10.0.0.1"),
         Json{{"settings", string_settings}}.dump(2)},
        {FakeReply::empty(200), access_report("off (127.0.0.1)", "all devices allowed"), "{\n  \"settings\": null\n}"},
    };
    for (const Case& c : cases) {
        FakeServer server;
        // Registered once for each of the three runs below.
        server.on("GET", kPath, c.reply);
        server.on("GET", kPath, c.reply);
        server.on("GET", kPath, c.reply);
        // `config access` without a verb must print the same as `show`.
        const auto bare = run_against(server, {"config", "access"});
        const auto show = run_against(server, {"config", "access", "show"});
        const auto json = run_against(server, {"config", "access", "--json"});
        ASSERT_EQ(bare.code, 0) << bare.err;
        EXPECT_EQ(bare.out, c.text);
        EXPECT_EQ(show.out, c.text);
        ASSERT_EQ(json.code, 0) << json.err;
        // Compared as text, so the indent of two and the single line break at the end count as
        // well.
        EXPECT_EQ(json.out, c.json + "\n");
        // One request for each run: neither the text report nor --json asks twice.
        EXPECT_EQ(server.requests_to("GET", kPath).size(), 3u);
    }
}

TEST(ConfigAccessTest, SetAllowlistSplitsLinesAndCommas) {
    FakeServer server;
    server.on("POST", kPath, FakeReply::json(200, {{"settings", {{"ipAllowlist", Json::array()}}}}));
    const auto result =
        run_against(server, {"config", "access", "set", " ipAllowlist ", "10.0.0.2,,10.0.0.3\n 10.0.0.4"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "Set ipAllowlist\n"
              "Restart the server or restart/reinstall the service to apply the new bind/allowlist settings.\n");
    EXPECT_EQ(server.only_request().body, R"({"ipAllowlist":["10.0.0.2","10.0.0.3","10.0.0.4"]})");

    // The second reply is set up after only_request has been checked, since from the next run on
    // the server has seen two requests and the last one has to be picked.
    server.on("POST", kPath, FakeReply::json(200, {{"settings", {{"ipAllowlist", Json::array()}}}}));
    // An empty value becomes an empty list, not a list with one empty address. With --json the
    // reply is printed in place of the two lines of text.
    const auto empty = run_against(server, {"config", "access", "set", "ipAllowlist", "", "--json"});
    ASSERT_EQ(empty.code, 0) << empty.err;
    EXPECT_EQ(empty.out, "{\n  \"settings\": {\n    \"ipAllowlist\": []\n  }\n}\n");
    EXPECT_EQ(server.requests().back().body, R"({"ipAllowlist":[]})");
}

TEST(ConfigAccessTest, SetBindTakesOnlyTheTrueWords) {
    // The words true, yes, on and 1 count in any case. Anything else turns the setting off without
    // an error, even "enable" or an empty value. Unlike the key, the value is not trimmed, so "
    // true" with its leading blank is off too.
    const std::pair<std::string, bool> cases[] = {
        {"TRUE", true}, {"Yes", true},   {"ON", true},     {"1", true},   {"false", false},
        {"0", false},   {"off", false},  {"enable", false}, {"", false},  {" true", false},
    };
    for (const auto& [value, flag] : cases) {
        FakeServer server;
        server.on("POST", kPath, FakeReply::json(200, Json::object()));
        const auto result = run_against(server, {"config", "access", "set", "bindBackendAllInterfaces", value});
        ASSERT_EQ(result.code, 0) << result.err;
        // The body carries a real boolean, not the word that was typed.
        EXPECT_EQ(server.only_request().json(), Json({{"bindBackendAllInterfaces", flag}})) << value;
    }
}

TEST(ConfigAccessTest, UnknownKeyIsRefusedAsTyped) {
    FakeServer server;
    // The key is trimmed but its case must match, so this one is unknown. The message quotes it
    // with its leading blank, just as it was typed.
    const auto result = run_against(server, {"config", "access", "set", " IPALLOWLIST", "x"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: unknown access setting ' IPALLOWLIST'; use bindBackendAllInterfaces or ipAllowlist\n");
    EXPECT_TRUE(server.requests().empty());
}

// Sends the same body as setting ipAllowlist to an empty value, but confirms it with a message of
// its own.
TEST(ConfigAccessTest, ClearAllowlistPostsAnEmptyList) {
    FakeServer server;
    server.on("POST", kPath, FakeReply::json(200, {{"ipAllowlist", Json::array()}}));
    const auto result = run_against(server, {"config", "access", "clear-allowlist"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "IP allowlist cleared: all devices allowed\n"
              "Restart the server or restart/reinstall the service to apply the new allowlist.\n");
    EXPECT_EQ(server.only_request().body, R"({"ipAllowlist":[]})");
}

}  // namespace
}  // namespace tolv
