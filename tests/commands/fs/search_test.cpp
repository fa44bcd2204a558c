// `fs find`, `grep` and `recall` in process: the query pairs in order, the four output modes, and
// where the continuation cursor goes in each.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;
using test::run_against;

struct QueryCase {
    std::vector<std::string> args;
    HeaderPairs query;
};

// An empty object is the reply, so nothing is printed and only the request matters. The last
// argument labels a failure.
void expect_queries(const char* endpoint, const std::vector<QueryCase>& cases) {
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", endpoint, FakeReply::json(200, Json::object()));
        const auto result = run_against(server, c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(server.only_request().query, c.query) << c.args.back();
    }
}

TEST(FsSearchTest, QueryPairsInOrder) {
    // grep sends ignore_case in all three rows: true by default, false under --case-sensitive,
    // which also adds its own pair. The -F flag adds no pair, nor does --paths, which only shapes
    // the output. An empty unit type is sent as it is.
    expect_queries("/fs/grep", {
        {{"fs", "grep", "deadline", "--paths"},
         {{"path", "/memories"}, {"q", "deadline"}, {"limit", "50"}, {"ignore_case", "true"}}},
        {{"fs", "grep", "deadline", "--case-sensitive", "-E"},
         {{"path", "/memories"}, {"q", "deadline"}, {"limit", "50"}, {"ignore_case", "false"}, {"regex", "true"},
          {"case_sensitive", "true"}}},
        {{"fs", "grep", "a b", "/notes", "-i", "-F", "--cursor", "c1", "--unit-type", "", "-n", "3"},
         {{"path", "/notes"}, {"q", "a b"}, {"limit", "3"}, {"ignore_case", "true"}, {"unit_type", ""},
          {"cursor", "c1"}}},
    });
    // The options are typed in reverse here to show that the query keeps its own order, with the
    // cursor last.
    expect_queries("/fs/find", {
        {{"fs", "find"}, {{"path", "/memories"}, {"limit", "50"}}},
        {{"fs", "find", "/n", "--cursor", "c", "--mentions", "m", "--until", "u", "--since", "s", "--label", "",
          "--unit-type", "ut", "--type", "t"},
         {{"path", "/n"}, {"limit", "50"}, {"type", "t"}, {"unit_type", "ut"}, {"label", ""}, {"since", "s"},
          {"until", "u"}, {"mentions", "m"}, {"cursor", "c"}}},
    });
    // recall names its text query rather than q, puts it before the path, and sends k where the
    // other two send limit.
    expect_queries("/fs/recall", {
        {{"fs", "recall", "deadline"}, {{"query", "deadline"}, {"path", "/memories"}, {"k", "20"}}},
        {{"fs", "recall", "q", "-i", "/notes", "--unit-type", "u", "-k", "0"},
         {{"query", "q"}, {"path", "/notes"}, {"k", "0"}, {"unit_type", "u"}}},
    });
}

// Covers a repeated path, scores that are text or null, an excerpt of the wrong type beside a
// usable snippet, a missing and an empty path, and an item that is not an object.
const char* const kHits = R"({"hits":[
    {"path":"/m/a.md","score":0.91,"excerpt":"first\nsecond"},
    {"path":"/m/b.md","score":"high","snippet":"snip"},
    {"path":"/m/a.md","score":null,"excerpt":5,"snippet":"s2"},
    {"score":1},
    {"path":""},
    "bare"
  ],"next_cursor":"c9"})";

// Because err defaults to empty, a row that does not mention it still asserts that nothing reached
// stderr.
struct ModeCase {
    const char* what;
    std::vector<std::string> args;
    std::string reply;
    std::string out;
    std::string err = "";
};

void expect_modes(const char* endpoint, const std::vector<ModeCase>& cases) {
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", endpoint, FakeReply::text(200, c.reply, "application/json"));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
    }
}

