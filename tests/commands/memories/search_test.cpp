// `memories search` in process: the request it sends and what it prints, against the fake server.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/run_against.h"
#include "support/manual_clock.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;

using test::run_against;

// The two hits keep their fields in different places: m-1 has them at the top level, while m-2 has
// its score, importance, type and date only in "metadata". Stray values such as the number 3 among
// the labels and 7 among the label ids are there to be dropped when label names are made. The
// table test below also takes the hits by index, so their order matters.
const Json kTwoHits = Json::parse(R"({
  "memories": [
    {"id": "m-1", "title": "Release notes for 2.0", "content": "Shipped", "importance": 1,
     "relevance_score": 1, "unit_type": "decision", "source": "cli", "space_id": "s-work",
     "labels": ["a", 3, "b"], "label_ids": ["label_a"], "created_at": "not a date at all",
     "metadata": {"relevance_reason": "title match", "score_breakdown": {"bm25": 0.5}}},
    {"id": "m-2", "metadata": {"similarity_score": 0.25, "importance": 0.3, "unit_type": "event",
     "created_at": "someday-xx"}, "label_ids": ["label_x", 7, "label_", "y"]}
  ],
  "search_metadata": {"total_found": 50, "search_mode": "hybrid", "retrieval_trace": ["vector"],
                      "fallback_status": null}
})");

// Output is compared as one string, so key order, indentation and number form all count: the
// integer 1 of m-1 has to come out as 1.0. The "ranking" objects and the closing "search_metadata"
// are there because of --explain.
TEST(MemoriesSearchTest, SendsEveryPairInOrderAndPrintsTheExplainedJsonObject) {
    FakeServer server;
    server.on("GET", "/memories/search", FakeReply::json(200, kTwoHits));
    // The arguments mix the forms a value can take. The words "release" and "notes" become one
    // query, -l keeps "a,b" whole while --labels splits "x, ,y" at the commas and drops the blank
    // piece, " 7d " loses its outer blanks, and an empty --space-id still counts as given.
    const auto result =
        run_against(server, {"--json",    "memories",         "search", "release", "notes", "-n",
                             "5",         "--mode",           "deep",   "-l",      "a,b",   "--labels",
                             "x, ,y",     "--importance-min", "1",      "--time",  " 7d ",  "--include-history",
                             "--explain", "--space-id",       ""});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto request = server.only_request();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/memories/search");
    // The pairs have an order of their own, not that of the command line: --space-id comes last in
    // the arguments but fourth here. The key "labels" repeats, once per label value, so the
    // comparison needs a list of pairs and not a map.
    EXPECT_EQ(request.query, (HeaderPairs{{"q", "release notes"},
                                          {"limit", "5"},
                                          {"mode", "deep"},
                                          {"space_id", ""},
                                          {"labels", "a,b"},
                                          {"labels", "x"},
                                          {"labels", "y"},
                                          {"importance_min", "1"},
                                          {"time_range", "7d"},
                                          {"include_history", "true"},
                                          {"explain", "true"}}));
    EXPECT_EQ(request.header("X-Tolv-Client"), "tolv-cli");
    // m-2 has no "labels", so its names come from "label_ids" with the "label_" prefix removed:
    // "label_x" gives "x", 7 is skipped, "label_" gives an empty name and "y" stays as it is. The
    // ids themselves are printed untouched, 7 included. Its date stands only in "metadata" and
    // prints as null here, although the text table does show it. The rank is the position in the
    // reply, counted from 1, and the total is the server's 50, not the two hits present.
    EXPECT_EQ(result.out, R"({
  "query": "release notes",
  "total": 50,
  "search_mode": "hybrid",
  "memories": [
    {
      "id": "m-1",
      "title": "Release notes for 2.0",
      "content": "Shipped",
      "score": 1.0,
      "importance": 1.0,
      "unit_type": "decision",
      "labels": [
        "a",
        "b"
      ],
      "label_ids": [
        "label_a"
      ],
      "source": "cli",
      "created_at": "not a date at all",
      "space_id": "s-work",
      "ranking": {
        "final_rank": 1,
        "relevance_reason": "title match",
        "score_breakdown": {
          "bm25": 0.5
        },
        "authority_reason": null
      }
    },
    {
      "id": "m-2",
      "title": "",
      "content": "",
      "score": 0.25,
      "importance": 0.3,
      "unit_type": "event",
      "labels": [
        "x",
        "",
        "y"
      ],
      "label_ids": [
        "label_x",
        7,
        "label_",
        "y"
      ],
      "source": "",
      "created_at": null,
      "space_id": "default",
      "ranking": {
        "final_rank": 2,
        "relevance_reason": null,
        "score_breakdown": null,
        "authority_reason": null
      }
    }
  ],
  "search_metadata": {
    "total_found": 50,
    "search_mode": "hybrid",
    "retrieval_trace": [
      "vector"
    ],
    "fallback_status": null
  }
}
)");
}

