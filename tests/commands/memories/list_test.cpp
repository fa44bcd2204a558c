// `memories list` in process: the pages it asks for, and what it prints, against the fake server.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;

using test::run_against;

// `count` memories with the ids "{prefix}-0", "{prefix}-1", ...
Json memories_named(const std::string& prefix, int count) {
    // Starting from an explicit array makes a count of 0 come out as [] and not as JSON null,
    // which the empty-page cases need.
    Json memories = Json::array();
    for (int index = 0; index < count; ++index) {
        memories.push_back({{"id", prefix + "-" + std::to_string(index)}});
    }
    return memories;
}

// Builds one reply of the list endpoint. A null pagination leaves the key out altogether, which is
// how a case plays a server that does not report paging; an object is passed on as it is, odd
// values included.
Json page(const std::string& prefix, int count, Json pagination) {
    Json reply = {{"memories", memories_named(prefix, count)}};
    if (!pagination.is_null()) {
        reply["pagination"] = std::move(pagination);
    }
    return reply;
}

// The (limit, offset) of every request, in order.
std::vector<std::pair<std::string, std::string>> pages_asked(const FakeServer& server) {
    std::vector<std::pair<std::string, std::string>> asked;
    for (const auto& request : server.requests()) {
        // A mismatch here is recorded but does not stop the helper, so the caller still gets the
        // full list to compare.
        EXPECT_EQ(request.path, "/memories");
        // A parameter that was not sent shows up as "?", which equals none of the expected
        // numbers, so a missing limit or offset fails the comparison in the caller.
        asked.emplace_back(request.query_value("limit").value_or("?"), request.query_value("offset").value_or("?"));
    }
    return asked;
}

// Runs the command once per case and compares three things: the pages requested, whether the
// queued replies were used up, and how many memories came out. A page request asks for what is
// still missing, at most 100. With -n 250 and full pages that gives 100 at offset 0, 100 at 100,
// then 50 at 200.
TEST(MemoriesListTest, PagesFollowTheServersPagination) {
    struct Case {
        const char* what;
        std::string limit;
        // Served in order. The last one goes on answering when more requests come than there are
        // replies, so the case with a single "same" page can expect three requests.
        std::vector<Json> replies;
        std::vector<std::pair<std::string, std::string>> asked;
        // The number of distinct memories expected in the output. It can be lower than the limit,
        // when the listing ends early, and lower than the number served, when pages repeat ids or
        // are larger than asked.
        std::size_t returned;
    };
    // has_more stays true here even on the last page, so a case using this value shows the command
    // stopping by its own count or by its rule on repeats.
    const Json limit_100 = {{"has_more", true}, {"limit", 100}};
    // With a reported page limit of 50 the next offset moves by 50, although 100 were asked for;
    // moving by 100 would skip 50 memories.
    const Json capped_50 = {{"has_more", true}, {"limit", 50}};
    // In the case with odd limits, 5 of 20 memories arrive with a reported limit of 0. That value
    // is ignored, so the offset moves by the 20 asked for, and the next request is for the missing
    // 15 at offset 20. Without pagination, 100 of 100 means go on and 20 of 50 means the end. In
    // the "same" case the second and third pages add nothing, so the listing ends with the 100
    // from the first.
    const std::vector<Case> cases = {
        {"offset advances by the reported page limit",
         "250",
         {page("a", 100, limit_100), page("b", 100, limit_100), page("c", 50, limit_100)},
         {{"100", "0"}, {"100", "100"}, {"50", "200"}},
         250},
        {"a server capping pages at 50 until has_more turns false",
         "250",
         {page("a", 50, capped_50), page("b", 50, capped_50), page("c", 50, {{"has_more", false}, {"limit", 50}})},
         {{"100", "0"}, {"100", "50"}, {"100", "100"}},
         150},
        {"without pagination a full page goes on and a short one ends",
         "150",
         {page("a", 100, nullptr), page("b", 20, nullptr)},
         {{"100", "0"}, {"50", "100"}},
         120},
        {"has_more with an empty page ends", "30", {page("a", 0, {{"has_more", true}})}, {{"30", "0"}}, 0},
        {"a page larger than asked is cut at the limit", "100", {page("a", 120, limit_100)}, {{"100", "0"}}, 100},
        {"two pages in a row that bring nothing new end the listing",
         "250",
         {page("same", 100, limit_100)},
         {{"100", "0"}, {"100", "100"}, {"100", "200"}},
         100},
        {"an odd reported limit counts as missing",
         "20",
         {page("a", 5, {{"has_more", true}, {"limit", 0}}), page("b", 5, {{"has_more", false}, {"limit", 2.5}})},
         {{"20", "0"}, {"15", "20"}},
         10},
        {"a reply that is not an object ends the listing", "10", {Json::array({1, 2})}, {{"10", "0"}}, 0},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps the recorded requests and queued replies of one case
        // out of the next.
        FakeServer server;
        for (const auto& reply : c.replies) {
            server.on("GET", "/memories", FakeReply::json(200, reply));
        }
        const auto result = run_against(server, {"--json", "memories", "list", "-n", c.limit});
        // Stops the test here, since a failed run need not leave JSON in result.out for the parse
        // below.
        ASSERT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(pages_asked(server), c.asked) << c.what;
        EXPECT_TRUE(server.all_replies_used()) << c.what;
        const Json output = Json::parse(result.out);
        EXPECT_EQ(output["returned"], c.returned) << c.what;
        // The array is counted as well, so a correct "returned" cannot hide a list that was not
        // cut or not deduplicated.
        EXPECT_EQ(output["memories"].size(), c.returned) << c.what;
    }
}

