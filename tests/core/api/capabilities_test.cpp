/*
 * Checks how the client decides whether a deployment offers a feature, and how it reads the
 * server's health. The table test calls feature_supported on documents built in memory. The live
 * tests put an ApiClient before a FakeServer and count requests, to show that a good /capabilities
 * reply is kept and a failed one is not. They rely on replies registered for the same path being
 * served in the order they were added.
 */
#include "core/api/capabilities.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/env.h"
#include "core/json/json_document.h"
#include "fake_server/fake_server.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

struct FeatureCase {
    const char* what;
    Json capabilities;
    std::string name;
    bool supported;
};

TEST(FeatureSupportedTest, Table) {
    // These three flags, all true, let a server with another service name offer the skill
    // features.
    const Json library_trio = {{"library", true}, {"library_folder_import", true}, {"settings_backup", true}};
    Json trio_without_backup = library_trio;
    trio_without_backup["settings_backup"] = false;
    Json trio_backup_missing = library_trio;
    trio_backup_missing.erase("settings_backup");
    // An entry under features decides alone and must be the boolean true: the string "true" fails
    // even on tolv-server, where a missing entry would pass. Without an entry, a skill feature
    // passes by the service name or by the trio. delete_space_guard has neither fallback, so it
    // needs its own entry.
    const std::vector<FeatureCase> cases = {
        {"explicit false is final",
         {{"service", "tolv-server"}, {"features", {{"skill_evaluation", false}}}},
         "skill_evaluation",
         false},
        {"explicit true", {{"features", {{"delete_space_guard", true}}}}, "delete_space_guard", true},
        {"local server offers skill features",
         {{"service", "tolv-server"}, {"features", Json::object()}},
         "skill_url_import",
         true},
        {"local server without features object", {{"service", "tolv-server"}}, "skill_hardening", true},
        {"other flavour with the library trio",
         {{"service", "tolv-cloud-server"}, {"features", library_trio}},
         "skill_hardening",
         true},
        {"trio with settings_backup false",
         {{"service", "x"}, {"features", trio_without_backup}},
         "skill_hardening",
         false},
        {"trio with settings_backup missing",
         {{"service", "x"}, {"features", trio_backup_missing}},
         "skill_hardening",
         false},
        {"name outside the ten", {{"service", "tolv-server"}, {"features", library_trio}}, "delete_space_guard", false},
        {"string value",
         {{"service", "tolv-server"}, {"features", {{"skill_evaluation", "true"}}}},
         "skill_evaluation",
         false},
        {"number value", {{"features", {{"x", 1}}}}, "x", false},
        {"features not an object", {{"service", "tolv-server"}, {"features", Json::array()}}, "skill_mcp_tools", true},
        {"not an object at all", Json::array(), "skill_mcp_tools", false},
    };
    for (const auto& c : cases) {
        // The temporary JsonDocument lives until the whole expression ends, so its root stays
        // valid during the call.
        EXPECT_EQ(feature_supported(JsonDocument(c.capabilities.dump()).root(), c.name), c.supported) << c.what;
    }
    // A feature given twice is what its last mention says, as a built object would hold it.
    EXPECT_TRUE(feature_supported(JsonDocument(R"({"features":{"x":false,"x":true}})").root(), "x"));
    // The last mention is null, which is present but not true. It overrides the earlier true and
    // also blocks the fallback to the service name.
    EXPECT_FALSE(feature_supported(JsonDocument(R"({"service":"tolv-server","features":{"skill_evaluation":true,)"
                                                R"("skill_evaluation":null}})")
                                       .root(),
                                   "skill_evaluation"));
}

// GoogleTest builds a new fixture for each test, so every test starts with an unused client and no
// recorded requests.
class CapabilitiesLiveTest : public ::testing::Test {
protected:
    // Must be declared before m_client, whose initializer asks it for the base URL; members are
    // initialized in declaration order.
    FakeServer m_server;
    MapEnv m_env;
    ApiClient m_client = build_api_client(m_server.base_url(), "", m_env);
};

TEST_F(CapabilitiesLiveTest, OneSuccessfulFetchPerClient) {
    // The first fetch gets this 503 and the second gets the 200 below.
    m_server.on("GET", "/capabilities", FakeReply::json(503, {{"detail", "starting"}}));
    m_server.on("GET", "/capabilities",
                FakeReply::json(200, {{"service", "tolv-server"}, {"features", {{"skill_evaluation", false}}}}));
    try {
        m_client.require_feature("skill_url_import");
        // Reached only when nothing was thrown, a case the catch block alone would let pass.
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "/capabilities returned 503: starting");
    }
    // The failed fetch was not kept, so this call asks again and gets the 200. The feature is not
    // listed there and passes by the service name.
    EXPECT_NO_THROW(m_client.require_feature("skill_url_import"));
    try {
        // Answered from the kept reply, where the explicit false refuses it.
        m_client.require_feature("skill_evaluation");
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "skill_evaluation is not available on this deployment yet");
    }
    EXPECT_EQ(m_client.get_capabilities()->root().find("service")->text(), "tolv-server");
    // One failed and one good fetch; the later lookups added none.
    EXPECT_EQ(m_server.requests_to("GET", "/capabilities").size(), 2u);
    EXPECT_TRUE(m_server.all_replies_used());

    // The cache belongs to the client: a moved client keeps it.
    ApiClient moved = std::move(m_client);
    EXPECT_NO_THROW(moved.require_feature("skill_mcp_tools"));
    EXPECT_EQ(m_server.requests().size(), 2u);
}

TEST_F(CapabilitiesLiveTest, HealthFallsBackOnlyOn404And405) {
    // A server and client of their own for each status keep the reply checks of the two rounds
    // apart.
    for (int status : {404, 405}) {
        FakeServer server;
        ApiClient client = build_api_client(server.base_url(), "", m_env);
        server.on("GET", "/health/details", FakeReply::json(status, {{"detail", "Not Found"}}));
        server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
        EXPECT_EQ(client.get_health(15), Json({{"status", "ok"}})) << status;
        // Both replies used means /health/details was tried as well as /health.
        EXPECT_TRUE(server.all_replies_used());
    }
    m_server.on("GET", "/health/details", FakeReply::json(500, {{"detail", "db down"}}));
    try {
        m_client.get_health(15);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "/health/details returned 500: db down");
    }
    // A 500 is reported as it is, without trying the plain path.
    EXPECT_TRUE(m_server.requests_to("GET", "/health").empty());

    // The earlier failure does not stick: the next call asks for the details again and returns
    // their body.
    m_server.on("GET", "/health/details", FakeReply::json(200, {{"status", "ok"}, {"db", "up"}}));
    EXPECT_EQ(m_client.get_health(15)["db"], "up");
}

}  // namespace
}  // namespace tolv
