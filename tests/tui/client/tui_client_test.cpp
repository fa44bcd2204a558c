// The interface's client against the fake server: its headers, the error wordings, and each request
// with its query pairs in order and its body.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fake_server/fake_server.h"
#include "tui/client/tui_client.h"

namespace tolv::tui {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;

TuiClient client_for(FakeServer& server, std::optional<std::string> key = {}, std::optional<std::string> space = {}) {
    return build_tui_client(TuiConfig{server.base_url(), std::move(key), std::move(space), {}}, server.transport());
}

std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.chain();
    }
    return "(no error)";
}

TEST(TuiClient, DefaultHeaders) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::empty(204));
    client_for(server).check_health();
    EXPECT_EQ(server.only_request().headers, (HeaderPairs{{"x-tolv-space-protocol", "exact-v1"}}));

    const TuiClient full(TuiConfig{"http://h", "k\tk", "a b-c", {}}, server.transport());
    EXPECT_EQ(full.headers(), (http::HeaderList{{"x-tolv-space-protocol", "exact-v1"},
                                                {"x-tolv-space-id-encoded", "percent-v1:a%20b%2Dc"},
                                                {"Authorization", "Bearer k\tk"},
                                                {"X-TOLV-API-Key", "k\tk"}}));
    EXPECT_TRUE(full.use_proxy());
    // A key that would break the header block is left out; the empty Space ID is still sent.
    const TuiClient broken(TuiConfig{"http://LOCALHOST:1", "k\nk", "", {}}, server.transport());
    EXPECT_EQ(broken.headers(), (http::HeaderList{{"x-tolv-space-protocol", "exact-v1"},
                                                  {"x-tolv-space-id-encoded", "percent-v1:"}}));
    EXPECT_FALSE(broken.use_proxy());
}

TEST(TuiClient, LoopbackHostsUseNoProxy) {
    FakeServer server;
    const std::pair<const char*, bool> cases[] = {
        {"http://LOCALHOST:8", false}, {"http://api.localhost", false}, {"http://127.0.0.2", false},
        {"http://[::1]:9", false},     {"http://0.0.0.0:1", true},      {"https://example.com", true},
    };
    for (const auto& [url, proxied] : cases) {
        EXPECT_EQ(TuiClient(TuiConfig{url, {}, {}, {}}, server.transport()).use_proxy(), proxied) << url;
    }
}

TEST(TuiClient, StatusErrors) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"detail":"D"})", "backend returned HTTP 404: D"},
        {R"({"detail":5,"message":"M"})", R"(backend returned HTTP 404: {"detail":5,"message":"M"})"},
        {R"({"message":"M"})", "backend returned HTTP 404: M"},
        {std::string(3000, 'x'), "backend returned HTTP 404: " + std::string(3000, 'x')},
        {"", "backend returned HTTP 404"},
        {" \r\n", "backend returned HTTP 404"},
        {R"({"detail":""})", "backend returned HTTP 404"},
        {R"({"error_code":"space_client_upgrade_required","detail":"x"})",
         "exact-Space compatibility is required (HTTP 404). Upgrade tolv and retry; the selected Space and "
         "credentials were not changed"},
        {R"({"detail":"bad: exact_space_selector_not_supported"})",
         "this server is not exact-Space compatible (HTTP 404). Upgrade the Orvane server; the TUI did not fall back "
         "to Default"},
    };
    for (const auto& [body, message] : cases) {
        EXPECT_EQ(status_error(404, body), message) << body;
    }

    FakeServer server;
    server.on("GET", "/memories", FakeReply::json(409, {{"error_code", "space_client_upgrade_required"}}));
    server.on("GET", "/blank", FakeReply::text(200, "  "));
    server.on("GET", "/letters", FakeReply::text(200, "ab"));
    server.on("GET", "/health", FakeReply::text(503, "busy"));
    const TuiClient client = client_for(server);
    EXPECT_EQ(failure_of([&] { client.list_memories(10, 0); }),
              "exact-Space compatibility is required (HTTP 409). Upgrade tolv and retry; the selected Space and "
              "credentials were not changed");
    EXPECT_TRUE(client.fetch_json("/blank", {}).is_null());
    EXPECT_NE(failure_of([&] { client.fetch_json("/letters", {}); }), "(no error)");
    EXPECT_EQ(failure_of([&] { client.check_health(); }), "backend returned HTTP 503");

}