// Another client adds memories at the front of the list while it is paged: those already held move
// back onto the next offsets. Each memory is shown once, the listing goes on to fill the limit, and a
// page of nothing but repeats does not end it.
TEST(MemoriesListTest, MemoriesAddedWhileTheListPagesAreShownOnce) {
    // Ids for the half-open range [from, to), padded to four digits: ("m", 98, 100) gives m0098
    // and m0099. Numbers must have at most four digits, because the unsigned subtraction for the
    // padding would wrap around on a fifth.
    const auto named = [](const char* prefix, int from, int to) {
        std::vector<std::string> ids;
        for (int n = from; n < to; ++n) {
            std::string digits = std::to_string(n);
            ids.push_back(prefix + std::string(4 - digits.size(), '0') + digits);
        }
        return ids;
    };
    // Concatenates the parts in order, so an expected listing can be written as runs of ids in the
    // order in which they are first met.
    const auto joined = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    struct Row {
        std::string label;
        std::string limit;
        std::map<std::size_t, int> added;  // before the page request of that number (0 the first), how many
        std::vector<std::pair<std::string, std::string>> asked;
        std::vector<std::string> shown;
    };
    // In the first row, page two holds m0099 to m0198, of which 99 are new, leaving 51 to ask for.
    // Two were added by page three, so offset 200 starts at m0198 and brings 50 new ones. One is
    // missing, and offset 200 + 51 = 251 is m0249. In the second row the page of repeats adds
    // nothing, so eight requests are needed for 700 memories.
    const std::vector<Row> rows = {
        // The second page repeats m0099, the third m0198; the fourth asks for the one still missing.
        {"one added before the second and the third page",
         "250",
         {{1, 1}, {2, 1}},
         {{"100", "0"}, {"100", "100"}, {"51", "200"}, {"1", "251"}},
         named("m", 0, 250)},
        // The second page brings the last 100 of those added, the third repeats m0000-m0099.
        {"200 added before the second page",
         "700",
         {{1, 200}},
         {{"100", "0"}, {"100", "100"}, {"100", "200"}, {"100", "300"}, {"100", "400"}, {"100", "500"},
          {"100", "600"}, {"100", "700"}},
         joined({named("m", 0, 100), named("n", 100, 200), named("m", 100, 600)})},
    };
    for (const Row& row : rows) {
        // The list and both counters are declared before the server, so they outlive the handler
        // that captures them by reference, and each row starts again from m0000 to m0999.
        std::vector<std::string> list = named("m", 0, 1000);
        std::size_t page_number = 0;
        int added = 0;
        FakeServer server;
        server.on_each("GET", "/memories", [&](const test::RecordedRequest& request) {
            // The counter goes up on every request, whether or not the row adds something before
            // it.
            if (const auto more = row.added.find(page_number++); more != row.added.end()) {
                // Numbering goes on from those already added, so two insertions never share an id:
                // the first row adds n0000, then n0001 in front of it.
                const std::vector<std::string> front = named("n", added, added + more->second);
                added += more->second;
                list.insert(list.begin(), front.begin(), front.end());
            }
            const auto offset = static_cast<std::size_t>(std::stoll(request.query_value("offset").value_or("0")));
            const auto limit = static_cast<std::size_t>(std::stoll(request.query_value("limit").value_or("0")));
            Json memories = Json::array();
            // Slices the list as it stands now, after the insertion. An offset past the end gives
            // an empty page, and the last page may be short.
            for (std::size_t at = offset; at < list.size() && at < offset + limit; ++at) {
                memories.push_back({{"id", list[at]}});
            }
            return FakeReply::json(
                200, {{"memories", memories},
                      {"pagination",
                       {{"total", list.size()}, {"limit", limit}, {"offset", offset},
                        {"has_more", offset + limit < list.size()}}}});
        });
        const auto result = run_against(server, {"--json", "memories", "list", "-n", row.limit});
        ASSERT_EQ(result.code, 0) << row.label << ": " << result.err;
        EXPECT_EQ(pages_asked(server), row.asked) << row.label;
        const Json output = Json::parse(result.out);
        std::vector<std::string> shown;
        for (const Json& memory : output["memories"]) {
            shown.push_back(memory["id"].get<std::string>());
        }
        // Compares the ids in order, so a repeat, a gap and a changed order each fail.
        EXPECT_EQ(shown, row.shown) << row.label;
        EXPECT_EQ(output["returned"], row.shown.size()) << row.label;
    }
}

