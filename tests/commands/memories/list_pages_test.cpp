// The paging loop of `memories list` over an in-memory transport: limits the grammar never lets
// through, the request timeout, and offsets that can no longer advance.
#include "commands/memories/list_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/env.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/temp_dir.h"

namespace tolv {
namespace {

// Calls fetch_memory_listing directly with a client whose transport hands back queued replies and
// records requests, so paging is tested without a server. Members are initialised in the order
// declared, and that order matters: env needs the directory's path, and the client needs env and
// the transport. The tests then check how many requests were made, their URLs, and what was
// gathered.
struct Harness {
    test::TempDir config;
    MapEnv env{{"TOLV_CLI_CONFIG_DIR", config.path()}};
    std::shared_ptr<test::RecordedTransport> transport = std::make_shared<test::RecordedTransport>();
    ApiClient client = build_api_client("http://127.0.0.1:14242", "", env, transport);
};

// A hundred entries fill one page at the `limit=100` seen in the request URLs.
Json hundred_memories(const std::string& prefix, const Json& pagination) {
    Json memories = Json::array();
    for (int index = 0; index < 100; ++index) {
        memories.push_back({{"id", prefix + std::to_string(index)}});
    }
    return {{"memories", memories}, {"pagination", pagination}};
}

TEST(MemoryListPagesTest, LimitZeroSendsNothing) {
    Harness h;
    const MemoryListing listing = fetch_memory_listing(h.client, {{"unit_type", "fact"}}, 0);
    EXPECT_TRUE(h.transport->requests().empty());
    EXPECT_TRUE(listing.memories.empty());
    EXPECT_FALSE(listing.total);
}

// The first page has no total, the second says 250 and the third 7; the first one seen is kept.
TEST(MemoryListPagesTest, EachPageWaitsThirtySecondsAndKeepsTheFirstTotal) {
    Harness h;
    h.transport->reply(200, hundred_memories("a", {{"has_more", true}, {"limit", 100}}).dump());
    h.transport->reply(200, hundred_memories("b", {{"has_more", true}, {"total", 250}}).dump());
    h.transport->reply(200, hundred_memories("c", {{"has_more", false}, {"total", 7}}).dump());
    const MemoryListing listing = fetch_memory_listing(h.client, {}, 300);
    ASSERT_EQ(h.transport->requests().size(), 3u);
    for (const auto& request : h.transport->requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.timeout_seconds, 30u);
    }
    EXPECT_EQ(h.transport->requests()[2].url, "http://127.0.0.1:14242/memories?limit=100&offset=200");
    EXPECT_EQ(listing.memories.size(), 300u);
    EXPECT_EQ(listing.total, 250);
}

// The first step moves the offset from 0 to 9223372036854775807, the largest signed 64-bit value.
// A second step would overflow, so the loop stops after two pages despite `has_more` and a limit
// of 1000. The third reply stays unused, and the 200 memories already read are returned.
TEST(MemoryListPagesTest, AnOffsetThatCannotAdvanceEndsTheListing) {
    Harness h;
    const Json huge_step = {{"has_more", true}, {"limit", 9223372036854775807LL}};
    h.transport->reply(200, hundred_memories("a", huge_step).dump());
    h.transport->reply(200, hundred_memories("b", huge_step).dump());
    h.transport->reply(200, hundred_memories("c", huge_step).dump());
    const MemoryListing listing = fetch_memory_listing(h.client, {}, 1000);
    ASSERT_EQ(h.transport->requests().size(), 2u);
    EXPECT_EQ(h.transport->requests()[1].url, "http://127.0.0.1:14242/memories?limit=100&offset=9223372036854775807");
    EXPECT_EQ(listing.memories.size(), 200u);
}

}  // namespace
}  // namespace tolv
