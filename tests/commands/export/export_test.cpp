// `export` in process against the fake memory server: the path the server is sent, the body's keys in
// order, and the lines printed from the reply.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/included_parts.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

using test::kAllIncluded;

// Pins the working directory and home that paths are resolved against, so results do not depend on
// the machine. With the default empty reply, the printed path is the one that was sent.
RunResult run_export(FakeServer& server, const std::vector<std::string>& args, const Json& reply = Json::object()) {
    server.on("POST", "/data/export", FakeReply::json(200, reply));
    test::RunOptions options;
    options.env["TOLV_CLI_ORIGINAL_CWD"] = "/work/here";
    options.env["HOME"] = "/home/u";
    return test::run_against(server, args, options);
}

TEST(ExportTest, ALocalServerIsSentTheAbsolutePath) {
    struct Case {
        std::string path;
        std::string sent;
    };
    // Relative paths are joined to the original working directory without being tidied, so
    // `../b.zip` keeps its "..". A leading `~` becomes the home directory, and an absolute path
    // stays as it is.
    const std::vector<Case> cases = {
        {"out", "/work/here/out"},
        {"../b.zip", "/work/here/../b.zip"},
        {"~/b.zip", "/home/u/b.zip"},
        {"/srv/b.zip", "/srv/b.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FakeServer server;
        const RunResult run = run_export(server, {"export", c.path});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "Exported: " + c.sent + "\n");
        // The body is compared as text, which pins the key order. Without flags it asks for
        // compression, no overwriting and all content included.
        EXPECT_EQ(server.only_request().body,
                  R"({"export_path":")" + c.sent + R"(","compress":true,"overwrite":false,)" + kAllIncluded + "}");
    }
}

TEST(ExportTest, ARemoteServerIsSentThePathAsTyped) {
    FakeServer server;
    server.on("POST", "/data/export", FakeReply::json(200, Json::object()));
    // Built by hand because the server address must be a remote one; the transport still leads the
    // request to the fake server. The local working directory is set to show that it has no effect
    // on the path here.
    test::LineOptions options;
    options.env["TOLV_API_URL"] = "https://memory.example.com";
    options.env["TOLV_CLI_ORIGINAL_CWD"] = "/work/here";
    options.transport = server.transport();
    const RunResult run = test::run_line({"export", "~/out"}, options);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Exported: ~/out\n");
    EXPECT_EQ(server.only_request().json()["export_path"], "~/out");
}

TEST(ExportTest, FlagsChangeOnlyTheirKeys) {
    FakeServer server;
    const RunResult run = run_export(server, {"export", "/b", "--no-zip", "--overwrite", "--no-wm-archive"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The expected body is the all-included text with one value turned to false. If the key were
    // not in it, `find` would give npos and `replace` would throw, so the test cannot quietly
    // compare an unedited text.
    std::string included = kAllIncluded;
    const std::string archive = R"("include_working_memory_archive":true)";
    included.replace(included.find(archive), archive.size(), R"("include_working_memory_archive":false)");
    EXPECT_EQ(server.only_request().body, R"({"export_path":"/b","compress":false,"overwrite":true,)" + included + "}");

    FakeServer every;
    run_export(every, {"export", "/b", "--no-memories", "--no-threads", "--no-messages", "--no-entities", "--no-labels",
                       "--no-sources", "--no-communities", "--no-skills", "--no-edges", "--no-working-memory",
                       "--no-wm-archive", "--no-feed-events", "--no-source-files"});
    const Json body = every.only_request().json();
    // 16 is the path, "compress" and "overwrite" plus 13 include keys. The size must hold before
    // the loop, which steps over the first three keys and relies on their coming first.
    ASSERT_EQ(body.size(), 16u);
    for (auto it = std::next(body.begin(), 3); it != body.end(); ++it) {
        EXPECT_EQ(*it, false) << it.key();
    }
}

TEST(ExportTest, TheReplyGivesThePathAndTheCounts) {
    struct Case {
        Json reply;
        std::string out;
    };
    // An empty string is still a path and is printed; a number, or no path at all, falls back to
    // the one sent. Counts are printed only from a non-empty object at the top level: the empty
    // object, the array and the counts nested under "result" add nothing. A null or array reply is
    // treated like an empty object.
    const std::vector<Case> cases = {
        {{{"export_path", ""}}, "Exported: \n"},
        {{{"export_path", "/srv/backup-1.zip"}, {"counts", {{"memories", 2}, {"threads", 1}}}},
         "Exported: /srv/backup-1.zip\n{\n  \"memories\": 2,\n  \"threads\": 1\n}\n"},
        {{{"export_path", 7}, {"counts", Json::object()}}, "Exported: /b\n"},
        {{{"counts", Json::array({1})}, {"result", {{"counts", {{"memories", 2}}}}}}, "Exported: /b\n"},
        {Json::object(), "Exported: /b\n"},
        {nullptr, "Exported: /b\n"},
        {Json::array({1}), "Exported: /b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        FakeServer server;
        const RunResult run = run_export(server, {"export", "/b"}, c.reply);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

TEST(ExportTest, JsonPrintsTheReplyWhole) {
    FakeServer server;
    // "extra" is a key the text output would not show; JSON mode must pass it through.
    const Json reply = {{"export_path", "/b"}, {"counts", {{"memories", 2}}}, {"extra", {1, 2}}};
    const RunResult run = run_export(server, {"--json", "export", "/b"}, reply);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out), reply);
}

TEST(ExportTest, ARefusedExportIsTheCommandsError) {
    FakeServer server;
    // The server's "detail" text has to reach the user on stderr, with code 1 and nothing on
    // stdout that could look like a finished export.
    server.on("POST", "/data/export", FakeReply::json(409, {{"detail", "path exists"}}));
    const RunResult run = test::run_against(server, {"export", "/b"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("path exists"), std::string::npos) << run.err;
}

TEST(ExportFamilyEndToEnd, ExportsToTheServer) {
    FakeServer server;
    server.on("POST", "/data/export",
              FakeReply::json(200, {{"export_path", "/srv/out.zip"}, {"counts", {{"memories", 1}}}}));
    // Uses the process runner, where the other tests in this group run the command in process. The
    // path differs from none typed, so the counts are what prove the reply was read.
    const auto run = test::run_against_process(server, {"export", "/srv/out.zip", "--overwrite"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Exported: /srv/out.zip\n{\n  \"memories\": 1\n}\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(server.only_request().json()["overwrite"], true);
}

}  // namespace
}  // namespace tolv
