// How the `spaces` verbs name spaces: roster matching, the matching key, the path segment of each
// server flavour, and the shared spaces of create and update made into IDs.
#include "commands/spaces/space_refs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/env.h"
#include "core/error.h"
#include "core/api/space_protocol.h"
#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

TEST(SpaceMatchKeyTest, CollapsesWhiteSpaceAndFoldsOnlyAsciiCapitals) {
    EXPECT_EQ(space_match_key("  Alpha \t Beta\u00a0 "), "alpha beta");
    EXPECT_EQ(space_match_key("\u00c9quipe"), "\u00c9quipe");
    EXPECT_NE(space_match_key("\u00c9quipe"), space_match_key("\u00e9quipe"));
    EXPECT_EQ(space_match_key(" \n "), "");
}

TEST(FindSpaceInRosterTest, ExactThenNameThenAliasFirstMatchWins) {
    const Json roster = Json::parse(R"({"spaces": [
        {"id": "s1", "name": "One", "aliases": ["Team A", 4]},
        {"id": "s2", "name": "team  a"},
        {"id": "s3", "key": "one", "name": "Three"},
        {"id": "s4", "name": "Team A"},
        {"id": "S5", "aliases": ["lab"]}
    ]})");
    struct Case {
        const char* text;
        const char* id;  // nullptr: nothing
    };
    const std::vector<Case> cases = {
        {"TEAM A", "s2"},  // a name on a later entry beats an alias on an earlier one
        {"one", "s3"},     // the key beats the name of an earlier entry
        {"ONE", "s1"},     // not exact: the name
        {"s5", nullptr},   // an id differing in case is no exact match
        {" LAB ", "S5"},
        {"nothing", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = find_space_in_roster(roster, c.text);
        if (c.id == nullptr) {
            EXPECT_FALSE(found.has_value()) << c.text;
        } else {
            ASSERT_TRUE(found.has_value()) << c.text;
            EXPECT_EQ(found->at("id"), c.id) << c.text;
        }
    }
    EXPECT_FALSE(find_space_in_roster(Json::object(), "x").has_value());
    EXPECT_FALSE(find_space_in_roster({{"spaces", "x"}}, "x").has_value());
}

// Each case on a fresh client, so the capabilities are asked for anew.
std::string segment_on(const Json& capabilities, const std::string& id, std::size_t* requests = nullptr) {
    FakeServer server;
    server.on("GET", "/capabilities", FakeReply::json(200, capabilities));
    MapEnv env;
    ApiClient client = build_api_client(server.base_url(), "", env, server.transport());
    std::string segment = space_path_segment(client, id);
    EXPECT_EQ(space_path_segment(client, id), segment);
    if (requests != nullptr) {
        *requests = server.requests().size();
    }
    return segment;
}

TEST(SpacePathSegmentTest, HostedAndLocalForms) {
    const Json hosted = {{"service", "tolv-cloud-server"}};
    std::size_t requests = 0;
    EXPECT_EQ(segment_on(hosted, "abc", &requests), "%7B%22kind%22%3A%22id%22%2C%22value%22%3A%22abc%22%7D");
    EXPECT_EQ(requests, 1u);  // fetched once for two segments
    EXPECT_EQ(segment_on(hosted, "a-b"), "%7B%22kind%22%3A%22id%22%2C%22value%22%3A%22a%2Db%22%7D");
    EXPECT_EQ(segment_on({{"service", "Tolv-Cloud-Server"}}, "abc"), "abc");
    EXPECT_EQ(segment_on(Json::object(), "a b-._~"), "a%20b-._~");
    EXPECT_EQ(segment_on(Json::object(), std::string("a\0b", 3)), "a%00b");
    EXPECT_THROW(segment_on(hosted, std::string("a\0b", 3)), SpaceProtocolError);
    // The empty ID has a segment of its own only in the hosted form.
    EXPECT_EQ(segment_on(hosted, ""), "%7B%22kind%22%3A%22id%22%2C%22value%22%3A%22%22%7D");
    EXPECT_THROW(segment_on(Json::object(), ""), Error);
}

TEST(ResolveSharedSpaceIdsTest, NamesFirstThenExactIdsDuplicatesKept) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, Json::parse(R"({"spaces": [{"id": "s-a", "name": "A"}]})")));
    test::TempDir dir;
    MapEnv env({{"TOLV_CLI_CONFIG_DIR", dir.path()}});
    ApiClient client = build_api_client(server.base_url(), "", env, server.transport());
    EXPECT_EQ(resolve_shared_space_ids(client, {"A", " a "}, {" x "}),
              (std::vector<std::string>{"s-a", "s-a", " x "}));
    EXPECT_EQ(server.requests().size(), 2u);  // one roster request per name
    try {
        resolve_shared_space_ids(client, {}, {"ok", std::string("x\0", 2)});
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "Space ID must not contain NUL characters");
    }
}

TEST(RequireSpaceIdTest, NoSpaceAnywhereIsOmitted) {
    FakeServer server;
    test::TempDir dir;
    MapEnv env({{"TOLV_CLI_CONFIG_DIR", dir.path()}});
    ApiClient client = build_api_client(server.base_url(), "", env, server.transport());
    try {
        require_space_id(client, std::nullopt, std::nullopt);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "Space reference was omitted");
    }
    EXPECT_EQ(require_space_id(client, std::nullopt, std::string("")), "");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