TEST(FsHitsTest, FindAndRecallModes) {
    // In text mode only the first line of an excerpt is indented, a null score is omitted, and a
    // numeric excerpt gives way to the snippet. The two blank lines before the cursor are the hit
    // with an empty path and the bare string. The paths mode prints a path once and skips empty
    // ones. JSON lines keep all items, bare ones too, and drop the cursor without a hint. A paths
    // array wins over hits even when empty.
    expect_modes("/fs/find", {
        {"text", {"fs", "find"}, kHits,
         "/m/a.md  score=0.91\n  first\nsecond\n/m/b.md  score=high\n  snip\n/m/a.md\n  s2\n  score=1\n\n\n"
         "next cursor: c9\n"},
        {"paths", {"fs", "find", "--paths"}, kHits, "/m/a.md\n/m/b.md\n"},
        {"jsonl wins over paths", {"fs", "find", "--paths", "--jsonl"},
         R"({"hits":[{"path":"/a","score":0.5,"t":"x\u0085"},"bare",3],"next_cursor":"c"})",
         "{\"path\":\"/a\",\"score\":0.5,\"t\":\"x\\u0085\"}\n\"bare\"\n3\n"},
        {"an empty paths array wins over hits", {"fs", "find"}, R"({"paths":[],"hits":[{"path":"/a"}]})", ""},
        {"paths array", {"fs", "find"}, R"({"paths":[{"path":"/p"}],"nextCursor":"n"})", "/p\nnext cursor: n\n"},
        {"no items", {"fs", "find"}, R"({"hits":{}})", ""},
        {"blank reply", {"fs", "find", "--jsonl"}, "", ""},
    });
    // The --json flag outranks --jsonl, so the cursor stays visible inside the reply.
    expect_modes("/fs/recall", {
        {"json shows the reply", {"fs", "recall", "q", "--jsonl", "--json"}, R"({"hits":[],"next_cursor":"c"})",
         "{\n  \"hits\": [],\n  \"next_cursor\": \"c\"\n}\n"},
        {"paths hides the cursor", {"fs", "recall", "q", "--paths"}, kHits, "/m/a.md\n/m/b.md\n"},
    });
}

// Line numbers that are fractional, negative and textual, plus a missing match and a missing path.
const char* const kMatches = R"({"matches":[
    {"path":"/m/a.md","line":3,"match":"deadline friday"},
    {"path":"/m/a.md","line":3.5,"match":"x"},
    {"path":"/m/b.md","line":-2},
    {"line":"7","match":"m"}
  ],"next_cursor":"c2"})";

// Unlike find and recall, grep reports a cursor on stderr in the paths and jsonl modes, so stdout
// holds nothing but results while the user still learns that the scan was partial.
TEST(FsGrepTest, Modes) {
    const std::string hint = "Partial grep scan; continue with --cursor c2, or use --json to read next_cursor.\n";
    // A line that is not an integer is shown as 1, so 3.5 and "7" both become 1, while -2 is kept.
    // A missing path or match leaves its place between the colons empty. With --json there is no
    // hint, as the cursor is in the printed reply.
    expect_modes("/fs/grep", {
        {"text", {"fs", "grep", "deadline"}, kMatches,
         "/m/a.md:3:deadline friday\n/m/a.md:1:x\n/m/b.md:-2:\n:1:m\nnext cursor: c2\n"},
        {"paths", {"fs", "grep", "deadline", "--paths"}, kMatches, "/m/a.md\n/m/b.md\n", hint},
        {"jsonl", {"fs", "grep", "deadline", "--jsonl"}, R"({"matches":[{"path":"/a","line":1}],"next_cursor":"c2"})",
         "{\"path\":\"/a\",\"line\":1}\n", hint},
        {"no cursor, no hint", {"fs", "grep", "d", "--paths"}, R"({"matches":[{"path":"/a"}],"next_cursor":null})",
         "/a\n"},
        {"json", {"--json", "fs", "grep", "d", "--paths"}, R"({"matches":[],"next_cursor":"c2"})",
         "{\n  \"matches\": [],\n  \"next_cursor\": \"c2\"\n}\n"},
    });
}

// The one run of the built program for the family: the real HTTP stack, streams and exit code.
TEST(FsEndToEndTest, GrepPathsWithACursor) {
    FakeServer server;
    server.on("GET", "/fs/grep", FakeReply::text(200, kMatches, "application/json"));
    const auto result = test::run_against_process(server, {"fs", "grep", "deadline", "--paths"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "/m/a.md\n/m/b.md\n");
    EXPECT_EQ(result.err, "Partial grep scan; continue with --cursor c2, or use --json to read next_cursor.\n");
    // Compares the query still encoded, so the slash of /memories must arrive as %2F.
    EXPECT_EQ(server.only_request().raw_query, "path=%2Fmemories&q=deadline&limit=50&ignore_case=true");
}

// The unbalanced pattern is not rejected locally; it is sent, and the server's refusal becomes the
// error.
TEST(FsSearchTest, RefusedRequestIsTheCommandsError) {
    FakeServer server;
    server.on("GET", "/fs/grep", FakeReply::json(400, {{"detail", "bad regex"}}));
    const auto result = run_against(server, {"fs", "grep", "(", "-E"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /fs/grep returned 400: bad regex\n");
}

}  // namespace
}  // namespace tolv
