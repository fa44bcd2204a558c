// `models download` and `models reindex` in process against the fake memory server: what each sends,
// the progress and result lines, and how a reply reporting failure ends the command.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/models/maintenance.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

const char* const kStatus = "/models/bge-m3/status";
const char* const kInstall = "/models/bge-m3/install";
const char* const kReindex = "/search-index/reindex";

// Printed once the status is known and before the install is answered, so these lines stay on
// standard output even when the install then fails.
const std::string kDownloading =
    "\nDownloading embedding model...\n  This may take several minutes depending on your connection.\n\n";
// Like the download text, this comes before the outcome and is expected in front of both success
// and failure.
const std::string kRebuilding = "\nRebuilding search index...\n  This reindexes all memories, threads, and entities.\n\n";

// Gives one "METHOD target" entry per request in order of arrival, so a single comparison checks
// the number, the order and the kind of requests.
std::vector<std::string> methods_and_targets(const FakeServer& server) {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) {
        seen.push_back(request.method + " " + request.target);
    }
    return seen;
}

// With "exists" true and no --force, the command stops after the status request: no install is
// sent and no progress text appears.
TEST(ModelsDownloadTest, AnInstalledModelIsNotRequestedAgain) {
    const Json status = {{"exists", true}, {"model_name", "bge-m3"}};
    {
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(200, status));
        const RunResult run = test::run_against(server, {"models", "download"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out,
                  "\nok Embedding model already installed\n  Model: bge-m3\n  Use --force to reinstall\n\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(methods_and_targets(server), std::vector<std::string>{"GET /models/bge-m3/status"});
    }
    {
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(200, status));
        const RunResult run = test::run_against(server, {"--json", "models", "download"});
        EXPECT_EQ(run.code, 0) << run.err;
        // In JSON form the status reply is nested whole under "model", next to a status word that
        // tells this case apart from an install.
        EXPECT_EQ(Json::parse(run.out).dump(),
                  R"({"status":"already_installed","model":{"exists":true,"model_name":"bge-m3"}})");
        EXPECT_EQ(server.requests().size(), 1u);
    }
    {
        // No model name: its line is left out.
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(200, {{"exists", true}, {"model_name", ""}}));
        const RunResult run = test::run_against(server, {"models", "download"});
        EXPECT_EQ(run.out, "\nok Embedding model already installed\n  Use --force to reinstall\n\n");
    }
}

// The status is requested even with --force, but its content then has no say: an array is as good
// as a proper reply. The force_reinstall value follows the flag alone, so a missing model is
// installed with false.
TEST(ModelsDownloadTest, InstallsWhenForcedOrMissing) {
    struct Case {
        std::vector<std::string> args;
        Json status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {{"models", "download", "--force"}, {{"exists", true}, {"model_name", "bge-m3"}}, R"({"force_reinstall":true})"},
        {{"models", "download", "-f"}, Json::array(), R"({"force_reinstall":true})"},
        {{"models", "download"}, {{"exists", false}}, R"({"force_reinstall":false})"},
        // Not an object, no "exists", or an "exists" that is not a boolean: not installed.
        {{"models", "download"}, "installed", R"({"force_reinstall":false})"},
        {{"models", "download"}, {{"model_name", "bge-m3"}}, R"({"force_reinstall":false})"},
        {{"models", "download"}, {{"exists", "true"}}, R"({"force_reinstall":false})"},
    };
    for (const auto& c : cases) {
        // Names the failing row by its status reply and last argument, since the rows share the
        // same checks.
        SCOPED_TRACE(c.status.dump() + " " + c.args.back());
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(200, c.status));
        server.on("POST", kInstall, FakeReply::json(200, {{"success", true}, {"model_name", "bge-m3"}}));
        const RunResult run = test::run_against(server, c.args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, kDownloading + "ok Embedding model installed successfully\n  Model: bge-m3\n");
        EXPECT_EQ(run.err, "");
        // ASSERT is needed because the next check reads the second request, which would be out of
        // range if the install had not been sent.
        ASSERT_EQ(methods_and_targets(server),
                  (std::vector<std::string>{"GET /models/bge-m3/status", "POST /models/bge-m3/install"}));
        EXPECT_EQ(server.requests()[1].body, c.body);
    }
}

