// `threads list` and `threads search` in process against the fake server: the query pairs in order,
// the tables and headings, the paging footer, the JSON objects and the fallbacks of odd replies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands/threads/threads.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/streams.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;
using test::run_against;

// The query is compared as a list of pairs, so the order counts and not just the content. The
// third case gives `--space-id` first and still expects it last. An empty source is sent as an
// empty value, whereas one left out sends no pair.
TEST(ThreadsListTest, SendsLimitOffsetSourceThenTheSpaceInThatOrder) {
    struct Case {
        std::vector<std::string> args;  // after "threads list"
        HeaderPairs query;
    };
    const std::vector<Case> cases = {
        {{}, {{"limit", "10"}, {"offset", "0"}}},
        {{"--source", "chatgpt", "--offset", "20"}, {{"limit", "10"}, {"offset", "20"}, {"source", "chatgpt"}}},
        {{"--space-id", "S 1", "-n", "3", "--source", ""},
         {{"limit", "3"}, {"offset", "0"}, {"source", ""}, {"space_id", "S 1"}}},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
        std::vector<std::string> args = {"--json", "threads", "list"};
        // The case's options go after the verb, in the order the case lists them, so the order of
        // the query can only come from the command itself.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        const auto request = server.only_request();
        EXPECT_EQ(request.path, "/threads");
        EXPECT_EQ(request.query, c.query);
    }
}

// The first item shows that `date` wins over `created_at`, and that `extra` is dropped. The second
// shows the fallbacks: `thread_id` is not read as the id in a listing, 3.0 is not an integer and
// counts as 0, `created_at` steps in for a missing date, and the space becomes "default". The
// total of 45 comes from the paging block, not from the two items.
TEST(ThreadsListTest, JsonHoldsTheAgentFacingItemsAndTheTotal) {
    FakeServer server;
    server.on("GET", "/threads",
              FakeReply::json(200, {{"threads",
                                     {{{"id", "t1"},
                                       {"title", "Plans"},
                                       {"messages", 4},
                                       {"source", "chatgpt"},
                                       {"date", "2024-05-01T10:00:00Z"},
                                       {"created_at", "2023-01-01"},
                                       {"space_id", "s1"},
                                       {"extra", true}},
                                      {{"thread_id", "x"}, {"messages", 3.0}, {"created_at", "2023-01-01"}}}},
                                    {"pagination", {{"total", 45}}}}));
    const auto result = run_against(server, {"--json", "threads", "list", "--source", "chatgpt", "--offset", "20"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, R"({
  "threads": [
    {
      "id": "t1",
      "title": "Plans",
      "messages": 4,
      "source": "chatgpt",
      "created_at": "2024-05-01T10:00:00Z",
      "space_id": "s1"
    },
    {
      "id": "",
      "title": "",
      "messages": 0,
      "source": "",
      "created_at": "2023-01-01",
      "space_id": "default"
    }
  ],
  "total": 45
}
)");
    EXPECT_EQ(server.only_request().target, "/threads?limit=10&offset=20&source=chatgpt");
}

// A listing reply with the paging total, or without one for a null total.
Json thread_list_reply(const Json& threads, const Json& total) {
    // A null total leaves the whole `pagination` object out, since a `total` of null inside it
    // would be a different reply to test.
    Json reply = {{"threads", threads}};
    if (!total.is_null()) {
        reply["pagination"] = {{"total", total}};
    }
    return reply;
}

