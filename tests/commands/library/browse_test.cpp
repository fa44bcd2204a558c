// `library list`, `show`, `read` and `search` in process against the fake server: the requests, the
// tables and blocks, and the JSON.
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
using test::HeaderPairs;
using test::run_against;

TEST(LibraryListTest, BareFamilyAndAliasListTwentyWithoutFilters) {
    // Both names of the family, without a subcommand, must do what `list` does, with its default
    // limit of 20 and offset 0.
    for (const char* family : {"library", "lib"}) {
        FakeServer server;
        server.on("GET", "/sources", FakeReply::json(200, {{"sources", Json::array()}}));
        const auto result = run_against(server, {family});
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "No artifacts in Library\n");
        EXPECT_EQ(server.only_request().query, (HeaderPairs{{"limit", "20"}, {"offset", "0"}})) << family;
    }
}

TEST(LibraryListTest, FiltersInTheServersOrder) {
    FakeServer server;
    // A reply without "sources" is read as an empty list, so the command still ends with 0.
    server.on("GET", "/sources", FakeReply::json(200, Json::object()));
    const auto result = run_against(server, {"library", "list", "-n", "2", "--type", "file", "--state", "indexed", "-l",
                                             "a", "-l", "b", "--space-id", "S"});
    EXPECT_EQ(result.code, 0) << result.err;
    // The order is fixed by the command and not by the command line: space_id comes before the
    // labels although -l was typed first. Each label is a parameter of its own, not joined by
    // commas as in an upload.
    EXPECT_EQ(server.only_request().query, (HeaderPairs{{"limit", "2"},
                                                        {"offset", "0"},
                                                        {"source_type", "file"},
                                                        {"lifecycle_state", "indexed"},
                                                        {"space_id", "S"},
                                                        {"labels", "a"},
                                                        {"labels", "b"}}));
}

