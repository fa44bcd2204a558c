#include "core/space/resolve_space.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/env.h"
#include "fake_server/fake_server.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using EnvMap = std::map<std::string, std::string, std::less<>>;
using Opt = std::optional<std::string>;

const Json kRoster = Json::parse(R"({"spaces": [
    {"id": "s-research", "key": "research", "name": "Research", "aliases": ["R&D"]},
    {"id": "s-team", "name": "Team A"}
]})");

struct SelectionCase {
    const char* what;
    Opt space;
    Opt space_id;
    EnvMap env;
    Json config;
    std::string expected;  // the ID, "(none)", or "error: <message>"
    bool roster_request;   // whether GET /spaces is sent
};

TEST(ResolveSpaceTest, SelectionTable) {
    const std::vector<SelectionCase> cases = {
        {"both options",
         "Research",
         "s-1",
         {},
         nullptr,
         "error: --space and --space-id cannot be used together",
         false},
        {"blank name even with TOLV_SPACE",
         " \t ",
         std::nullopt,
         {{"TOLV_SPACE", "env"}},
         nullptr,
         "error: --space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID",
         false},
        {"empty exact id", std::nullopt, "", {{"TOLV_SPACE", "env"}}, nullptr, "", false},
        {"exact id untrimmed", std::nullopt, " x ", {}, nullptr, " x ", false},
        {"name by case-insensitive lookup",
         "  research ",
         std::nullopt,
         {{"TOLV_SPACE", "env"}},
         nullptr,
         "s-research",
         true},
        {"alias", "r&d", std::nullopt, {}, nullptr, "s-research", true},
        {"collapsed name in the message",
         "Team \t  B",
         std::nullopt,
         {},
         nullptr,
         "error: Unknown Space name or alias: \"Team B\"",
         true},
        {"empty TOLV_SPACE wins and is not a name",
         std::nullopt,
         std::nullopt,
         {{"TOLV_SPACE", ""}, {"TOLV_SPACE_ID", "env-id"}},
         {{"space_id", "cfg"}},
         "",
         false},
        {"TOLV_SPACE is an exact id",
         std::nullopt,
         std::nullopt,
         {{"TOLV_SPACE", "Research"}},
         nullptr,
         "Research",
         false},
        {"TOLV_SPACE_ID over config",
         std::nullopt,
         std::nullopt,
         {{"TOLV_SPACE_ID", "env-id"}},
         {{"space_id", "cfg"}, {"space", "Research"}},
         "env-id",
         false},
        {"config space_id over config space",
         std::nullopt,
         std::nullopt,
         {},
         {{"space_id", "cfg"}, {"space", "Research"}},
         "cfg",
         false},
        {"config space name", std::nullopt, std::nullopt, {}, {{"space", "  Team   A "}}, "s-team", true},
        {"nothing", std::nullopt, std::nullopt, {}, {{"space", "  "}}, "(none)", false},
        {"NUL in --space-id",
         std::nullopt,
         std::string("a\0b", 3),
         {},
         nullptr,
         "error: Space ID must not contain NUL characters",
         false},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/spaces", FakeReply::json(200, kRoster));
        server.allow_unused_replies();  // `roster_request` says whether it is asked for
        test::TempDir dir;
        EnvMap values = c.env;
        values["TOLV_CLI_CONFIG_DIR"] = dir.path();
        if (!c.config.is_null()) {
            test::write_file(dir.file("config.json"), c.config.dump());
        }
        MapEnv env(values);
        ApiClient client = build_api_client(server.base_url(), "", env);
        std::string outcome;
        try {
            outcome = resolve_space(c.space, c.space_id, client).value_or("(none)");
        } catch (const Error& error) {
            outcome = "error: " + error.chain();
        }
        EXPECT_EQ(outcome, c.expected) << c.what;
        EXPECT_EQ(server.requests().size(), c.roster_request ? 1u : 0u) << c.what;
        if (c.roster_request && !server.requests().empty()) {
            EXPECT_EQ(server.requests().at(0).target, "/spaces") << c.what;
        }
    }
}

TEST(ResolveSpaceTest, RosterLookupUsesThirtySecondsAndKeepsTheClientError) {
    MapEnv env;
    auto transport = std::make_shared<test::RecordedTransport>();
    ApiClient client = build_api_client("http://127.0.0.1:14242", "", env, transport);
    transport->reply(200, kRoster.dump());
    EXPECT_EQ(resolve_space(std::string("Research"), std::nullopt, client), "s-research");
    EXPECT_EQ(transport->requests().at(0).timeout_seconds, 30u);
    EXPECT_EQ(transport->requests().at(0).method, "GET");
    EXPECT_EQ(transport->requests().at(0).url, "http://127.0.0.1:14242/spaces");

    transport->reply(500, "oops");
    try {
        resolve_space(std::string("Research"), std::nullopt, client);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "/spaces returned 500: oops");
    }
}

TEST(ResolveSpaceTest, NulInConfigSpaceIdIsRefusedBeforeAnyRequest) {
    test::TempDir dir;
    test::write_file(dir.file("config.json"), R"({"space_id": "team\u0000x", "space": "Research"})");
    MapEnv env({{"TOLV_CLI_CONFIG_DIR", dir.path()}});
    auto transport = std::make_shared<test::RecordedTransport>();
    ApiClient client("http://127.0.0.1:14242", "", std::nullopt, false, transport, env);
    try {
        resolve_space(std::nullopt, std::nullopt, client);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "Space ID must not contain NUL characters");
    }
    EXPECT_TRUE(transport->requests().empty());
}

}  // namespace
}  // namespace tolv
