// `library delete` and `library move` in process against the fake server: the refusals, the dry runs,
// the requests one artifact at a time, and the summaries of partial failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;
using test::run_against;

// The end shared by the refusals of delete and move, which both stop where a prompt would
// otherwise be needed.
const std::string kNoPrompt = " (this command-line client has no interactive prompt)\n";

TEST(LibraryDeleteTest, RefusesWithoutForceBeforeAnyRequest) {
    FakeServer server;
    // The ids are trimmed and repeats are dropped before they are counted: "a", " a " and "b" make
    // 2.
    const auto result = run_against(server, {"library", "delete", "a", " a ", "b"});
    EXPECT_EQ(result.err, "error: refusing to delete 2 artifact(s) without --force" + kNoPrompt);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(LibraryDeleteTest, BlankIdsAreInvalidInput) {
    FakeServer server;
    // Force does not help here: once the blank ids are trimmed away nothing is left to delete, and
    // that is reported as invalid input.
    const auto text = run_against(server, {"library", "delete", "  ", "--force"});
    EXPECT_EQ(text.err, "Invalid Input: No artifact IDs provided\n");
    EXPECT_EQ(text.code, 1);
    // Without --force this still reports the input and not a refusal. In JSON the message is
    // printed as an object on standard output.
    const auto json = run_against(server, {"library", "delete", "", "--json"});
    EXPECT_EQ(json.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No artifact IDs provided\"\n}\n");
    EXPECT_EQ(json.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(LibraryDeleteTest, DeletesEachAndReportsTheFailures) {
    FakeServer server;
    server.on("DELETE", "/sources/a", FakeReply::json(200, {{"ok", true}}));
    // The failure of one id must not undo or hide the deletion of the other, so the summary counts
    // both and the exit code is 1.
    server.on("DELETE", "/sources/b", FakeReply::json(404, {{"detail", "missing"}}));
    const auto result = run_against(server, {"library", "delete", "a", " a ", "b", "--force"});
    EXPECT_EQ(result.out, "");
    // As soon as one id fails, the summary goes to the error stream too and standard output stays
    // empty.
    EXPECT_EQ(result.err,
              "  failed b: /sources/b returned 404: missing\n"
              "Bulk delete completed with failures: deleted 1, failed 1\n");
    EXPECT_EQ(result.code, 1);
    // This is a copy taken before the JSON run below, which adds requests to the same server. Two
    // requests for three arguments show that the repeated id was sent once.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].target, "/sources/a");
    EXPECT_EQ(requests[1].target, "/sources/b");

    // With --json the deletion goes ahead without --force.
    const auto json = run_against(server, {"library", "delete", "a", "b", "--json"});
    EXPECT_EQ(Json::parse(json.out).dump(), R"({"success":false,"deleted":1,"failed":1,"requested_ids":["a","b"]})");
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.code, 1);
}

TEST(LibraryDeleteTest, SummaryLines) {
    FakeServer server;
    server.on("DELETE", "/sources/a%2F1", FakeReply::empty(204));
    server.on("DELETE", "/sources/b", FakeReply::empty(204));
    server.on("DELETE", "/sources/c", FakeReply::json(500, {{"detail", "boom"}}));
    // One deleted id is named in the summary, while several are counted. The line shows the id as
    // typed, although the slash goes to the server as %2F.
    EXPECT_EQ(run_against(server, {"library", "delete", "a/1", "-f", "--space-id", "S"}).out, "Deleted: a/1\n");
    // The last request recorded so far belongs to the run just above, so this check has to come
    // before the next run.
    EXPECT_EQ(server.requests().back().query, (HeaderPairs{{"space_id", "S"}}));
    EXPECT_EQ(run_against(server, {"library", "delete", "a/1", "b", "-f"}).out, "Deleted: 2 artifacts\n");
    const auto one = run_against(server, {"library", "delete", "c", "-f"});
    // When the one id given fails, the last line names it instead of giving the counts of a bulk
    // delete.
    EXPECT_EQ(one.err, "  failed c: /sources/c returned 500: boom\nDelete failed: c\n");
    EXPECT_EQ(one.code, 1);
}

TEST(LibraryDeleteTest, DryRunPreviewsWithoutDeleting) {
    FakeServer server;
    server.on("GET", "/sources/a", FakeReply::json(200, {{"original_name", "Doc A"}, {"source_type", "file"}}));
    // In a dry run a 404 is an answer and not a failure: the id is listed as not found, and the
    // command still ends with 0.
    server.on("GET", "/sources/b", FakeReply::json(404, {{"detail", "missing"}}));
    // An artifact with an empty name counts as found but is listed without a title, so the sum is
    // a and c, 2 of 3.
    server.on("GET", "/sources/c", FakeReply::json(200, {{"original_name", ""}}));
    // Both options are given to check that --dry-run wins over --force.
    const auto result = run_against(server, {"library", "delete", "--dry-run", "--force", "a", "b", "c"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "Dry run \u2014 no changes will be made.\n"
              "\n"
              "  - delete a \"Doc A\"\n"
              "  - not found b\n"
              "  - delete c\n"
              "\n"
              "  2 of 3 artifacts found, would be deleted.\n");
    EXPECT_TRUE(server.requests_to("DELETE", "/sources/a").empty());

    const auto one = run_against(server, {"library", "delete", "--dry-run", "a"});
    EXPECT_TRUE(one.out.ends_with("  1 of 1 artifact found, would be deleted.\n")) << one.out;

    const auto json = run_against(server, {"library", "delete", "--dry-run", "a", "b", "--json"});
    // Title and source_type are given for an artifact that was found; one that was not has just
    // its id and status.
    EXPECT_EQ(Json::parse(json.out).dump(),
              R"({"dry_run":true,"would_delete":[{"id":"a","status":"found","title":"Doc A","source_type":"file"},)"
              R"({"id":"b","status":"not_found"}],"found":1,"total":2})");
}

TEST(LibraryDeleteTest, DryRunEndsOnFailuresOtherThanNotFound) {
    FakeServer server;
    // A status other than 404 says nothing about whether the artifact exists, so the preview ends
    // there.
    server.on("GET", "/sources/a", FakeReply::json(401, {{"detail", "bad key"}}));
    const auto result = run_against(server, {"library", "delete", "--dry-run", "a", "b"});
    // Nothing may be printed before the look-ups have succeeded, or half a preview would stand on
    // the output.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /sources/a returned 401: bad key\n");
    EXPECT_EQ(result.code, 1);
    // The second id is not asked for after the first has failed.
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST(LibraryMoveTest, MovesEachIdInTheSourceSpace) {
    FakeServer server;
    server.on("PATCH", "/sources/a", FakeReply::json(200, {{"moved", true}}));
    server.on("PATCH", "/sources/b", FakeReply::json(200, {{"moved", true}}));
    const auto result =
        run_against(server, {"library", "move", "a", " a ", "b", "--to-space-id", "T", "--space-id", "S", "--force"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Moved artifacts: 2 to T\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // The two Spaces travel apart: the query names the Space the artifact is in, and space_id in
    // the body names the one it goes to.
    EXPECT_EQ(requests[0].target, "/sources/a?space_id=S");
    EXPECT_EQ(requests[1].target, "/sources/b?space_id=S");
    EXPECT_EQ(requests[0].body, R"({"action":"move","space_id":"T"})");
}

TEST(LibraryMoveTest, FailingMiddleIdIsReportedAndTheRestMove) {
    FakeServer server;
    server.on("PATCH", "/sources/a", FakeReply::json(200, {{"moved", true}}));
    // The request carries the id percent-encoded, while the failure line and the JSON record show
    // it as it was typed.
    server.on("PATCH", "/sources/b%20x", FakeReply::json(409, {{"detail", "locked"}}));
    server.on("PATCH", "/sources/c", FakeReply::json(200, {{"moved", true}}));
    const auto result = run_against(server, {"library", "move", "a", "b x", "c", "--to-space-id", "T", "-f"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "  failed b x: /sources/b%20x returned 409: locked\n"
              "Move completed with failures: moved 2, failed 1.\n");
    EXPECT_EQ(result.code, 1);

    const auto json = run_against(server, {"library", "move", "a", "b x", "--to-space-id", "T", "--json"});
    // A moved artifact is represented by the server's own reply and a failed one by a record with
    // its id and the reason. The source Space is null, as none was given. This run has no --force,
    // which --json does not need.
    EXPECT_EQ(Json::parse(json.out).dump(),
              R"({"success":false,"moved_count":1,"failed_count":1,"source_space_id":null,"target_space_id":"T",)"
              R"("results":[{"moved":true},{"id":"b x","error":"move_failed","detail":"/sources/b%20x returned 409: locked"}]})");
    EXPECT_EQ(json.code, 1);
}

TEST(LibraryMoveTest, WholeSpacePagedWithExclusions) {
    FakeServer server;
    Json first = {{"sources", Json::array()}, {"total", 5}};
    // The first page has three elements, of which one is excluded and one has an empty id. All
    // three must count towards the next offset, or the second page would start too early and
    // repeat some.
    first["sources"] = Json::parse(R"([{"id": "a"}, {"id": "x"}, {"id": ""}])");
    // An id that is a number is skipped like an empty one. With two elements here the listing has
    // seen 3 + 2 = 5, the total, and ends.
    Json second = {{"sources", Json::parse(R"([{"id": 7}, {"id": "b"}])")}, {"total", 5}};
    server.on("GET", "/sources", FakeReply::json(200, first));
    // Two replies for the same request are given out in the order they were added, so this one
    // answers the second page.
    server.on("GET", "/sources", FakeReply::json(200, second));
    // The excluded id has a blank in front to show that it is trimmed before it is compared with
    // "x".
    const auto result = run_against(server, {"library", "move", "--all-in-space-id", "S", "--exclude", " x",
                                             "--to-space-id", "T", "--dry-run", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out).dump(),
              R"({"dry_run":true,"would_move":["a","b"],"count":2,"source_space_id":"S","target_space_id":"T"})");
    const auto pages = server.requests_to("GET", "/sources");
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(pages[0].query, (HeaderPairs{{"space_id", "S"}, {"limit", "200"}, {"offset", "0"}}));
    EXPECT_EQ(pages[1].query, (HeaderPairs{{"space_id", "S"}, {"limit", "200"}, {"offset", "3"}}));
}

TEST(LibraryMoveTest, ListingWithoutTotalEndsAfterItsPage) {
    FakeServer server;
    // With neither a total nor has_more there is nothing that promises another page, so one
    // request is all the listing makes.
    server.on("GET", "/sources", FakeReply::json(200, {{"sources", {{{"id", "a"}}}}}));
    const auto result =
        run_against(server, {"library", "move", "--all-in-space-id", "S", "--to-space-id", "T", "--dry-run"});
    EXPECT_EQ(result.out,
              "Dry run \u2014 no changes will be made.\n  1 artifacts would move to T.\n  source space: S\n");
    EXPECT_EQ(server.requests().size(), 1U);
}

// A server that caps its pages below the 200 asked for (at two artifacts here, offsets honoured, three
// in the Space) and gives no total: a has_more of true asks for the next page; anything else ends the
// listing with its page.
TEST(LibraryMoveTest, APageWithoutTotalGoesOnWhereHasMoreSaysSo) {
    const std::vector<std::string> space = {"a", "b", "c"};
    // Each row gives what has_more says at an offset, the offsets that must be asked for, and the
    // ids found. In the first row 0 + 2 < 3 asks for a second page, and 2 + 2 < 3 is false and
    // ends it. In the second row has_more stays true, so it is the empty page at offset 3 that
    // ends the listing. The string "true" is not a boolean true and ends it after one page.
    const struct {
        std::string label;
        std::function<Json(std::size_t offset)> says;
        std::vector<std::string> offsets;
        std::vector<std::string> ids;
    } rows[] = {
        {"has_more", [&](std::size_t o) { return Json{{"has_more", o + 2 < space.size()}}; }, {"0", "2"}, space},
        {"has_more true to the end", [](std::size_t) { return Json{{"has_more", true}}; }, {"0", "2", "3"}, space},
        {"has_more of another type", [](std::size_t) { return Json{{"has_more", "true"}}; }, {"0"}, {"a", "b"}},
        {"has_more false", [](std::size_t) { return Json{{"has_more", false}}; }, {"0"}, {"a", "b"}},
    };
    std::vector<Json> sources;
    for (const auto& id : space) {
        sources.push_back({{"id", id}});
    }
    for (const auto& row : rows) {
        FakeServer server;
        // The page is worked out from the offset of the request, with at most two elements however
        // many were asked for. The next offset must therefore grow by what was received: a step of
        // 200 would miss "c".
        server.on_each("GET", "/sources", [&](const test::RecordedRequest& request) {
            return test::offset_page(request, sources, 2, "sources",
                                     row.says(std::stoul(request.query_value("offset").value_or("0"))));
        });
        const auto result = run_against(
            server, {"--json", "library", "move", "--all-in-space-id", "S", "--to-space-id", "T", "--dry-run"});
        EXPECT_EQ(result.code, 0) << row.label << ": " << result.err;
        EXPECT_EQ(Json::parse(result.out)["would_move"], Json(row.ids)) << row.label;
        std::vector<std::string> offsets;
        for (const auto& request : server.requests_to("GET", "/sources")) {
            offsets.push_back(request.query_value("offset").value_or(""));
        }
        // The ids alone would not show a needless request at the end, so the offsets are compared
        // as well.
        EXPECT_EQ(offsets, row.offsets) << row.label;
    }
}

// Listings a broken server never ends: each ends within a fixed number of pages, with the ids that
// were there (each once) or, past the bound on what the listing holds, with an error naming it.
TEST(LibraryMoveTest, ListingsThatNeverEndAreEnded) {
    // With this total, no count of elements seen can reach it, so a row that uses it must be ended
    // by another rule.
    constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
    // Pads the number with zeros to the given width, so numbered("id-", 42, 7) is "id-0000042".
    // The width is compared first because the sizes are unsigned, and a difference below zero
    // would wrap to a huge length.
    const auto numbered = [](std::string_view prefix, std::int64_t number, std::size_t width) {
        std::string digits = std::to_string(number);
        return std::string(prefix) + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
    };
    // `count` elements from the offset on, `make(n)` the JSON text of the element at place n of the
    // listing; written out as text, as pages this long would take long to build as values.
    const auto page_of = [](std::int64_t from, std::int64_t count, std::int64_t total,
                            const std::function<std::string(std::int64_t)>& make) {
        std::string body = R"({"sources":[)";
        for (std::int64_t n = from; n < from + count; ++n) {
            body += (n == from ? "" : ",") + make(n);
        }
        body += R"(],"total":)" + std::to_string(total) + "}";
        return FakeReply::text(200, std::move(body), "application/json");
    };
    // The id is put into the JSON text without escaping, so it must hold no quote, backslash or
    // control character.
    const auto id_of = [](const std::string& id) { return R"({"id":")" + id + R"("})"; };
    struct Row {
        std::string label;
        std::vector<std::string> extra;  // more arguments
        std::function<FakeReply(std::int64_t offset)> page;
        // The exact number of page requests. It shows both that a listing ends and that it does
        // not give up too soon: one page without a new id is allowed, and the second in a row ends
        // it.
        std::size_t requests;
        int code;
        std::vector<std::string> ids;  // the ids the dry run names (exit 0)
        std::string err;               // the error line (exit 1)
    };
    // Built as id-0000000 to id-0049999 in listing order, since the ids are compared in order.
    std::vector<std::string> fifty_thousand;
    for (std::int64_t n = 0; n < 50'000; ++n) {
        fifty_thousand.push_back(numbered("id-", n, 7));
    }
    const std::string past_bound =
        "error: the listing of Space S went past its bound of 64 MiB of artifact ids; nothing was moved. Move its "
        "artifacts in smaller selections, naming their IDs: tolv library move ID... --space-id S --to-space-id T\n";
    const std::vector<Row> rows = {
        {"the same page for ever", {},
         [&](std::int64_t) { return page_of(0, 3, kNoEnd, [&](std::int64_t n) { return id_of(numbered("a", n, 1)); }); },
         3, 0, {"a0", "a1", "a2"}, ""},
        {"two pages, then the first again", {},
         [&](std::int64_t offset) {
             // Offsets 0 and 200 give b000 to b399. Offsets 400 and 600 wrap round to the same two
             // pages, and after those two without news the listing ends, at 4 requests.
             return page_of(offset % 400, 200, kNoEnd, [&](std::int64_t n) { return id_of(numbered("b", n, 3)); });
         },
         4, 0, [&] {
             std::vector<std::string> ids;
             for (std::int64_t n = 0; n < 400; ++n) {
                 ids.push_back(numbered("b", n, 3));
             }
             return ids;
         }(), ""},
        {"the same ids written with blanks around them", {},
         [&](std::int64_t offset) {
             // The offset sets the number of blanks: none on the first page, then two before each
             // id on the second. The ids differ as text but are equal once trimmed, so the later
             // pages bring nothing new.
             return page_of(0, 2, kNoEnd, [&](std::int64_t n) {
                 return id_of(std::string(static_cast<std::size_t>(offset), ' ') + numbered("c", n, 1));
             });
         },
         3, 0, {"c0", "c1"}, ""},
        {"elements without a usable id for ever", {},
         [&](std::int64_t) { return page_of(0, 200, kNoEnd, [](std::int64_t n) { return std::string(n % 2 == 0 ? R"({"id":7})" : R"({"id":""})"); }); },
         2, 0, {}, ""},
        {"a page of excluded ids is news", {"--exclude", "x0", "--exclude", "x1"},
         [&](std::int64_t offset) {
             // The first page holds nothing but excluded ids. The total of 4 is not reached by its
             // two elements, so the listing must go on to d0 and d1.
             return offset == 0 ? page_of(0, 2, 4, [&](std::int64_t n) { return id_of(numbered("x", n, 1)); })
                                : page_of(0, 2, 4, [&](std::int64_t n) { return id_of(numbered("d", n, 1)); });
         },
         2, 0, {"d0", "d1"}, ""},
        {"pages of 20,000 ids, 50,000 in all", {},
         [&](std::int64_t offset) {
             // The pages hold 20,000, 20,000 and the last 10,000, far more than the 200 asked for.
             // The listing must take them whole and step its offset by what came.
             return page_of(offset, std::min<std::int64_t>(20'000, 50'000 - offset), 50'000,
                            [&](std::int64_t n) { return id_of(numbered("id-", n, 7)); });
         },
         3, 0, fifty_thousand, ""},
        // 64 MiB at 184 bytes an id (120 and the share of its place): the 364,723rd id, on the 19th page.
        {"pages of 20,000 new ids for ever", {},
         [&](std::int64_t offset) {
             // The letter and 119 digits make an id of 120 characters. Eighteen pages hold 360,000
             // ids, 66,240,000 bytes at 184 each, which is still under the 67,108,864 of the
             // bound.
             return page_of(offset, 20'000, kNoEnd, [&](std::int64_t n) { return id_of(numbered("f", n, 119)); });
         },
         19, 1, {}, past_bound},
        // 64 MiB at 1,064 bytes an id: the 63,073rd id, on the 316th page.
        {"full pages of new long ids for ever, total 2^63-1", {},
         [&](std::int64_t offset) {
             // The letter and 999 digits make 1,000 characters. After 315 pages there are 63,000
             // ids, 67,032,000 bytes at 1,064 each, so the bound is passed on the page after.
             return page_of(offset, 200, kNoEnd, [&](std::int64_t n) { return id_of(numbered("e", n, 1000 - 1)); });
         },
         316, 1, {}, past_bound},
    };
    for (const Row& row : rows) {
        FakeServer server;
        server.on_each("GET", "/sources", [&](const test::RecordedRequest& request) {
            return row.page(std::stoll(request.query_value("offset").value_or("0")));
        });
        std::vector<std::string> args = {"--json", "library", "move", "--all-in-space-id", "S", "--to-space-id", "T",
                                         "--dry-run"};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        const auto result = run_against(server, args);
        EXPECT_EQ(server.requests().size(), row.requests) << row.label;
        EXPECT_EQ(result.code, row.code) << row.label;
        if (row.code == 0) {
            EXPECT_EQ(result.err, "") << row.label;
            const Json report = Json::parse(result.out);
            EXPECT_EQ(report["would_move"], Json(row.ids)) << row.label;
            EXPECT_EQ(report["count"], row.ids.size()) << row.label;
        } else {
            // Past the bound no partial list is printed, and the error is a plain line on the
            // error stream even with --json.
            EXPECT_EQ(result.out, "") << row.label;
            EXPECT_EQ(result.err, row.err) << row.label;
        }
    }
}

// Another client adds artifacts at the front of the Space's list between two page requests: the ids
// already held move back onto the next offsets, so a page may name nothing new. The listing goes on,
// and every artifact the Space held when it began is moved, once.
TEST(LibraryMoveTest, ArtifactsAddedWhileTheListingPagesDoNotEndIt) {
    struct Row {
        std::string label;
        // The key is the number of the page request and not an offset, so {{1, 200}} adds 200
        // artifacts just before the second request is answered.
        std::map<std::size_t, int> added;  // before the page request of that number (0 the first), how many
        std::size_t pages;
    };
    // In each row a page may bring nothing new, but no two such pages follow each other. The last
    // row has two of them, the second and the fourth, with a page of new ids between them.
    const std::vector<Row> rows = {
        // Offsets 0 (o0-o199), 200 (o0-o199 again), 400 (o200-o399), 600 (o400-o449), total 650.
        {"a page's worth before the second page", {{1, 200}}, 4},
        // Offsets 0, 200 (o100-o299), 400 (o300-o449), total 550.
        {"half a page before the second page", {{1, 100}}, 3},
        // Offsets 0, 200 (repeats), 400 (o200-o399), 600 (o200-o399 again), 800 (o400-o449), total 850.
        {"a page's worth before the second and the fourth page", {{1, 200}, {3, 200}}, 5},
    };
    for (const Row& row : rows) {
        std::vector<std::string> space;
        std::vector<std::string> original;
        for (int n = 0; n < 450; ++n) {
            original.push_back("o" + std::to_string(n));
        }
        // A copy, because the server's list grows during the run while the original ids are what
        // the moves are compared with.
        space = original;
        std::size_t page_number = 0;
        int added = 0;
        FakeServer server;
        server.on_each("GET", "/sources", [&](const test::RecordedRequest& request) {
            // The counter goes up once for each request, whether or not artifacts are added, and
            // the lookup uses the value from before the step.
            if (const auto more = row.added.find(page_number++); more != row.added.end()) {
                for (int n = 0; n < more->second; ++n) {
                    // Adding at the front moves every id already there one place on. The new ones
                    // land at places below the offsets still to be read, so the listing does not
                    // meet them and they are not moved.
                    space.insert(space.begin(), "n" + std::to_string(added++));
                }
            }
            const auto offset = static_cast<std::size_t>(std::stoll(request.query_value("offset").value_or("0")));
            Json page = Json::array();
            // An offset at or past the end gives an empty page; otherwise a page holds up to 200
            // ids.
            for (std::size_t at = offset; at < space.size() && at < offset + 200; ++at) {
                page.push_back({{"id", space[at]}});
            }
            // The total follows the growing list, from 450 to 650 in the first row, so the listing
            // has to take it from the latest page: stopping at 450 would lose the last ids.
            return FakeReply::json(200, {{"sources", page}, {"total", space.size()}});
        });
        // Just the original ids have a reply to a move, so a move of an added artifact would not
        // succeed and would show in the result.
        for (const std::string& id : original) {
            server.on("PATCH", "/sources/" + id, FakeReply::json(200, {{"moved", true}}));
        }
        const auto result =
            run_against(server, {"--json", "library", "move", "--all-in-space-id", "S", "--to-space-id", "T"});
        EXPECT_EQ(result.err, "") << row.label;
        EXPECT_EQ(result.code, 0) << row.label;
        const Json report = Json::parse(result.out);
        EXPECT_EQ(report["success"], true) << row.label;
        EXPECT_EQ(report["moved_count"], 450) << row.label;
        EXPECT_EQ(server.requests_to("GET", "/sources").size(), row.pages) << row.label;
        std::vector<std::string> moved;
        // The requests are kept in the order they came, so the comparison below checks that each
        // id was moved once and in its original order.
        for (const auto& request : server.requests()) {
            if (request.method == "PATCH") {
                moved.push_back(request.path.substr(std::string_view("/sources/").size()));
            }
        }
        EXPECT_EQ(moved, original) << row.label;
    }
}

TEST(LibraryMoveTest, SelectionRefusals) {
    FakeServer server;
    // There is no --force here either, so the conflict between the two ways to select is reported
    // ahead of the refusal.
    const auto conflict = run_against(server, {"library", "move", "a", "--all-in-space-id", "S", "--to-space-id", "T"});
    EXPECT_EQ(conflict.err, "Conflicting Selection: Pass artifact IDs or --all-in-space, not both.\n");
    EXPECT_EQ(conflict.code, 1);
    // The blank id is trimmed away, which leaves neither ids nor a Space to move from.
    const auto none = run_against(server, {"library", "move", " ", "--to-space-id", "T", "--json"});
    EXPECT_EQ(Json::parse(none.out).dump(),
              R"({"error":"invalid_input","message":"Provide artifact IDs or --all-in-space."})");
    EXPECT_EQ(none.code, 1);
    const auto refused = run_against(server, {"library", "move", "a", "b", "--to-space-id", "T"});
    EXPECT_EQ(refused.err, "error: refusing to move 2 artifact(s) without --force" + kNoPrompt);
    EXPECT_EQ(refused.code, 1);
    // One check at the end covers all three runs, as they share the server: none may have sent a
    // request.
    EXPECT_TRUE(server.requests().empty());
}

TEST(LibraryMoveTest, TargetByNameAndRepliesWithoutMoved) {
    FakeServer server;
    // The target is given by name, so the command asks for the Spaces first and uses the id t-1
    // from then on, in the body of the move and in the summary.
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "t-1"}, {"name", "Target"}}}}}));
    server.on("PATCH", "/sources/a", FakeReply::json(200, {{"ok", true}}));
    const auto result = run_against(server, {"library", "move", "a", "--to-space", "Target", "-f"});
    EXPECT_EQ(result.code, 0) << result.err;
    // The count is taken from replies that say "moved". This reply was a success without that key,
    // so the count is 0 while the exit code stays 0.
    EXPECT_EQ(result.out, "Moved artifacts: 0 to t-1\n");
    EXPECT_EQ(server.requests_to("PATCH", "/sources/a").at(0).body, R"({"action":"move","space_id":"t-1"})");
}

}  // namespace
}  // namespace tolv
