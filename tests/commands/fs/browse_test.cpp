// `fs capabilities`, `ls`, `cat` and `stat` in process: the query pairs sent and the renderings,
// absent and mistyped members included.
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

// The reply is kept as raw text rather than a Json value, so that a case can also send a blank
// body.
struct RenderCase {
    const char* what;
    std::vector<std::string> args;
    std::string reply;
    std::string out;
};

// Each case: the command line against one scripted reply of its endpoint, stdout exactly.
void expect_renderings(const std::string& endpoint, const std::vector<RenderCase>& cases) {
    for (const auto& c : cases) {
        // A new server for each case keeps the replies apart, since all cases of a group use the
        // same endpoint.
        FakeServer server;
        server.on("GET", endpoint, FakeReply::text(200, c.reply, "application/json"));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        // Stderr must stay empty even for mistyped or blank replies: they are rendered as far as
        // possible, without a warning.
        EXPECT_EQ(result.err, "") << c.what;
        EXPECT_EQ(result.out, c.out) << c.what;
    }
}

TEST(FsCapabilitiesTest, Renderings) {
    // A root shows its path, else its name with a slash in front, else just a slash. The version
    // is printed as JSON, hence the quotes around "2.1" and none around 2. In the verb lists the
    // number 1 is skipped, and the empty write list loses its line, whereas an empty roots array
    // keeps its heading. Features and limits are not shown.
    expect_renderings("/fs/capabilities", {
        {"everything", {"fs", "caps"},
         R"({"version":"2.1","roots":[{"path":"/memories"},{"name":"notes"},{}],
             "verbs":{"read":[1,"ls","cat"],"write":[],"deferred":["mv"]},"features":{"x":true},"limits":{}})",
         "version: \"2.1\"\nroots:\n  /memories\n  /notes\n  /\nread: ls, cat\ndeferred: mv\n"},
        {"numeric version, empty roots, verbs not an object", {"fs", "capabilities"},
         R"({"version":2,"roots":[],"verbs":["ls"]})", "version: 2\nroots:\n"},
        {"null version still shown", {"fs", "caps"}, R"({"version":null})", "version: null\n"},
        {"nothing known", {"fs", "caps"}, R"({"limits":{"max":1}})", ""},
        {"blank body", {"fs", "caps"}, "", ""},
    });
}

// The pairs are compared as an ordered list. An empty cursor given by the user is still sent,
// while one that was not given adds no pair; a limit of 0 goes out as 0.
TEST(FsLsTest, SendsPathLimitAndCursorInOrder) {
    const std::pair<std::vector<std::string>, HeaderPairs> cases[] = {
        {{"fs", "ls"}, {{"path", "/"}, {"limit", "200"}}},
        {{"fs", "ls", "/m", "-n", "0", "--cursor", ""}, {{"path", "/m"}, {"limit", "0"}, {"cursor", ""}}},
    };
    for (const auto& [args, query] : cases) {
        FakeServer server;
        server.on("GET", "/fs/ls", FakeReply::json(200, {{"entries", Json::array()}}));
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(server.only_request().query, query);
    }
}

TEST(FsLsTest, Renderings) {
    // Only the exact kinds dir and directory count as directories, so "Directory" is listed like a
    // file. The numeric hint, the entry with a name alone and the one with neither name nor path
    // exercise the fallbacks.
    const std::string entries = R"({"entries":[
        {"kind":"dir","name":"notes","path":"/memories/notes","hint":"3 files"},
        {"kind":"directory","path":"/memories/old","updated_at":"2024-01-01"},
        {"kind":"Directory","name":"Cap","path":"/memories/Cap"},
        {"name":"a.md"},
        {"kind":"file","path":"/memories/b.md","hint":7},
        {"kind":"file"}
      ],"next_cursor":"c2","nextCursor":"ignored"})";
    // The short form prefers the name and falls back to the path; the long form does the reverse,
    // then adds the hint or else updated_at. The blank line before the short form's cursor is the
    // entry without name and path, not a separator. A null next_cursor still counts as present and
    // hides nextCursor. An escape character in a name is replaced by U+FFFD, so it cannot drive
    // the terminal.
    expect_renderings("/fs/ls", {
        {"short", {"fs", "ls"}, entries, "notes/\n/memories/old/\nCap\na.md\n/memories/b.md\n\nnext cursor: c2\n"},
        {"long", {"fs", "ls", "-l"}, entries,
         "dir  /memories/notes 3 files\n"
         "dir  /memories/old 2024-01-01\n"
         "file /memories/Cap\n"
         "file a.md\n"
         "file /memories/b.md\n"
         "file\n"
         "next cursor: c2\n"},
        {"only nextCursor", {"fs", "ls"}, R"({"entries":[],"nextCursor":"n1"})", "next cursor: n1\n"},
        {"null next_cursor hides nextCursor", {"fs", "ls"}, R"({"next_cursor":null,"nextCursor":"n1"})", ""},
        {"empty cursor", {"fs", "ls"}, R"({"entries":"x","next_cursor":""})", ""},
        {"control characters neutralised", {"fs", "ls"}, "{\"entries\":[{\"name\":\"a\\u001b[2Jb\"}]}",
         "a\uFFFD[2Jb\n"},
    });
}