// Four rows cover the table's rules: a hit with top-level fields, one with values too long for
// their columns, one that lives on its metadata, and an entry that is not an object. That last one
// still gets a row, filled with the defaults 0.00, fact, "-" and 0.5.
TEST(MemoriesSearchTest, TextModePrintsTheFoundLineAndTheTable) {
    // This date stands at the top level of m-3, whose metadata holds "ignored" under the same key.
    // The age in the table therefore shows that the top-level date wins.
    const std::string old_date = "2001-02-03T04:05:06Z";
    FakeServer server;
    server.on("GET", "/memories/search",
              FakeReply::json(200, {{"memories",
                                     {kTwoHits["memories"][0],
                                      {{"id", "m-3"},
                                       {"title", "A title with\na line break that runs past thirty"},
                                       {"source", "a-very-long-source-name"},
                                       {"unit_type", "preference-of-old"},
                                       {"importance", 0.75},
                                       {"created_at", old_date},
                                       {"metadata", {{"similarity_score", 0.5}, {"created_at", "ignored"}}}},
                                      kTwoHits["memories"][1],
                                      "not an object"}},
                                    {"search_metadata", {{"total_found", 50}}}}));
    // Ages are counted from the run's clock: 2026-01-15T10:00:00Z.
    test::ManualClock clock;
    // The run goes through run_line because it has to be given a clock; with the real time the
    // expected age would change as years pass. The clock is handed over by address, so it has to
    // outlive the call.
    const auto result = test::run_line(
        {"memories", "search", "release", "notes"},
        {.env = {{"TOLV_API_URL", server.base_url()}}, .transport = server.transport(), .clock = &clock});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // From 3 February 2001 to 15 January 2026 is 24 full years; the 25th would be complete 19 days
    // later. The padding after the age in the expected row is written for three characters, so a
    // longer or shorter age would need other blanks there.
    const std::string age = "24y";
    // Long cells are cut to a fixed width that includes the three dots: 29 + 3 = 32 for the title,
    // 9 + 3 = 12 for the type and 13 + 3 = 16 for the source. The line break in the m-3 title
    // becomes a blank, which keeps the row on one line. A date that cannot be read shows its first
    // ten characters, so "not a date at all" becomes "not a date". An importance of 0.75 is
    // rounded to 0.8.
    EXPECT_EQ(result.out,
              "\n"
              "Found 50 matches for release notes\n"
              "\n"
              "┌───────────────────────────────────────────────────────────────────────────────────────────────┐\n"
              "│ ID   TITLE                             SCORE  TYPE          SOURCE            AGE         IMP │\n"
              "╞═══════════════════════════════════════════════════════════════════════════════════════════════╡\n"
              "│ m-1  Release notes for 2.0             1.00   decision      cli               not a date  1.0 │\n"
              "│ m-3  A title with a line break tha...  0.50   preferenc...  a-very-long-s...  " +
                  age +
                  "         0.8 │\n"
                  "│ m-2                                    0.25   event                           someday-xx  0.3 │\n"
                  "│                                        0.00   fact                            -           0.5 │\n"
                  "└───────────────────────────────────────────────────────────────────────────────────────────────┘\n"
                  "\n");
}