// A limit of 101 forces a second request for the one memory left. Both requests must carry the
// same filters, in a fixed order that does not follow the order on the command line.
TEST(MemoriesListTest, FiltersGoWithEveryPageBeforeLimitAndOffset) {
    FakeServer server;
    // No page limit is reported, so the second offset comes from the 100 that were asked for.
    server.on("GET", "/memories", FakeReply::json(200, page("a", 100, {{"has_more", true}})));
    server.on("GET", "/memories", FakeReply::json(200, page("b", 1, {{"has_more", false}})));
    const auto result =
        run_against(server, {"--json", "memories", "list", "-n", "101", "--importance-min", "0.25", "--unit-type", "",
                             "--label", "a,b", "--labels", "x, ,y", "--space-id", ""});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Options given as empty text are still sent. The value of --label stays whole, comma
    // included, while --labels is split at commas, trimmed and rid of blanks: "x, ,y" becomes x
    // and y. Each label is a labels parameter of its own.
    const HeaderPairs filters = {{"importance_min", "0.25"}, {"space_id", ""}, {"unit_type", ""},
                                 {"labels", "a,b"},          {"labels", "x"},  {"labels", "y"}};
    HeaderPairs first = filters;
    first.insert(first.end(), {{"limit", "100"}, {"offset", "0"}});
    HeaderPairs second = filters;
    second.insert(second.end(), {{"limit", "1"}, {"offset", "100"}});
    EXPECT_EQ(requests[0].query, first);
    EXPECT_EQ(requests[1].query, second);
}

TEST(MemoriesListTest, DefaultsAskForTenAndSendNoFilters) {
    // The empty string stands for leaving the option out. A minimum of 0 or below filters nothing
    // and must not be sent.
    for (const auto& importance : std::vector<std::string>{"", "0", "-1"}) {
        FakeServer server;
        server.on("GET", "/memories", FakeReply::json(200, page("a", 0, nullptr)));
        std::vector<std::string> args = {"--json", "memories", "list"};
        if (!importance.empty()) {
            // Joined with "=" so that -1 is read as the option's value and not as another option.
            args.push_back("--importance-min=" + importance);
        }
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(server.only_request().query, (HeaderPairs{{"limit", "10"}, {"offset", "0"}})) << importance;
        EXPECT_EQ(result.out, "{\n  \"memories\": [],\n  \"total\": 0,\n  \"returned\": 0\n}\n");
    }
}

