// `memories show` in process: the path it asks for, the text block and the JSON object, defaults and
// refusals included.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::HeaderPairs;

using test::run_against;

const Json kMemory = Json::parse(R"({
  "id": "m-1", "title": "Weekly plan", "content": "Line one\nLine two\u001b[31m", "importance": 0.75,
  "source": "cli", "unit_type": "Fact", "created_at": "2024-05-01T12:30:00Z", "space_id": "s-home",
  "label_ids": ["label_work", 7, "label_home"], "metadata": {"created_at": "1999-01-01"}
})");

// "label_work" and "label_home" lose their prefix and the number 7 is skipped. The type line
// appears because "Fact" differs in case from the default "fact", which the next test shows to be
// left out.
TEST(MemoriesShowTest, TextBlockWithEveryLine) {
    FakeServer server;
    server.on("GET", "/memories/m-1", FakeReply::json(200, kMemory));
    const auto result = run_against(server, {"memories", "show", "m-1"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The escape character is replaced by U+FFFD, so "[31m" stays as harmless text and cannot
    // colour the terminal, while the line break in the content is kept. The importance 0.75 is
    // rounded to 0.8, and the date is cut to its day.
    EXPECT_EQ(result.out,
              "\n"
              "Weekly plan\n"
              "ID: m-1\n"
              "Importance: 0.8  Source: cli\n"
              "Type: Fact\n"
              "Labels: work, home\n"
              "Date: 2024-05-01\n"
              "\n"
              "Line one\n"
              "Line two\uFFFD[31m\n"
              "\n");
    EXPECT_EQ(server.only_request().target, "/memories/m-1");
}

TEST(MemoriesShowTest, TextDefaults) {
    struct Case {
        const char* what;
        FakeReply reply;
        std::string expected;
    };
    // A field that is present but empty is not treated like a missing one. An empty "labels" list
    // hides the label ids, and an empty "created_at" gives "-" although the metadata has a date.
    // An empty title, however, does become "Untitled". The id comes from the reply when it has
    // one, as with m-9, and otherwise from the command line.
    const std::vector<Case> cases = {
        {"blank body", FakeReply::empty(200), "\nUntitled\nID: m-1\nImportance: 0.0  Source: \nDate: -\n\n\n\n"},
        {"empty title, fact, empty labels, date from metadata",
         FakeReply::json(200, {{"id", "m-9"},
                               {"title", ""},
                               {"unit_type", "fact"},
                               {"labels", Json::array()},
                               {"label_ids", {"label_x"}},
                               {"metadata", {{"created_at", "2023-12-24T00:00:00Z"}, {"unit_type", "plan"}}},
                               {"content", "Body"}}),
         "\nUntitled\nID: m-9\nImportance: 0.0  Source: \nDate: 2023-12-24\n\nBody\n\n"},
        {"type from metadata, labels array wins, empty created_at",
         FakeReply::json(200, {{"metadata", {{"unit_type", "plan"}, {"created_at", "2023-12-24"}}},
                               {"labels", {"a", 1, "b"}},
                               {"created_at", ""}}),
         "\nUntitled\nID: m-1\nImportance: 0.0  Source: \nType: plan\nLabels: a, b\nDate: -\n\n\n\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/memories/m-1", c.reply);
        const auto result = run_against(server, {"memories", "show", "m-1"});
        ASSERT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << c.what;
    }
}

TEST(MemoriesShowTest, JsonObjectWithDefaults) {
    struct Case {
        const char* what;
        FakeReply reply;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"whole memory", FakeReply::json(200, kMemory), R"({
  "id": "m-1",
  "title": "Weekly plan",
  "content": "Line one\nLine two\u001b[31m",
  "importance": 0.75,
  "unit_type": "Fact",
  "source": "cli",
  "created_at": "2024-05-01T12:30:00Z",
  "labels": [
    "work",
    "home"
  ],
  "label_ids": [
    "label_work",
    7,
    "label_home"
  ],
  "space_id": "s-home"
}
)"},
        {"blank body", FakeReply::empty(200), R"({
  "id": "m-1",
  "title": "",
  "content": "",
  "importance": 0.0,
  "unit_type": "fact",
  "source": "",
  "created_at": null,
  "labels": [],
  "label_ids": [],
  "space_id": "default"
}
)"},
        {"integer importance, metadata date, empty labels, odd label_ids",
         FakeReply::json(200, {{"id", 5},
                               {"importance", 1},
                               {"labels", Json::array()},
                               {"label_ids", "label_x"},
                               {"metadata", {{"created_at", "2023-12-24T00:00:00Z"}}}}),
         R"({
  "id": "m-1",
  "title": "",
  "content": "",
  "importance": 1.0,
  "unit_type": "fact",
  "source": "",
  "created_at": "2023-12-24T00:00:00Z",
  "labels": [],
  "label_ids": "label_x",
  "space_id": "default"
}
)"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/memories/m-1", c.reply);
        const auto result = run_against(server, {"--json", "memories", "show", "m-1"});
        ASSERT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.expected) << c.what;
    }
}

