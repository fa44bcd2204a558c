// The thread documents shared by the `threads` verbs: the thread id in a path, the refusal of a blank
// id before any request, the generated thread id and the decoded lookup reply.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/threads/thread_wire.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/manual_clock.h"

namespace tolv {
namespace {

using test::FakeServer;

TEST(ThreadWireTest, ThreadIdsAreOnePathSegment) {
    struct Case {
        std::string id;
        std::string segment;
    };
    const std::vector<Case> cases = {
        {"Az09-._~", "Az09-._~"}, {"a/b c", "a%2Fb%20c"}, {"\u00e9", "%C3%A9"}, {".", "%2E"},
        {"..", "%2E%2E"},         {"...", "..."},         {"a?b#c%", "a%3Fb%23c%25"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_thread_path_segment(c.id), c.segment) << c.id;
    }
}

// The digest part is the first six hex digits of the SHA-256 of the text: "abc" hashes to
// ba7816..., the empty text to e3b0c4.... The 999 milliseconds are cut off, not rounded up.
TEST(ThreadWireTest, GeneratedIdsAreSecondsAndThreeDigestBytes) {
    test::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000999)));
    EXPECT_EQ(generate_thread_id("abc", clock), "cli-1700000000-ba7816");
    EXPECT_EQ(generate_thread_id("", clock), "cli-1700000000-e3b0c4");
    // A clock before 1970 gives 0 and not -5, which would put a second dash into the id.
    clock.set_now(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
    EXPECT_EQ(generate_thread_id("abc", clock), "cli-0-ba7816");
}

TEST(ThreadWireTest, LookupRepliesAreReadLeniently) {
    const Json reply = Json::parse(R"({"thread": {"thread_id": "", "title": 5, "space_id": "s"},
                                       "title": "top", "messages": {"a": 1}, "total_messages": 12.0})");
    const ThreadLookup lookup = read_thread_lookup(reply);
    EXPECT_TRUE(lookup.has_thread);
    EXPECT_EQ(lookup.thread_id, "");
    EXPECT_FALSE(lookup.title.has_value());
    EXPECT_EQ(lookup.space_id, "s");
    EXPECT_EQ(lookup.top_title, "top");
    EXPECT_TRUE(lookup.messages.empty());
    EXPECT_FALSE(lookup.total_messages.has_value());
    const ThreadLookup none = read_thread_lookup(Json());
    EXPECT_FALSE(none.has_thread);
    EXPECT_FALSE(none.thread_id.has_value());
}

// A blank id would address the listing (/threads/) instead of one thread.
TEST(ThreadWireTest, ABlankThreadIdIsRefusedBeforeAnyRequest) {
    const std::vector<std::vector<std::string>> lines = {
        {"threads", "show", " "},
        {"threads", "delete", "", "--force", "--space", "Research"},
        {"threads", "delete", "\t", "--dry-run"},
        {"threads", "append", "  ", "-c", "x"},
        {"threads", "distill", " ", "--triage"},
    };
    // One server takes both runs of a line, so the check for no requests covers the plain and the
    // --json form.
    for (const auto& line : lines) {
        FakeServer server;
        const auto text = test::run_against(server, line);
        EXPECT_EQ(text.code, 1) << line[1];
        EXPECT_EQ(text.out, "") << line[1];
        EXPECT_EQ(text.err, "Invalid Input: No thread ID provided\n") << line[1];
        std::vector<std::string> json_line = line;
        json_line.insert(json_line.begin(), "--json");
        const auto json = test::run_against(server, json_line);
        EXPECT_EQ(json.code, 1) << line[1];
        EXPECT_EQ(json.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No thread ID provided\"\n}\n");
        EXPECT_TRUE(server.requests().empty()) << line[1];
    }
}

}  // namespace
}  // namespace tolv