// A boolean "success" decides first, so success false fails even with installed true; "installed"
// decides when "success" is missing. For the reason, an "error" key that is present wins over
// "message": null gives Unknown error although the message says disk full, and an empty string is
// shown as it is. The message is used only when there is no "error" key.
TEST(ModelsDownloadTest, TheInstallReplyDecidesTheOutcome) {
    struct Case {
        Json reply;
        std::string result;  // the line after the progress lines, or the error
        int code;
    };
    const std::vector<Case> cases = {
        {{{"success", false}, {"installed", true}}, "error: Installation Failed: Unknown error\n", 1},
        {{{"installed", true}}, "ok Embedding model installed successfully\n", 0},
        {{{"success", "true"}, {"installed", false}}, "error: Installation Failed: Unknown error\n", 1},
        {Json::object(), "error: Installation Failed: Unknown error\n", 1},
        {{{"success", false}, {"error", nullptr}, {"message", "disk full"}}, "error: Installation Failed: Unknown error\n",
         1},
        {{{"success", false}, {"message", "disk full"}}, "error: Installation Failed: disk full\n", 1},
        {{{"success", false}, {"error", "no network"}, {"message", "m"}}, "error: Installation Failed: no network\n", 1},
        {{{"success", false}, {"error", ""}}, "error: Installation Failed: \n", 1},
        {nullptr, "error: Installation Failed: Unknown error\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(200, {{"exists", false}}));
        server.on("POST", kInstall, FakeReply::json(200, c.reply));
        const RunResult run = test::run_against(server, {"models", "download"});
        EXPECT_EQ(run.code, c.code);
        // Success adds its line to standard output after the progress text. On failure standard
        // output ends with the progress text and the reason goes to standard error.
        if (c.code == 0) {
            EXPECT_EQ(run.out, kDownloading + c.result);
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.out, kDownloading);
            EXPECT_EQ(run.err, c.result);
        }
    }
}

// The success rule is the same as in the plain form, but it shows only in the exit code: the reply
// is printed whether it reports success or failure, and standard error stays empty.
TEST(ModelsDownloadTest, JsonPrintsTheReplyAndFailsWithIt) {
    struct Case {
        Json reply;
        int code;
    };
    const std::vector<Case> cases = {
        {{{"success", true}, {"model_name", "bge-m3"}}, 0},
        {{{"success", false}, {"error", "disk full"}}, 1},
        {{{"installed", true}}, 0},
        {{{"success", false}, {"installed", true}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(200, {{"exists", false}}));
        server.on("POST", kInstall, FakeReply::json(200, c.reply));
        const RunResult run = test::run_against(server, {"models", "download", "--json"});
        EXPECT_EQ(run.code, c.code);
        // The whole of standard output has to parse as one document, so a progress line printed in
        // this mode would break the parse.
        EXPECT_EQ(Json::parse(run.out), c.reply);
        EXPECT_EQ(run.err, "");
    }
}

// How far the command got decides what is on standard output. A failed status request ends it
// before the progress text; a failed install comes after that text. The errors are searched only
// for the server's detail, which leaves the rest of their wording open.
TEST(ModelsDownloadTest, AFailedRequestPrintsNothingOrOnlyTheProgress) {
    {
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(500, {{"detail", "boom"}}));
        const RunResult run = test::run_against(server, {"models", "download"});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("boom"), std::string::npos) << run.err;
        // One request means that no install is tried when the status is unknown.
        EXPECT_EQ(server.requests().size(), 1u);
    }
    {
        FakeServer server;
        server.on("GET", kStatus, FakeReply::json(200, {{"exists", false}}));
        server.on("POST", kInstall, FakeReply::json(503, {{"detail", "busy"}}));
        const RunResult run = test::run_against(server, {"models", "download"});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, kDownloading);
        EXPECT_NE(run.err.find("busy"), std::string::npos) << run.err;
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