// No reply is set up for these paths, so the runs end with code 1; what counts is the target the
// server recorded.
TEST(MemoriesShowTest, TheIdIsOnePathSegmentAndTheSpaceAQueryPair) {
    struct Case {
        std::vector<std::string> args;  // after "memories show"
        std::string target;
    };
    // An unescaped slash would split the id into two segments, and a plain ".." could be resolved
    // to the parent path, so both are percent-encoded. The id keeps its outer blanks. A blank
    // becomes %20 in the path but a plus sign in the query, and an empty space id is still sent as
    // a pair.
    const std::vector<Case> cases = {
        {{"a/b"}, "/memories/a%2Fb"},
        {{".."}, "/memories/%2E%2E"},
        {{" m 1 ", "--space-id", ""}, "/memories/%20m%201%20?space_id="},
        {{"m-1", "--space-id", "s 1"}, "/memories/m-1?space_id=s+1"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        std::vector<std::string> args = {"--json", "memories", "show"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_against(server, args);
        EXPECT_EQ(server.only_request().target, c.target) << c.args.at(0);
        EXPECT_EQ(result.code, 1);
    }
}

// One reply serves both runs. A failure reported by the server goes to stderr as plain text even
// with --json, unlike the refused id in the next test.
TEST(MemoriesShowTest, AMissingMemoryIsTheServersStatusError) {
    FakeServer server;
    server.on("GET", "/memories/m-404", FakeReply::json(404, {{"detail", "Memory not found"}}));
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"memories", "show", "m-404"};
        if (json) {
            args.insert(args.begin(), "--json");
        }
        const auto result = run_against(server, args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: /memories/m-404 returned 404: Memory not found\n");
    }
}

// With --json this refusal is an object on stdout and stderr stays empty; in text mode it is the
// other way round. Both end with code 1.
TEST(MemoriesShowTest, ABlankIdIsRefusedBeforeAnyRequest) {
    FakeServer server;
    for (const std::string id : {"", " \t "}) {
        // The space name would need a request to look up its id, so passing it here shows that the
        // id is checked before that lookup.
        const auto text = run_against(server, {"memories", "show", id, "--space", "Research"});
        EXPECT_EQ(text.code, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "Invalid Input: No memory ID provided\n");
        const auto json = run_against(server, {"--json", "memories", "show", id});
        EXPECT_EQ(json.code, 1);
        EXPECT_EQ(json.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No memory ID provided\"\n}\n");
        EXPECT_EQ(json.err, "");
    }
    // Checked after the loop, so it covers both modes for the empty id and for the one made of
    // blanks and a tab.
    EXPECT_TRUE(server.requests().empty());
}

// A single memory gets half the sixty seconds that a search is allowed.
TEST(MemoriesShowTest, WaitsThirtySeconds) {
    auto transport = std::make_shared<test::RecordedTransport>();
    transport->reply(200, kMemory.dump());
    const auto result = test::run_line({"--json", "memories", "show", "m-1"},
                                       {.env = {{"TOLV_API_URL", "http://127.0.0.1:14242"}}, .transport = transport});
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_EQ(transport->requests().size(), 1u);
    EXPECT_EQ(transport->requests()[0].timeout_seconds, 30u);
    EXPECT_EQ(Json::parse(result.out)["id"], "m-1");
}

}  // namespace
}  // namespace tolv