// The hits actually received decide between the table and the "No results" line, so a total_found
// of 5 with an empty list still prints "No results". JSON mode reports that 5 all the same, next
// to an empty list.
TEST(MemoriesSearchTest, NoHitsPrintsNoResultsOrAnEmptyJsonListWithTheTotal) {
    struct Case {
        const char* what;
        FakeReply reply;
        bool json;
        std::string expected;
    };
    // A blank body with status 200 is read as a reply without fields, giving total 0 and a null
    // search mode instead of an error. In the last case the nested braces build an object, {"id":
    // "m-1"}, and not a list, so "memories" has the wrong type and counts as no hits.
    const std::vector<Case> cases = {
        {"text, total without hits",
         FakeReply::json(200, {{"memories", Json::array()}, {"search_metadata", {{"total_found", 5}}}}), false,
         "\nNo results for 'lost keys'\n"},
        {"json, total without hits",
         FakeReply::json(
             200, {{"memories", Json::array()}, {"search_metadata", {{"total_found", 5}, {"search_mode", "fast"}}}}),
         true,
         "{\n  \"query\": \"lost keys\",\n  \"total\": 5,\n  \"search_mode\": \"fast\",\n  \"memories\": []\n}\n"},
        {"json, blank body", FakeReply::empty(200), true,
         "{\n  \"query\": \"lost keys\",\n  \"total\": 0,\n  \"search_mode\": null,\n  \"memories\": []\n}\n"},
        {"text, memories not an array", FakeReply::json(200, {{"memories", {{"id", "m-1"}}}}), false,
         "\nNo results for 'lost keys'\n"},
    };
    // A new server per case keeps the replies and recorded requests of one case out of the next.
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/memories/search", c.reply);
        std::vector<std::string> args = {"memories", "search", "lost", "keys"};
        if (c.json) {
            // The flag goes in front of the command words, where the other JSON runs in these
            // tests also put it.
            args.insert(args.begin(), "--json");
        }
        const auto result = run_against(server, args);
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
    }
}