TEST(TuiClient, ListAndFetch) {
    FakeServer server;
    server.on("GET", "/memories",
              FakeReply::json(200, Json::parse(R"({"memories":[{"id":"m1","title":"Alpha"}],"pagination":{"total":7}})")));
    server.on("GET", "/stats", FakeReply::json(200, {{"n", 1}}));
    const TuiClient client = client_for(server, std::nullopt, "S 1");
    const auto page = client.list_memories(20, 40);
    EXPECT_EQ(page.rows.at(0).title, "Alpha");
    EXPECT_EQ(page.total, 7u);
    EXPECT_EQ(client.fetch_json("/stats", {{"a", "b c"}}), (Json{{"n", 1}}));
    const auto requests = server.requests();
    EXPECT_EQ(requests.at(0).query, (HeaderPairs{{"limit", "20"}, {"offset", "40"}, {"space_id", "S 1"}}));
    EXPECT_EQ(requests.at(1).raw_query, "a=b+c");
}

TEST(TuiClient, RequestsOfTheLoop) {
    FakeServer server;
    server.on("GET", "/threads/t%2F1", FakeReply::json(200, Json::parse(R"({"messages":[{"role":"user","content":"hi"}]})")));
    server.on("GET", "/memories/m1", FakeReply::json(200, {{"id", "m1"}, {"title", "T"}, {"content", "C"}}));
    server.on("GET", "/memories/search",
              FakeReply::json(200, Json::parse(R"({"results":[{"id":"a"},{"id":"b"}],"pagination":{"total":0}})")));
    server.on("GET", "/threads/search", FakeReply::json(200, Json::parse(R"({"threads":[{},{},{}],"total_found":0})")));
    server.on("GET", "/graph/search", FakeReply::json(200, Json::parse(R"({"nodes":[{"id":"n"}]})")));
    server.on("DELETE", "/memories/m1", FakeReply::empty(204));
    server.on("POST", "/memories", FakeReply::json(201, {{"id", "m2"}}));
    server.on("POST", "/settings/cli-access",
              FakeReply::json(200, Json::parse(R"({"settings":{"ipAllowlist":["1.2.3.4"],"bindBackendAllInterfaces":true}})")));
    const TuiClient client = client_for(server, std::nullopt, "sp");

    EXPECT_EQ(client.get_thread("t/1"), "[user] hi\n\n");
    EXPECT_EQ(client.get_memory("m1").content, "C");
    const auto memories = client.search_memories("a b", 50);
    EXPECT_EQ(memories.total, 2u);
    EXPECT_EQ(client.search_threads("q", 50).total, 0u);
    EXPECT_EQ(client.search_graph("g", 30).nodes.size(), 1u);
    client.delete_memory("m1");
    EXPECT_EQ(client.create_memory("Title", "Body"), (MemoryRow{"m2", "Title", "Body", "", 0.5}));
    EXPECT_EQ(client.update_cli_access(Json{{"bindBackendAllInterfaces", true}}), (AccessSettings{{"1.2.3.4"}, true}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[0].target, "/threads/t%2F1?space_id=sp");
    EXPECT_EQ(requests[1].target, "/memories/m1");
    EXPECT_EQ(requests[2].query, (HeaderPairs{{"q", "a b"}, {"mode", "deep"}, {"limit", "50"}, {"space_id", "sp"}}));
    EXPECT_EQ(requests[3].query, (HeaderPairs{{"query", "q"}, {"limit", "50"}, {"space_id", "sp"}}));
    EXPECT_EQ(requests[4].query, (HeaderPairs{{"query", "g"}, {"limit", "30"}, {"depth", "2"}}));
    EXPECT_EQ(requests[5].method, "DELETE");
    EXPECT_EQ(requests[6].body, R"({"content":"Body","source":"tui","importance":0.5,"title":"Title","space_id":"sp"})");
    EXPECT_EQ(requests[6].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[7].body, R"({"bindBackendAllInterfaces":true})");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("x-tolv-space-protocol"), "exact-v1");
        EXPECT_EQ(request.header("X-Tolv-Client"), std::nullopt);
    }
}

TEST(TuiClient, TotalsAndBodiesAtTheirEdges) {
    struct Case {
        const char* reply;
        std::uint32_t total;
    };
    const Case threads[] = {
        {R"({"threads":[{},{},{}]})", 3}, {R"({"threads":[{},{},{}],"total_found":-1})", 3},
        {R"({"threads":[{},{},{}],"total_found":3.0})", 3}, {R"({"threads":[{}],"total_found":9})", 9},
    };
    for (const auto& c : threads) {
        FakeServer server;
        server.on("GET", "/threads/search", FakeReply::json(200, Json::parse(c.reply)));
        EXPECT_EQ(client_for(server).search_threads("q", 50).total, c.total) << c.reply;
    }

    FakeServer server;
    server.on("POST", "/memories", FakeReply::json(200, Json::object()));
    server.on("DELETE", "/memories/bad", FakeReply::text(200, "not json"));
    const TuiClient client = client_for(server);
    client.create_memory("   ", "Body");
    EXPECT_EQ(server.only_request().body, R"({"content":"Body","source":"tui","importance":0.5})");
    EXPECT_NE(failure_of([&] { client.delete_memory("bad"); }), "(no error)");
}

}  // namespace
}  // namespace tolv::tui