TEST(ThreadsListTest, TextTableWithHeadingAndFooter) {
    // Each row brings its own oddities. The long title is cut to 39 characters plus "...", 42 in
    // all, and the source to 9 plus "...", 12 in all. A line break in a title becomes a space, the
    // text "3" counts as 0 messages, but -2 is shown as sent. Dates keep their first ten
    // characters. An empty `date` prints "-" even though `created_at` is there: only a missing one
    // falls back.
    const Json threads = {
        {{"id", "t1"},
         {"title", "A title that is longer than forty characters, cut"},
         {"messages", -2},
         {"source", "claude-code-cli"},
         {"date", "2024-05-01T10:00:00+02:00"}},
        {{"id", "t2"}, {"title", "Two\nlines"}, {"messages", "3"}, {"created_at", "2023-12-24T08:00:00Z"}},
        {{"id", "t3"}, {"date", ""}, {"created_at", "2023-12-24"}},
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Json total;
        std::string heading;
        std::string footer;
    };
    // The footer counts from one: offset 20 with three rows gives 20 + 1 to 20 + 3, so "21-23 of
    // 45". It needs an integer total larger than the page, so 3, no total and 45.0 all leave it
    // out.
    const std::vector<Case> cases = {
        {"source and a larger total", {"--source", "chatgpt", "--offset", "20"}, 45,
         "Recent Threads \u2014 chatgpt", "Showing 21-23 of 45\n"},
        {"a total equal to the page", {}, 3, "Recent Threads", ""},
        {"no total", {"--offset", "7"}, nullptr, "Recent Threads", ""},
        {"a float total", {}, 45.0, "Recent Threads", ""},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/threads", FakeReply::json(200, thread_list_reply(threads, c.total)));
        std::vector<std::string> args = {"threads", "list"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The whole output is compared, frame included, so a change in any column's width or
        // padding shows here. The footer has its own line break, and an empty footer leaves just
        // the blank line after the table.
        EXPECT_EQ(result.out,
                  "\n" + c.heading +
                      "\n\n"
                      "┌────────────────────────────────────────────────────────────────────────────────┐\n"
                      "│ ID  TITLE                                       MSGS  SOURCE        DATE       │\n"
                      "╞════════════════════════════════════════════════════════════════════════════════╡\n"
                      "│ t1  A title that is longer than forty chara...  -2    claude-co...  2024-05-01 │\n"
                      "│ t2  Two lines                                   0                   2023-12-24 │\n"
                      "│ t3                                              0                   -          │\n"
                      "└────────────────────────────────────────────────────────────────────────────────┘\n" +
                      c.footer + "\n")
            << c.what;
    }
}

// A server that sends more threads than asked for: the limit is shown, and the footer speaks only of
// a paging total beyond the reply, never of the reply's own count.
TEST(ThreadsListTest, FooterOfAReplyLongerThanTheLimit) {
    const Json threads = {{{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}};
    struct Case {
        const char* what;
        Json total;
        std::string footer;
    };
    const std::vector<Case> cases = {
        {"no paging total", nullptr, ""},
        {"a total of the reply's size", 3, ""},
        {"a larger total", 45, "Showing 5-6 of 45\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/threads", FakeReply::json(200, thread_list_reply(threads, c.total)));
        // Three threads arrive but `-n 2` shows two, so with offset 4 the footer runs from 4 + 1
        // to 4 + 2. A total of 3 gives no footer although only two rows are printed, because it is
        // measured against the three received.
        const auto result = run_against(server, {"threads", "list", "-n", "2", "--offset", "4"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out,
                  "\nRecent Threads\n\n"
                  "┌───────────────────────────────┐\n"
                  "│ ID  TITLE  MSGS  SOURCE  DATE │\n"
                  "╞═══════════════════════════════╡\n"
                  "│ a          0             -    │\n"
                  "│ b          0             -    │\n"
                  "└───────────────────────────────┘\n" +
                      c.footer + "\n")
            << c.what;
    }
}

// The replies are an empty list with a total, a `threads` value that is not an array, and a body
// that is not even an object. All three count as an empty listing and exit with 0, with neither
// heading nor footer.
TEST(ThreadsListTest, NothingFoundPrintsOneLineWhateverTheTotal) {
    for (const Json& reply : {Json{{"threads", Json::array()}, {"pagination", {{"total", 45}}}},
                              Json{{"threads", {{"threads", "not an array"}}}}, Json("odd")}) {
        FakeServer server;
        server.on("GET", "/threads", FakeReply::json(200, reply));
        const auto result = run_against(server, {"threads", "list"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "No threads found.\n") << reply.dump();
    }
    FakeServer server;
    server.on("GET", "/threads",
              FakeReply::json(200, {{"threads", Json::array()}, {"pagination", {{"total", 45}}}}));
    // With `--json` an empty result keeps the usual object with its list and total, so a script
    // can read it like any other page.
    const auto result = run_against(server, {"--json", "threads", "list"});
    EXPECT_EQ(result.out, "{\n  \"threads\": [],\n  \"total\": 45\n}\n");
}

// The handler is called directly, past the parser, because the test has to choose the colour
// settings of the Streams itself.
TEST(ThreadsListTest, CellsAreDimmedOnlyWithColour) {
    FakeServer server;
    server.on("GET", "/threads",
              FakeReply::json(200, {{"threads", {{{"id", "t1"}, {"title", "Plans"}, {"source", "cli"}}}}}));
    for (const bool colour : {true, false}) {
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in;
        // The text is collected in string streams, which are no terminal, so colour can only come
        // from the values passed here.
        Streams io{out, err, in, colour, colour, colour ? 120 : 0};
        MapEnv env{{"TOLV_API_URL", server.base_url()}};
        SystemClock clock;
        DiskFileSystem fs;
        // RunParts holds plain pointers to the stream set, the environment, the clock and the file
        // system. They are declared before the context so that they are destroyed after it.
        Context context(RunParts{&io, &env, &clock, &fs, server.transport()}, false, std::nullopt,
                        {"threads", "list"});
        cli::ThreadListArgs args;
        // No parser runs here to fill in the default limit, so the command line's 10 is set by
        // hand.
        args.limit = 10;
        threads_list(args, context);
        const std::string text = out.str();
        if (colour) {
            // "\x1b[2m" is the terminal code for dim text. Searching for it directly in front of
            // the cell's text ties it to that cell: the id, the source and the "-" of the missing
            // date are dimmed, the title is not.
            EXPECT_NE(text.find("\x1b[2mt1"), std::string::npos) << text;
            EXPECT_NE(text.find("\x1b[2mcli"), std::string::npos) << text;
            EXPECT_NE(text.find("\x1b[2m-"), std::string::npos) << text;
            EXPECT_EQ(text.find("\x1b[2mPlans"), std::string::npos) << text;
        } else {
            // Looking for the bare escape character rules out every colour code, not just the dim
            // one.
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        }
    }
}

// The words are joined with one space and nothing is trimmed: " a" and "b " become " a b ". Unlike
// a listing, a search sends no offset, and an empty result prints its line after a blank one, with
// the query in quotes.
TEST(ThreadsSearchTest, JoinsTheWordsIntoOneQuery) {
    FakeServer server;
    server.on("GET", "/threads/search", FakeReply::json(200, {{"threads", Json::array()}}));
    const auto result = run_against(server, {"threads", "search", "foo", "bar", "--source", "cursor"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "\nNo results for 'foo bar'\n");
    EXPECT_EQ(server.only_request().query,
              (HeaderPairs{{"query", "foo bar"}, {"limit", "10"}, {"source", "cursor"}}));

    FakeServer spaced;
    spaced.on("GET", "/threads/search", FakeReply::json(200, {{"threads", Json::array()}}));
    run_against(spaced, {"--json", "threads", "search", " a", "b ", "-n", "2", "--space-id", "S"});
    EXPECT_EQ(spaced.only_request().query,
              (HeaderPairs{{"query", " a b "}, {"limit", "2"}, {"space_id", "S"}}));
}

TEST(ThreadsSearchTest, TextTableAndJsonFromTheSameItems) {
    // In a search hit `thread_id` wins over `id`, which serves only when the former is missing, as
    // in the second hit. In the same way `total_matches` gives 3 for the first hit despite the 9
    // beside it, and `matched_messages_count` gives 2 for the second.
    const Json hits = {
        {{"thread_id", "t1"},
         {"id", "ignored"},
         {"title", "Plans"},
         {"message_count", 12},
         {"total_matches", 3},
         {"matched_messages_count", 9},
         {"source", "chatgpt"}},
        {{"id", "t2"}, {"matched_messages_count", 2}, {"space_id", "s2"}},
    };
    struct Case {
        Json total_found;
        std::string heading_total;
        std::string json_total;
    };
    // Only an integer `total_found` is believed. When it is missing, or is the text "7", the total
    // is the number of hits in the reply, here 2.
    for (const auto& c : {Case{7, "7", "7"}, Case{nullptr, "2", "2"}, Case{"7", "2", "2"}}) {
        FakeServer server;
        Json reply = {{"threads", hits}};
        if (!c.total_found.is_null()) {
            reply["total_found"] = c.total_found;
        }
        server.on("GET", "/threads/search", FakeReply::json(200, reply));
        const auto text = run_against(server, {"threads", "search", "foo", "bar"});
        ASSERT_EQ(text.code, 0) << text.err;
        EXPECT_EQ(text.out,
                  "\nFound " + c.heading_total +
                      " threads for foo bar\n\n"
                      "┌────────────────────────────────┐\n"
                      "│ ID  TITLE  MSGS  HITS  SOURCE  │\n"
                      "╞════════════════════════════════╡\n"
                      "│ t1  Plans  12    3     chatgpt │\n"
                      "│ t2         0     2             │\n"
                      "└────────────────────────────────┘\n\n");
        // The same server answers both runs, so the table and the JSON are made from one reply and
        // must agree on ids, counts and total.
        const auto json = run_against(server, {"--json", "threads", "search", "foo", "bar"});
        EXPECT_EQ(json.out, R"({
  "query": "foo bar",
  "total": )" + c.json_total + R"(,
  "threads": [
    {
      "id": "t1",
      "title": "Plans",
      "message_count": 12,
      "matches": 3,
      "source": "chatgpt",
      "space_id": "default"
    },
    {
      "id": "t2",
      "title": "",
      "message_count": 0,
      "matches": 2,
      "source": "",
      "space_id": "s2"
    }
  ]
}
)");
    }
}

// A server that sends more than was asked for: only the first `--limit` are kept and printed; the
// total counts what it sent when it names none.
TEST(ThreadsBrowseTest, NoMoreThanTheLimitIsKept) {
    Json threads = Json::array();
    // Fifty threads, t0 to t49, against a limit of 3: t0, t1 and t2 are kept, while the total
    // stays 50.
    for (int i = 0; i < 50; ++i) {
        threads.push_back({{"id", "t" + std::to_string(i)}, {"title", "T"}, {"huge", Json::array({1, 2, 3})}});
    }
    for (const char* path : {"/threads", "/threads/search"}) {
        FakeServer server;
        server.on("GET", path, FakeReply::json(200, {{"threads", threads}}));
        const bool search = std::string_view(path) == "/threads/search";
        std::vector<std::string> args = {"threads", search ? "search" : "list"};
        if (search) {
            // A search needs at least one word for its query; a listing takes none.
            args.push_back("q");
        }
        args.insert(args.end(), {"-n", "3"});
        // `--json` goes to the very front so that the text run below can drop it by erasing the
        // first element and reuse the remaining arguments.
        args.insert(args.begin(), "--json");
        const auto json = run_against(server, args);
        ASSERT_EQ(json.code, 0) << json.err;
        const Json printed = Json::parse(json.out);
        ASSERT_EQ(printed["threads"].size(), 3u) << path;
        EXPECT_EQ(printed["threads"][2]["id"], "t2");
        EXPECT_EQ(printed["total"], 50);
        args.erase(args.begin());
        const auto text = run_against(server, args);
        ASSERT_EQ(text.code, 0) << text.err;
        // The trailing space makes the match a whole id, because "t2" alone would also be found in
        // t20 to t29.
        EXPECT_NE(text.out.find("t2 "), std::string::npos) << text.out;
        EXPECT_EQ(text.out.find("t3 "), std::string::npos) << text.out;
    }
}

// Whether the server reports an error or answers 200 with a body that is not JSON, the command
// must exit with 1 and leave stdout empty. `--json` does not change the form of the message: it
// stays plain text on stderr.
TEST(ThreadsBrowseTest, FailuresPrintNothingButTheError) {
    FakeServer server;
    server.on("GET", "/threads", FakeReply::json(503, {{"detail", "maintenance"}}));
    server.on("GET", "/threads/search", FakeReply::text(200, "not json"));
    const auto list = run_against(server, {"--json", "threads", "list"});
    EXPECT_EQ(list.code, 1);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, "error: /threads returned 503: maintenance\n");
    const auto search = run_against(server, {"threads", "search", "x"});
    EXPECT_EQ(search.code, 1);
    EXPECT_EQ(search.out, "");
    EXPECT_NE(search.err.find("error: "), std::string::npos);
    // A space name and a space id together are refused before anything is sent. The request count
    // below shows it: the two earlier runs made one request each, and this one added none.
    const auto both = run_against(server, {"threads", "list", "--space", "A", "--space-id", "B"});
    EXPECT_EQ(both.code, 1);
    EXPECT_EQ(both.out, "");
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace tolv