// The server's total is used only when it is an integer that fits a signed 64-bit value; otherwise
// the two hits are counted.
TEST(MemoriesSearchTest, TotalFallsBackToTheNumberOfHits) {
    const Json hits = Json::array({{{"id", "a"}}, {{"id", "b"}}});
    // 7.0 is a floating-point number, "9" is a string, and 18446744073709551615 is the largest
    // unsigned 64-bit value, too big for the signed type, so these three give 2. The integer -3 is
    // passed on as it is, with no check for a negative count. Metadata that is missing the key, or
    // is not an object at all, also gives 2.
    const std::vector<std::pair<Json, std::int64_t>> cases = {
        {Json::object(), 2},         {{{"total_found", 7.0}}, 2},
        {{{"total_found", "9"}}, 2}, {{{"total_found", 18446744073709551615ull}}, 2},
        {{{"total_found", -3}}, -3}, {"not an object", 2},
    };
    for (const auto& [metadata, total] : cases) {
        FakeServer server;
        server.on("GET", "/memories/search", FakeReply::json(200, {{"memories", hits}, {"search_metadata", metadata}}));
        const auto result = run_against(server, {"--json", "memories", "search", "q"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(Json::parse(result.out)["total"], total) << metadata.dump();
        // Without --explain neither the ranking nor the server's metadata is printed, even though
        // the reply does contain "search_metadata".
        EXPECT_FALSE(Json::parse(result.out)["memories"][0].contains("ranking"));
        EXPECT_FALSE(Json::parse(result.out).contains("search_metadata"));
    }
}

// Hits past the limit asked for are counted, never kept or printed.
TEST(MemoriesSearchTest, NoMoreHitsThanTheLimitAreKept) {
    Json hits = Json::array();
    // The server sends 40 hits against a limit of 2 and no total_found. The total must therefore
    // be counted over the whole reply, giving 40, while the first two hits, m0 and m1, are kept in
    // the server's order.
    for (int i = 0; i < 40; ++i) {
        hits.push_back({{"id", "m" + std::to_string(i)}, {"title", "T"}, {"label_ids", {"label_x"}}});
    }
    FakeServer server;
    server.on("GET", "/memories/search", FakeReply::json(200, {{"memories", hits}}));
    const auto result = run_against(server, {"--json", "memories", "search", "q", "--limit", "2"});
    ASSERT_EQ(result.code, 0) << result.err;
    const Json printed = Json::parse(result.out);
    ASSERT_EQ(printed["memories"].size(), 2u);
    EXPECT_EQ(printed["memories"][1]["id"], "m1");
    EXPECT_EQ(printed["memories"][1]["label_ids"], Json::array({"label_x"}));
    EXPECT_EQ(printed["total"], 40);
}

TEST(MemoriesSearchTest, ExplainInTextModeAddsTheDiagnosticsBlock) {
    // Both keys are printed as null when the reply has no "search_metadata", so the block keeps
    // its shape whatever the server sent.
    const std::string diagnostics_without_metadata =
        "\nRetrieval diagnostics (use --json for per-result ranking evidence)\n"
        "{\n  \"retrieval_trace\": null,\n  \"fallback_status\": null\n}\n";
    {
        FakeServer server;
        server.on("GET", "/memories/search", FakeReply::json(200, {{"memories", Json::array()}}));
        const auto result = run_against(server, {"memories", "search", "q", "--explain"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "\nNo results for 'q'\n" + diagnostics_without_metadata);
    }
    {
        FakeServer server;
        server.on("GET", "/memories/search",
                  FakeReply::json(200, {{"memories", {{{"id", "m-1"}, {"importance", 0.5}}}},
                                        {"search_metadata",
                                         {{"fallback_status", "lexical\u0085only"},
                                          {"retrieval_trace", {{"stages", {"vector", "rerank"}}}}}}}));
        const auto result = run_against(server, {"memories", "search", "q", "--explain"});
        ASSERT_EQ(result.code, 0) << result.err;
        // The block stands between the table and the blank line that closes the output. The "No
        // results" case above has no such closing line, so its text ends right after the brace.
        EXPECT_EQ(result.out,
                  "\nFound 1 matches for q\n\n"
                  "┌───────────────────────────────────────────┐\n"
                  "│ ID   TITLE  SCORE  TYPE  SOURCE  AGE  IMP │\n"
                  "╞═══════════════════════════════════════════╡\n"
                  "│ m-1         0.00   fact          -    0.5 │\n"
                  "└───────────────────────────────────────────┘\n"
                  "\nRetrieval diagnostics (use --json for per-result ranking evidence)\n"
                  "{\n  \"retrieval_trace\": {\n    \"stages\": [\n      \"vector\",\n      \"rerank\"\n    ]\n  },\n"
                  "  \"fallback_status\": \"lexical\\u0085only\"\n}\n"
                  "\n");
    }
}

// Each case lists the whole query, so a pair that should have been left out fails the test just as
// a missing one does. The limit of 10 and the mode "fast" are the defaults that appear when the
// options are not given.
TEST(MemoriesSearchTest, EachOptionBecomesItsPair) {
    struct Case {
        std::vector<std::string> args;  // after "memories search"
        HeaderPairs expected;
    };
    // Blanks inside a query word survive, and words are joined by one blank. "07" is sent as 7,
    // and the modes "normal" and "Deep" both end up as "fast", so the match on "deep" is
    // case-sensitive. Times and dates are trimmed and left out when nothing remains, whereas
    // --unit-type and the metadata options are sent exactly as typed, even when empty. --meta and
    // --metadata fill the same key in the order given.
    const std::vector<Case> cases = {
        {{"two  blanks", "word"}, {{"q", "two  blanks word"}, {"limit", "10"}, {"mode", "fast"}}},
        {{"q", "--mode", "normal", "-n", "07"}, {{"q", "q"}, {"limit", "7"}, {"mode", "fast"}}},
        {{"q", "--mode", "Deep"}, {{"q", "q"}, {"limit", "10"}, {"mode", "fast"}}},
        {{"q", "--importance-min", "0", "--time", "   ", "--unit-type", ""},
         {{"q", "q"}, {"limit", "10"}, {"mode", "fast"}, {"unit_type", ""}}},
        {{"q", "--importance-min", "0.25", "--meta", "k=v", "--metadata", " a = b ", "--unit-type", " plan "},
         {{"q", "q"},
          {"limit", "10"},
          {"mode", "fast"},
          {"metadata", "k=v"},
          {"metadata", " a = b "},
          {"unit_type", " plan "},
          {"importance_min", "0.25"}}},
        {{"q", "--event-from", " 2024 ", "--event-to", "\t2024-06\n", "--recorded-from", "2024-01-01", "--recorded-to",
          " ", "--include-history"},
         {{"q", "q"},
          {"limit", "10"},
          {"mode", "fast"},
          {"event_date_from", "2024"},
          {"event_date_to", "2024-06"},
          {"recorded_date_from", "2024-01-01"},
          {"include_history", "true"}}},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/memories/search", FakeReply::json(200, {{"memories", Json::array()}}));
        std::vector<std::string> args = {"--json", "memories", "search"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(server.only_request().query, c.expected) << c.args.at(0);
    }
}

TEST(MemoriesSearchTest, ANegativeMinimumImportanceSendsNoPair) {
    FakeServer server;
    server.on("GET", "/memories/search", FakeReply::json(200, {{"memories", Json::array()}}));
    // The equals sign ties the value to its option; as a separate word, -0.5 would begin with a
    // dash as an option does.
    const auto result = run_against(server, {"--json", "memories", "search", "q", "--importance-min=-0.5"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(server.only_request().query, (HeaderPairs{{"q", "q"}, {"limit", "10"}, {"mode", "fast"}}));
}

// A name given with --space costs an extra request: the list of spaces is fetched first, and the
// id found there, s-research, goes into the search. The --space-id option in the first test needs
// no such lookup, which is why that test sees a single request.
TEST(MemoriesSearchTest, ASpaceNameIsResolvedBeforeTheSearch) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "s-research"}, {"name", "Research"}}}}}));
    server.on("GET", "/memories/search", FakeReply::json(200, {{"memories", Json::array()}}));
    const auto result = run_against(server, {"--json", "memories", "search", "q", "--space", "Research"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/spaces");
    EXPECT_EQ(requests[1].query_value("space_id"), "s-research");
    EXPECT_TRUE(server.all_replies_used());
}

// The error line is the same with and without --json and goes to stderr in both modes, so a script
// reading stdout gets nothing to parse and has to look at the exit code.
TEST(MemoriesSearchTest, AServerErrorEndsTheCommandWithNothingOnStdout) {
    for (const bool json : {false, true}) {
        FakeServer server;
        server.on("GET", "/memories/search", FakeReply::json(503, {{"detail", "index warming up"}}));
        std::vector<std::string> args = {"memories", "search", "q"};
        if (json) {
            args.insert(args.begin(), "--json");
        }
        const auto result = run_against(server, args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: /memories/search returned 503: index warming up\n");
    }
}

// The recorded transport keeps the timeout and the full URL of the request, and no server is
// needed. Its blank body is a valid reply without hits, which is why the run still ends with code
// 0.
TEST(MemoriesSearchTest, WaitsSixtySecondsForTheOneSearchRequest) {
    auto transport = std::make_shared<test::RecordedTransport>();
    transport->reply(200, "");
    const auto result = test::run_line({"memories", "search", "q", "-n", "3"},
                                       {.env = {{"TOLV_API_URL", "http://127.0.0.1:14242"}}, .transport = transport});
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(transport->requests().size(), 1u);
    EXPECT_EQ(transport->requests()[0].timeout_seconds, 60u);
    EXPECT_EQ(transport->requests()[0].url, "http://127.0.0.1:14242/memories/search?q=q&limit=3&mode=fast");
    EXPECT_EQ(result.out, "\nNo results for 'q'\n");
}

}  // namespace
}  // namespace tolv
