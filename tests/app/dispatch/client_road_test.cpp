// The run's client: built before the handler on the client road (its failure is the command's error
// whatever the command), never built for the commands that run without one, and the headers it sends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

std::string shown(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) {
        text += " " + arg;
    }
    return text;
}

// A default Space holding a NUL cannot be sent, so the client cannot be built; environment values
// cannot hold a NUL, the configuration file can.
class DispatchBrokenDefaultSpace : public ::testing::Test {
protected:
    void SetUp() override {
        m_config_dir = test::make_temp_dir();
        test::write_file(m_config_dir + "/config.json", "{\"space_id\": \"a\\u0000b\"}");
    }

    test::RunResult run(const std::vector<std::string>& args) {
        return run_against(m_server, args, {.env = {{"TOLV_CLI_CONFIG_DIR", m_config_dir}}});
    }

    FakeServer m_server;
    std::string m_config_dir;
};

TEST_F(DispatchBrokenDefaultSpace, CommandsWithoutAClientStillReachTheirHandlers) {
    const std::vector<std::string> local_config[] = {
        {"config", "show"},
        {"config", "set", "--url", "http://h"},
        {"config", "get-url"},
        {"config", "client"},
        {"config", "client", "set", "url", "http://h"},
        {"config", "mcp", "show"},
    };
    for (const auto& args : local_config) {
        const auto result = run(args);
        EXPECT_EQ(result.err, "") << shown(args);
        EXPECT_EQ(result.code, 0) << shown(args);
    }
    // Both build their own client: doctor from the same resolution, so the broken Space stops it there.
    const auto doctor = run({"doctor"});
    EXPECT_EQ(doctor.err, "error: Space ID must not contain NUL characters\n");
    EXPECT_EQ(doctor.code, 1);
    const auto connect = run({"connect"});
    EXPECT_TRUE(connect.err.starts_with("error: provide a connect link, or --url and --api-key.")) << connect.err;
    EXPECT_EQ(connect.code, 1);
    // The terminal interface reads the file with a loader of its own, which refuses the NUL too.
    const auto tui = run({"tui"});
    EXPECT_EQ(tui.err, "error: exact Space IDs cannot contain NUL\n");
    EXPECT_EQ(tui.code, 1);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(DispatchBrokenDefaultSpace, EveryCommandOfTheClientRoadFailsFirst) {
    // Also those that would send nothing or print only a usage or verb line.
    const std::vector<std::string> cases[] = {
        {"wiki"},
        {"graph"},
        {"m", "link"},
        {"skills"},
        {"plugins"},
        {"status"},
        {"config", "provider", "list"},
        {"config", "provider", "purpose"},
        {"config", "access"},
        {"config", "settings", "set", "k", "v"},
        {"config", "backup", "out.json"},
        {"config", "restore", "in.json"},
    };
    for (const auto& args : cases) {
        const auto result = run(args);
        EXPECT_EQ(result.err, "error: Space ID must not contain NUL characters\n") << shown(args);
        EXPECT_EQ(result.out, "") << shown(args);
        EXPECT_EQ(result.code, 1) << shown(args);
    }
    EXPECT_TRUE(m_server.requests().empty());
}

// Proxies that lead nowhere: a loopback server must be reached directly.
std::map<std::string, std::string> dead_proxies() {
    return {{"HTTP_PROXY", "http://127.0.0.1:9"},  {"HTTPS_PROXY", "http://127.0.0.1:9"},
            {"ALL_PROXY", "http://127.0.0.1:9"},   {"http_proxy", "http://127.0.0.1:9"},
            {"https_proxy", "http://127.0.0.1:9"}, {"all_proxy", "http://127.0.0.1:9"}};
}

// The one run of the built program here: the headers as they go out over a socket.
TEST(DispatchClientRoadTest, WorkingMemoryResolvesItsSpaceWithTheRunsHeaders) {
    FakeServer server;
    server.on("GET", "/spaces",
              FakeReply::json(200, {{"spaces", Json::array({Json{{"id", "sp-foo"}, {"name", "Foo"}}})}}));
    auto env = dead_proxies();
    env["TOLV_SPACE"] = "Team A/x";
    env["TOLV_API_KEY"] = "  k1  ";
    server.on("GET", "/agent/working-memory", FakeReply::json(200, {{"exists", false}}));
    const auto result = test::run_tolv({"--api-url", server.base_url() + "///", "wm", "--space", "Foo"}, {.env = env});

    // The Space was resolved before the read handler ran.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/agent/working-memory?space_id=sp-foo");
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/spaces");
    const test::HeaderPairs expected{
        {"X-Tolv-Client", "tolv-cli"},
        {"x-tolv-space-protocol", "exact-v1"},
        {"x-tolv-space-id-encoded", "percent-v1:Team%20A%2Fx"},
        {"Authorization", "Bearer k1"},
        {"X-TOLV-API-Key", "k1"},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(request.header(name), value) << name;
    }
}

TEST(DispatchClientRoadTest, WithoutKeyOrDefaultSpaceOnlyTheClientHeadersGoOut) {
    FakeServer server;
    server.on("GET", "/spaces",
              FakeReply::json(200, {{"spaces", Json::array({Json{{"id", "sp-foo"}, {"name", "Foo"}}})}}));
    server.on("GET", "/agent/working-memory", FakeReply::json(200, {{"exists", false}}));
    const auto result = run_against(server, {"working-memory", "--space", "Foo"});
    EXPECT_EQ(result.code, 0) << result.err;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.header("X-Tolv-Client"), "tolv-cli") << request.target;
        EXPECT_EQ(request.header("x-tolv-space-protocol"), "exact-v1") << request.target;
        for (const char* absent : {"x-tolv-space-id-encoded", "Authorization", "X-TOLV-API-Key"}) {
            EXPECT_EQ(request.header(absent), std::nullopt) << absent;
        }
    }
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(DispatchClientRoadTest, WorkingMemorySpaceRefusalComesBeforeAnyRequest) {
    FakeServer server;
    const auto result = run_against(server, {"wm", "history", "--space", "Foo", "--space-id", "sp-1"});
    EXPECT_EQ(result.err, "error: --space and --space-id cannot be used together\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