TEST(LibraryListTest, TableCutsNamesAndShowsHowManyOfTheTotal) {
    FakeServer server;
    // The first name has 38 characters and is cut to 32, that is 29 and three dots. A count must
    // be a JSON integer: 3.0 shows as 0, while -2 is shown as it is. In the second row the line
    // break becomes a space, the missing type and state stay blank, and the missing memory count
    // is 0.
    server.on("GET", "/sources", FakeReply::json(200, Json::parse(R"({"sources": [
        {"id": "s1", "original_name": "A very long document name that goes on", "source_type": "file",
         "lifecycle_state": "indexed", "chunk_count": 3.0, "memory_count": -2},
        {"id": "s2", "original_name": "two\nlines", "chunk_count": 7}
    ], "total": 57})")));
    const auto result = run_against(server, {"library", "list"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "\n"
              "┌──────────────────────────────────────────────────────────────────┐\n"
              "│ ID  NAME                              TYPE  STATE    CHUNKS  MEM │\n"
              "╞══════════════════════════════════════════════════════════════════╡\n"
              "│ s1  A very long document name tha...  file  indexed  0       -2  │\n"
              "│ s2  two lines                                        7       0   │\n"
              "└──────────────────────────────────────────────────────────────────┘\n"
              "\n"
              "Showing 2 of 57\n"
              "\n");
}

TEST(LibraryListTest, NoShowingLineUnlessTheTotalIsLarger) {
    // One source is listed, so a total of 1 or 0 is not larger. 1.5e3 is larger but parses as a
    // floating-point number, and "9" is a string; neither counts as a total, and null does not
    // either.
    for (const char* total : {"1", "0", "1.5e3", "\"9\"", "null"}) {
        FakeServer server;
        server.on("GET", "/sources",
                  FakeReply::json(200, Json::parse(std::string(R"({"sources": [{"id": "s1"}], "total": )") + total +
                                                   "}")));
        const auto result = run_against(server, {"library"});
        EXPECT_EQ(result.out.find("Showing"), std::string::npos) << total << "\n" << result.out;
    }
    // An object in place of the list, a reply that is not an object, and an empty list all end in
    // the same line instead of an error.
    for (const char* reply : {R"({"sources": {}})", R"([])", R"({"sources": []})"}) {
        FakeServer server;
        server.on("GET", "/sources", FakeReply::json(200, Json::parse(reply)));
        const auto result = run_against(server, {"library"});
        EXPECT_EQ(result.out, "No artifacts in Library\n") << reply;
    }
}

TEST(LibraryListTest, JsonIsTheReply) {
    FakeServer server;
    server.on("GET", "/sources", FakeReply::json(200, {{"sources", Json::array()}, {"total", 0}}));
    const auto result = run_against(server, {"library", "--json"});
    // The JSON form prints the reply even when nothing is listed, so a script never meets the "No
    // artifacts" sentence.
    EXPECT_EQ(result.out, "{\n  \"sources\": [],\n  \"total\": 0\n}\n");
}

TEST(LibraryShowTest, DetailsWithUrlAndCutSummary) {
    FakeServer server;
    // The summary is 500 letters and one accented letter, 501 characters in all. That is one over
    // the limit, so it is cut to 500 and three dots. The version here is a number and its row
    // stays blank, while the two counts are read as numbers.
    Json source = {{"id", "src1"},          {"original_name", "Doc"}, {"source_type", "url"},
                   {"mime_type", "text/html"}, {"lifecycle_state", "indexed"}, {"version", 2},
                   {"chunk_count", 4},      {"memory_count", 1},      {"source_url", "https://e.x/a"},
                   {"summary", std::string(500, 'x') + "\xC3\xA9"}};
    // The slash in the id is percent-encoded, so that a/b stays one segment of the path and does
    // not name a deeper one.
    server.on("GET", "/sources/a%2Fb", FakeReply::json(200, source));
    const auto result = run_against(server, {"library", "show", "a/b", "--space-id", "S"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "\nDoc\n"
                          "  Artifact ID src1\n"
                          "  Type        url\n"
                          "  MIME        text/html\n"
                          "  State       indexed\n"
                          "  Version     \n"
                          "  Chunks      4\n"
                          "  Memories    1\n"
                          "  URL         https://e.x/a\n"
                          "\nSummary\n" +
                              std::string(500, 'x') + "...\n\n");
    EXPECT_EQ(server.only_request().query, (HeaderPairs{{"space_id", "S"}}));
}

TEST(LibraryShowTest, MissingNameAndEmptyUrlAndSummary) {
    FakeServer server;
    server.on("GET", "/sources/X",
              FakeReply::json(200, {{"source_url", ""}, {"summary", std::string(499, 'y') + "\xC3\xA9"}}));
    const auto result = run_against(server, {"library", "show", "X"});
    // Without a name in the reply the heading is the id that was typed. An empty source_url drops
    // the URL row, whereas the other missing values keep theirs, blank or 0.
    EXPECT_EQ(result.out, "\nX\n  Artifact ID \n  Type        \n  MIME        \n  State       \n  Version     \n"
                          "  Chunks      0\n  Memories    0\n\nSummary\n" +
                              std::string(499, 'y') + "\xC3\xA9\n\n");
    EXPECT_TRUE(server.only_request().query.empty());
}

TEST(LibraryReadTest, PageWithTheWayToTheNext) {
    FakeServer server;
    // The lengths are taken from the reply and not from the text, which has just four characters.
    // What remains is 10000 - (0 + 4000) = 6000, and the next offset is 0 + 4000.
    server.on("GET", "/sources/X/content",
              FakeReply::json(200, {{"content", "Body"},
                                    {"total_length", 10000},
                                    {"returned_length", 4000},
                                    {"offset", 0},
                                    {"has_more", true},
                                    {"original_name", "Doc"}}));
    const auto result = run_against(server, {"library", "read", "X"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "\nDoc\n  Artifact ID X\n  Bytes 0..4000 of 10000\n\nBody\n"
                          "\n... 6000 more characters. Use --offset 4000 to continue.\n");
    // Without options a read starts at 0 and asks for 8000.
    EXPECT_EQ(server.only_request().query, (HeaderPairs{{"offset", "0"}, {"limit", "8000"}}));
}

TEST(LibraryReadTest, LengthsCountedInCharactersWhenMissing) {
    FakeServer server;
    // The text has five characters in six bytes. The literal is split after \xA9 because c and d
    // are hex digits and would otherwise be read as part of the escape.
    server.on("GET", "/sources/X/content", FakeReply::json(200, {{"content", "ab\xC3\xA9" "cd"}, {"has_more", "yes"}}));
    const auto result = run_against(server, {"library", "read", "X", "--offset", "7", "--space-id", ""});
    // With no lengths in the reply both are counted from the text: the range is 7 to 7 + 5 = 12
    // and the total is 5. The has_more here is a string and not true, so no line about continuing
    // follows.
    EXPECT_EQ(result.out, "\nX\n  Artifact ID X\n  Bytes 7..12 of 5\n\nab\xC3\xA9" "cd\n");
    // An empty --space-id is sent as an empty parameter; leaving the option out sends none.
    EXPECT_EQ(server.only_request().query, (HeaderPairs{{"offset", "7"}, {"limit", "8000"}, {"space_id", ""}}));
}

TEST(LibraryReadTest, JsonIsTheSevenKeyObject) {
    FakeServer server;
    server.on("GET", "/sources/X/content", FakeReply::json(200, {{"content", "abc"}, {"extra", 1}}));
    const auto result = run_against(server, {"library", "read", "X", "--json"});
    // The object is built by the command and is not the raw reply: the "extra" key is dropped, and
    // missing values are filled in, with both lengths counted from the three characters of "abc".
    EXPECT_EQ(result.out, R"({
  "source_id": "X",
  "original_name": "",
  "offset": 0,
  "returned_length": 3,
  "total_length": 3,
  "has_more": false,
  "content": "abc"
}
)");
}

TEST(LibrarySearchTest, QueryGoesAsQAndHitsAsATable) {
    FakeServer server;
    // The score is an integer in one hit and missing in the other; both are shown with two
    // decimals, as 1.00 and 0.00. The line break in the snippet becomes a space so that the hit
    // keeps to one row.
    server.on("GET", "/sources/search",
              FakeReply::json(200, Json::parse(R"({"results": [
        {"source_id": "s1", "title": "Doc", "source_type": "file", "score": 1, "snippet": "line\none"},
        {"source_id": "s2", "title": "Other"}
    ]})")));
    const auto result = run_against(server, {"library", "search", "q one", "-l", "x", "--space-id", "S"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(server.only_request().query,
              (HeaderPairs{{"q", "q one"}, {"limit", "20"}, {"space_id", "S"}, {"labels", "x"}}));
    EXPECT_EQ(result.out,
              "Found 2 matches for q one\n"
              "\n"
              "┌──────────────────────────────────┐\n"
              "│ ID  TITLE  TYPE  SCORE  SNIPPET  │\n"
              "╞══════════════════════════════════╡\n"
              "│ s1  Doc    file  1.00   line one │\n"
              "│ s2  Other        0.00            │\n"
              "└──────────────────────────────────┘\n"
              "\n");
}

TEST(LibrarySearchTest, NoResults) {
    FakeServer server;
    server.on("GET", "/sources/search", FakeReply::json(200, {{"results", Json::array()}}));
    const auto result = run_against(server, {"library", "search", "q one"});
    EXPECT_EQ(result.out, "No Library artifacts matched 'q one'\n");
    // A search that finds nothing is not a failure and ends with 0.
    EXPECT_EQ(result.code, 0);
}

TEST(LibraryBrowseTest, SearchAsAProcess) {
    FakeServer server;
    server.on("GET", "/sources/search", FakeReply::json(200, {{"results", Json::array()}}));
    // `sources` is one more name for the family. This runs the program as a process of its own, so
    // it also covers the way from real arguments to real output, which the in-process tests do
    // not.
    const auto result = test::run_against_process(server, {"sources", "search", "q one", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"results\": []\n}\n");
    EXPECT_EQ(server.only_request().query, (HeaderPairs{{"q", "q one"}, {"limit", "20"}}));
}

TEST(LibraryBrowseTest, ServerErrorsEndTheCommand) {
    FakeServer server;
    server.on("GET", "/sources/X", FakeReply::json(404, {{"detail", "missing"}}));
    const auto result = run_against(server, {"library", "show", "X"});
    // A refused request leaves standard output empty; the error line names the path and the
    // status, with the server's detail after them.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /sources/X returned 404: missing\n");
    EXPECT_EQ(result.code, 1);
}

}  // namespace
}  // namespace tolv
