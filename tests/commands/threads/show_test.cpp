// `threads show` in process against the fake server: the path and query it asks for, the transcript
// (earlier-messages line, upper-cased roles, cut contents) and the JSON object with indexed messages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

// One reply shared by three tests, with each message covering another case: the first carries a
// metadata object that the JSON output leaves out, the second its own order_index and a null
// timestamp, the third no role, and the fourth a number as its content. The total of 120 differs
// from the four messages held here, so the two counts cannot be mistaken for each other.
const Json kThread = Json::parse(R"({
  "thread": {"thread_id": "a/b c", "title": "Plans", "source": "chatgpt", "created_at": "2024-05-01",
             "space_id": "s1"},
  "messages": [
    {"role": "user", "content": "Hello world!", "id": "m1", "metadata": {"x": 1}},
    {"role": "assistant", "content": "Short", "order_index": 7, "timestamp": null, "updated_at": "u"},
    {"content": "\u00e9t\u00e9 \u00e0 Paris, line\ntwo"},
    {"role": "stra\u00dfe", "content": 5}
  ],
  "total_messages": 120
})");

std::vector<std::string> args_with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The id has to stay one path segment, so its slash and space are percent-encoded, and ".."
// becomes %2E%2E because a bare dot segment could be resolved away. In the query a space turns
// into a plus instead. Without --limit the request asks for 10, an offset of zero is left out, and
// --content-limit is not sent at all.
TEST(ThreadsShowTest, AsksForTheEncodedIdWithLimitOffsetAndSpace) {
    struct Case {
        std::vector<std::string> args;  // after "threads show"
        std::string path;
        std::string query;
    };
    const std::vector<Case> cases = {
        {{"a/b c", "--offset", "10", "--limit", "5", "--content-limit", "5"}, "/threads/a%2Fb%20c", "limit=5&offset=10"},
        {{"T"}, "/threads/T", "limit=10"},
        {{"..", "-m", "3", "--space-id", "S 1"}, "/threads/%2E%2E", "limit=3&space_id=S+1"},
        {{"\u00e9", "--offset", "0"}, "/threads/%C3%A9", "limit=10"},
    };
    for (const auto& c : cases) {
        // A server per case keeps only_request() true: it must see the request of this run and no
        // other.
        FakeServer server;
        server.on("GET", c.path, FakeReply::json(200, kThread));
        const auto result = run_against(server, args_with({"--json", "threads", "show"}, c.args));
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(server.only_request().target, c.path + "?" + c.query);
    }
}