// The first memory has the fields set, the second almost none, which pins the defaults: empty
// texts, 0.0 for an importance that is not a number, "default" for the Space. The type comes from
// metadata if it is missing at the top and is "fact" if it is missing there too. Labels are not
// printed, and total is the server's 57, not the 2 returned.
TEST(MemoriesListTest, JsonHoldsTheAgentFacingItemsAndTheServersTotal) {
    FakeServer server;
    server.on("GET", "/memories",
              FakeReply::json(200, {{"memories",
                                     {{{"id", "m-1"},
                                       {"title", "Groceries"},
                                       {"content", "Milk"},
                                       {"importance", 1},
                                       {"source", "cli"},
                                       {"created_at", "2024-05-01T12:30:00Z"},
                                       {"space_id", "s-home"},
                                       {"labels", {"shopping"}}},
                                      {{"metadata", {{"unit_type", "decision"}}}, {"importance", "high"}}}},
                                    {"pagination", {{"total", 57}, {"has_more", false}}}}));
    const auto result = run_against(server, {"--json", "memories", "list"});
    ASSERT_EQ(result.code, 0) << result.err;
    // Compared as text and not as parsed JSON, so key order, indentation and 1 printed as 1.0 are
    // part of the contract.
    EXPECT_EQ(result.out, R"({
  "memories": [
    {
      "id": "m-1",
      "title": "Groceries",
      "content": "Milk",
      "importance": 1.0,
      "source": "cli",
      "unit_type": "fact",
      "created_at": "2024-05-01T12:30:00Z",
      "space_id": "s-home"
    },
    {
      "id": "",
      "title": "",
      "content": "",
      "importance": 0.0,
      "source": "",
      "unit_type": "decision",
      "created_at": "",
      "space_id": "default"
    }
  ],
  "total": 57,
  "returned": 2
}
)");
}

TEST(MemoriesListTest, TextShowsTheTableAndHowManyOfTheTotal) {
    // Three rows for the edge cases of the cells. The forty-character title is cut to 34
    // characters and three dots, and a line break becomes a space so the row stays on one line. An
    // empty created_at at the top wins over the one in metadata, and like a number it shows as
    // "-".
    const Json memories = {
        {{"id", "m-1"},
         {"title", "A title of exactly forty characters, yes"},
         {"importance", 0.75},
         {"unit_type", "preference"},
         {"source", "claude-code"},
         {"created_at", "2024-05-01T12:30:00Z"}},
        {{"id", "m-2"},
         {"title", "Two\nlines"},
         {"metadata", {{"unit_type", "decision"}, {"created_at", "2024-01-01"}}},
         {"created_at", ""}},
        {{"id", "m-3"}, {"unit_type", ""}, {"created_at", 20240501}},
    };
    struct Case {
        const char* what;
        Json pagination;
        std::string tail;
    };
    // The "Showing" line needs an integer total above the 3 rows shown. A float, a smaller total
    // or none at all leaves just the blank line.
    const std::vector<Case> cases = {
        {"a larger total", {{"total", 57}}, "Showing 3 of 57\n\n"},
        {"a float total", {{"total", 57.0}}, "\n"},
        {"a total below returned", {{"total", 2}}, "\n"},
        {"no total", Json::object(), "\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/memories", FakeReply::json(200, {{"memories", memories}, {"pagination", c.pagination}}));
        const auto result = run_against(server, {"memories", "list"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out,
                  "\n"
                  "┌───────────────────────────────────────────────────────────────────────────────────────┐\n"
                  "│ ID   TITLE                                  IMP  TYPE        SOURCE        DATE       │\n"
                  "╞═══════════════════════════════════════════════════════════════════════════════════════╡\n"
                  "│ m-1  A title of exactly forty character...  0.8  preference  claude-co...  2024-05-01 │\n"
                  "│ m-2  Two lines                              0.0  decision                  -          │\n"
                  "│ m-3                                         0.0                            -          │\n"
                  "└───────────────────────────────────────────────────────────────────────────────────────┘\n" +
                      c.tail)
            << c.what;
    }
}

TEST(MemoriesListTest, NothingFoundInText) {
    FakeServer server;
    // The total of 9 is there to show that the message depends on the empty list and not on the
    // count.
    server.on("GET", "/memories", FakeReply::json(200, {{"memories", Json::array()}, {"pagination", {{"total", 9}}}}));
    const auto result = run_against(server, {"memories", "list"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "No memories found.\n");
}

TEST(MemoriesListTest, AFailedPageDropsWhatWasCollected) {
    FakeServer server;
    server.on("GET", "/memories", FakeReply::json(200, page("a", 100, {{"has_more", true}})));
    server.on("GET", "/memories", FakeReply::json(500, {{"detail", "database locked"}}));
    // 150 needs a second page, so the failure comes after 100 memories are already held. None of
    // them may reach the output: a partial list could be taken for the whole.
    const auto result = run_against(server, {"memories", "list", "-n", "150"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /memories returned 500: database locked\n");
}

}  // namespace
}  // namespace tolv