// The order sent is fixed and does not follow the command line: --raw is typed first but goes
// last. An empty fragment is left out, unlike an empty cursor in ls, and lines=0 is kept. The
// --frontmatter flag sends nothing, because it only affects what is printed.
TEST(FsCatTest, SendsItsPairsInOrder) {
    const std::pair<std::vector<std::string>, HeaderPairs> cases[] = {
        {{"fs", "cat", "/m/a.md", "--fragment", ""}, {{"path", "/m/a.md"}}},
        {{"fs", "cat", "/m/a.md", "--raw", "--fragment", "#x", "--lines", "0", "--line", "3", "--frontmatter"},
         {{"path", "/m/a.md"}, {"line", "3"}, {"lines", "0"}, {"fragment", "#x"}, {"raw", "true"}}},
    };
    for (const auto& [args, query] : cases) {
        FakeServer server;
        server.on("GET", "/fs/cat", FakeReply::json(200, {{"body", "x\n"}}));
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(server.only_request().query, query);
    }
}

TEST(FsCatTest, Renderings) {
    // Output ends in a newline, added only when the body lacks one. A body that is not a string
    // counts as empty, which leaves that single newline. Frontmatter is printed as indented JSON
    // with its keys in the reply's order, and only on request; a null one is skipped.
    expect_renderings("/fs/cat", {
        {"body without final newline", {"fs", "cat", "p"}, R"({"body":"one\ntwo"})", "one\ntwo\n"},
        {"body with final newline", {"fs", "cat", "p"}, R"({"body":"one\n"})", "one\n"},
        {"missing body", {"fs", "cat", "p"}, R"({"body":3})", "\n"},
        {"frontmatter not asked for", {"fs", "cat", "p"}, R"({"frontmatter":{"a":1},"body":"b"})", "b\n"},
        {"frontmatter first", {"fs", "cat", "p", "--frontmatter"},
         R"({"frontmatter":{"tags":["a","b"],"n":1},"body":"b\n"})",
         "{\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ],\n  \"n\": 1\n}\nb\n"},
        {"null frontmatter", {"fs", "cat", "p", "--frontmatter"}, R"({"frontmatter":null,"body":"b"})", "b\n"},
        {"blank body", {"fs", "cat", "p", "--frontmatter"}, "", "\n"},
    });
}

TEST(FsStatTest, Renderings) {
    // The known members come in a fixed order, whatever the order of the reply. Null values are
    // skipped but a size of 0 is shown, and unknown members such as extra are ignored. Frontmatter
    // strings appear bare while other values become compact JSON. The heading is missing when the
    // frontmatter is empty or not an object.
    expect_renderings("/fs/stat", {
        {"members in order", {"fs", "stat", "/m/a.md"},
         R"({"updated_at":"u","size_bytes":0,"created_at":null,"path":"/m/a.md","kind":"file","id":7,
             "ext":"md","extra":1,"frontmatter":{"tags":["a","b"],"title":"T","meta":{"k":null},"w":0.5}})",
         "path: /m/a.md\nkind: file\nid: 7\next: md\nsize_bytes: 0\nupdated_at: u\n"
         "frontmatter:\n  tags: [\"a\",\"b\"]\n  title: T\n  meta: {\"k\":null}\n  w: 0.5\n"},
        {"empty frontmatter", {"fs", "stat", "p"}, R"({"type":true,"frontmatter":{}})", "type: true\n"},
        {"frontmatter not an object", {"fs", "stat", "p"}, R"({"frontmatter":["a"]})", ""},
    });
}

TEST(FsBrowseTest, JsonPrintsTheReplyUnchanged) {
    const Json reply = {{"entries", {{{"name", "a"}}}}, {"next_cursor", nullptr}, {"other", "x\x1b"}};
    // The flags -l and --frontmatter are present to show that they have no effect once JSON is
    // asked for.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/fs/capabilities", {"--json", "fs", "caps"}},
        {"/fs/ls", {"fs", "ls", "-l", "--json"}},
        {"/fs/cat", {"fs", "cat", "p", "--frontmatter", "-j"}},
        {"/fs/stat", {"--json", "fs", "stat", "p"}},
    };
    for (const auto& [endpoint, args] : cases) {
        FakeServer server;
        server.on("GET", endpoint, FakeReply::json(200, reply));
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << endpoint << result.err;
        EXPECT_EQ(result.out,
                  "{\n  \"entries\": [\n    {\n      \"name\": \"a\"\n    }\n  ],\n  \"next_cursor\": null,\n"
                  "  \"other\": \"x\\u001b\"\n}\n")
            << endpoint;
    }
}

// The message is built from the endpoint, the status and the reply's detail. It goes to stderr
// with exit code 1, and stdout stays empty.
TEST(FsBrowseTest, RefusedRequestIsTheCommandsError) {
    FakeServer server;
    server.on("GET", "/fs/stat", FakeReply::json(404, {{"detail", "no such path"}}));
    const auto result = run_against(server, {"fs", "stat", "/nope"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: /fs/stat returned 404: no such path\n");
}

}  // namespace
}  // namespace tolv