TEST(ThreadsShowTest, TranscriptWithEarlierMessagesAndCutContent) {
    FakeServer server;
    server.on("GET", "/threads/a%2Fb%20c", FakeReply::json(200, kThread));
    const auto result =
        run_against(server, {"threads", "show", "a/b c", "--offset", "10", "--limit", "5", "--content-limit", "5"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // With a content limit of 5, "Hello world!" (12 characters) is cut, while "Short" has exactly
    // five and stays whole without a length note. The third message is counted in characters, not
    // bytes: 21 with its line break, of which the first five are kept. The sharp s grows to SS in
    // upper case, and the numeric content prints as an empty line.
    EXPECT_EQ(result.out,
              "\n"
              "Plans\n"
              "ID: a/b c  Messages: 120  Source: chatgpt\n"
              "\n"
              "... 10 earlier messages ...\n"
              "\n"
              "USER:\n"
              "Hello... (12 chars)\n"
              "\n"
              "ASSISTANT:\n"
              "Short\n"
              "\n"
              "UNKNOWN:\n"
              "\u00e9t\u00e9 \u00e0... (21 chars)\n"
              "\n"
              "STRASSE:\n"
              "\n"
              "\n");
}

TEST(ThreadsShowTest, ContentIsWholeWithoutALimitAndALimitOfZeroKeepsOnlyTheLength) {
    FakeServer server;
    // The reply has no "thread" object, so the title falls back to "Untitled", the id to the one
    // typed, and the count to the number of messages. The escape character is printed as U+FFFD so
    // that it cannot drive the terminal, while the line break stays. It still counts towards the
    // length of 13.
    server.on("GET", "/threads/T",
              FakeReply::json(200, {{"messages", {{{"role", "user"}, {"content", "two\nlines\x1b[2J"}}}}}));
    const auto whole = run_against(server, {"threads", "show", "T"});
    EXPECT_EQ(whole.out, "\nUntitled\nID: T  Messages: 1  Source: \n\nUSER:\ntwo\nlines\uFFFD[2J\n\n");
    const auto zero = run_against(server, {"threads", "show", "T", "--content-limit", "0"});
    EXPECT_EQ(zero.out, "\nUntitled\nID: T  Messages: 1  Source: \n\nUSER:\n... (13 chars)\n\n");
}

TEST(ThreadsShowTest, JsonNumbersTheMessagesFromTheOffset) {
    FakeServer server;
    server.on("GET", "/threads/a%2Fb%20c", FakeReply::json(200, kThread));
    const auto result = run_against(server, {"--json", "threads", "show", "a/b c", "--offset", "10"});
    ASSERT_EQ(result.code, 0) << result.err;
    // The index is the offset plus the position, 10 to 13 here. A message without an order_index
    // takes its index for it, while the second keeps its own 7.
    EXPECT_EQ(result.out, R"({
  "id": "a/b c",
  "title": "Plans",
  "source": "chatgpt",
  "created_at": "2024-05-01",
  "space_id": "s1",
  "total_messages": 120,
  "message_count": 4,
  "messages": [
    {
      "index": 10,
      "role": "user",
      "content": "Hello world!",
      "id": "m1",
      "order_index": 10
    },
    {
      "index": 11,
      "role": "assistant",
      "content": "Short",
      "order_index": 7,
      "timestamp": null,
      "updated_at": "u"
    },
    {
      "index": 12,
      "role": "unknown",
      "content": "été à Paris, line\ntwo",
      "order_index": 12
    },
    {
      "index": 13,
      "role": "straße",
      "content": "",
      "order_index": 13
    }
  ]
}
)");
}

TEST(ThreadsShowTest, OddRepliesFallBack) {
    struct Case {
        const char* what;
        Json reply;
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"no thread, messages an object, float total",
         {{"messages", {{"role", "user"}}}, {"total_messages", 12.0}},
         "\nUntitled\nID: T  Messages: 0  Source: \n\n",
         R"({"id":"T","title":"","source":"","created_at":"","space_id":"default","total_messages":0,)"
         R"("message_count":0,"messages":[]})"},
        {"empty thread id and title, total without messages",
         {{"thread", {{"thread_id", ""}, {"title", ""}, {"space_id", 5}}}, {"total_messages", 3}},
         "\nUntitled\nID:   Messages: 3  Source: \n\n",
         R"({"id":"","title":"","source":"","created_at":"","space_id":"default","total_messages":3,)"
         R"("message_count":0,"messages":[]})"},
        {"a blank body", nullptr, "\nUntitled\nID: T  Messages: 0  Source: \n\n",
         R"({"id":"T","title":"","source":"","created_at":"","space_id":"default","total_messages":0,)"
         R"("message_count":0,"messages":[]})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // A null reply marks the case of a 200 answer with no body.
        server.on("GET", "/threads/T", c.reply.is_null() ? FakeReply::empty(200) : FakeReply::json(200, c.reply));
        const auto text = run_against(server, {"threads", "show", "T"});
        EXPECT_EQ(text.code, 0) << c.what << text.err;
        EXPECT_EQ(text.out, c.text) << c.what;
        const auto json = run_against(server, {"--json", "threads", "show", "T"});
        // Parsing and dumping puts the printed object on one line. The comparison also checks the
        // order of the keys.
        EXPECT_EQ(Json::parse(json.out).dump(), c.json) << c.what;
    }
}

TEST(ThreadsShowTest, AMissingThreadIsTheServersStatusError) {
    FakeServer server;
    server.on("GET", "/threads/nope", FakeReply::json(404, {{"detail", "Thread not found"}}));
    const auto result = run_against(server, {"threads", "show", "nope"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /threads/nope returned 404: Thread not found\n");
}

}  // namespace
}  // namespace tolv