// A message containing "started" means the rebuild runs on in the background; other successes
// count as finished. The record count comes from "indexed_count" if that key is present, even as
// null, which drops the line instead of falling back to "count". A count is printed as JSON, so
// the string "7" keeps its quotes. On failure an "error" that is not a string gives Unknown error
// and does not fall back to "message".
TEST(ModelsReindexTest, RepliesAndTheirLines) {
    struct Case {
        Json reply;
        std::string out;  // after the progress lines
        std::string err;
    };
    // The server's own message follows these lines in its original letter case; lower-casing is
    // used only for the test on "started".
    const std::string started =
        "ok Search index rebuild started\n  This runs in the background.\n  Progress: GET /search-index/reindex/status\n";
    const std::vector<Case> cases = {
        {{{"success", true}, {"message", "Reindex STARTED in background"}},
         started + "  Reindex STARTED in background\n", ""},
        {{{"success", true}, {"message", "started"}}, started + "  started\n", ""},
        {{{"success", true}, {"indexed_count", 1200}, {"count", 5}},
         "ok Search index rebuilt successfully\n  Indexed: 1200 records\n", ""},
        {{{"success", true}, {"indexed_count", nullptr}, {"count", 5}}, "ok Search index rebuilt successfully\n", ""},
        {{{"success", true}, {"count", "7"}}, "ok Search index rebuilt successfully\n  Indexed: \"7\" records\n", ""},
        {{{"success", true}, {"message", "done"}}, "ok Search index rebuilt successfully\n", ""},
        {{{"success", "true"}}, "", "error: Reindex Failed: Unknown error\n"},
        {{{"success", false}, {"message", "index locked"}}, "", "error: Reindex Failed: index locked\n"},
        {{{"success", false}, {"error", 3}, {"message", "index locked"}}, "", "error: Reindex Failed: Unknown error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        FakeServer server;
        server.on("POST", kReindex, FakeReply::json(200, c.reply));
        const RunResult run = test::run_against(server, {"models", "reindex"});
        // The exit code is derived from the row: expected error text means 1, and none means 0.
        EXPECT_EQ(run.code, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.out, kRebuilding + c.out);
        EXPECT_EQ(run.err, c.err);
        // The request carries an empty JSON object rather than no body, whatever the reply turns
        // out to be.
        EXPECT_EQ(server.only_request().body, "{}");
    }
}

// The string "true" is not the boolean true, so that reply ends with exit code 1 although it is
// printed unchanged.
TEST(ModelsReindexTest, JsonPrintsTheReplyAndFailsWithIt) {
    for (const auto& [reply, code] : std::vector<std::pair<Json, int>>{
             {{{"success", true}, {"indexed_count", 3}}, 0},
             {{{"success", false}, {"error", "locked"}}, 1},
             {{{"success", "true"}}, 1},
         }) {
        SCOPED_TRACE(reply.dump());
        FakeServer server;
        server.on("POST", kReindex, FakeReply::json(200, reply));
        const RunResult run = test::run_against(server, {"--json", "models", "reindex"});
        EXPECT_EQ(run.code, code);
        EXPECT_EQ(Json::parse(run.out), reply);
        EXPECT_EQ(run.err, "");
    }
}

// The word may stand anywhere in the message and in mixed case: "Rebuild StArTeD" becomes "rebuild
// started", which contains it. A message that is not text, or a reply that is not an object, gives
// false instead of throwing.
TEST(ModelsReindexTest, StartedReadsTheMessageInAsciiLowerCase) {
    EXPECT_TRUE(reindex_started(Json{{"message", "Rebuild StArTeD"}}));
    EXPECT_FALSE(reindex_started(Json{{"message", "queued"}}));
    EXPECT_FALSE(reindex_started(Json{{"message", 1}}));
    EXPECT_FALSE(reindex_started(Json::array()));
}

}  // namespace
}  // namespace tolv
