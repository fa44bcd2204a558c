// What a write makes of a 2xx reply that holds no object: an honest server may answer a write 204, or
// 200 with nothing. A command that reads nothing of the reply, or only members it can do without, goes
// on as with an object lacking them; one that reports or keeps what only the reply gives (an id, counts,
// the health) fails naming the reply, a 204 as the server's own answer.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/run_line.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

struct Reply {
    const char* what;
    FakeReply reply;
};

// The replies that name nothing, and an object that names nothing either.
std::vector<Reply> replies_naming_nothing() {
    return {{"204", FakeReply::empty(204)},
            {"blank 200", FakeReply::text(200, " \r\n", "application/json")},
            {"null", FakeReply::text(200, "null", "application/json")},
            {"object", FakeReply::json(200, Json::object())}};
}

struct WriteCase {
    std::vector<std::string> args;
    const char* method;
    const char* path;
    std::string out;
    // Replies to what the command asks before its write.
    std::function<void(FakeServer&)> before = [](FakeServer&) {};
};

TEST(WriteRepliesTest, AWriteThatNeedsNothingOfItsReplyTakesA204OrABlankOne) {
    const std::string backup = test::make_temp_dir() + "/backup.json";
    test::write_file(backup, R"({"app": {"theme": "dark"}})");
    const auto provider_settings = [](FakeServer& server) {
        server.on("GET", "/remote-llm/config", FakeReply::json(200, {{"providers", Json::object()}}));
    };
    const std::vector<WriteCase> cases = {
        {{"fs", "write", "notes/a.md", "--body", "x"}, "POST", "/fs/write", "Wrote Vantorel FS path: notes/a.md\n"},
        {{"fs", "rm", "notes/a.md", "--force"}, "POST", "/fs/delete", "Deleted Vantorel FS path: notes/a.md\n"},
        {{"config", "restore", backup, "--force"}, "POST", "/settings/restore",
         "Settings restored from " + backup + ".\n"},
        {{"memories", "archive", "m1"}, "POST", "/memories/m1/archive",
         "Archived: m1\n  Hidden from everyday recall; still audit-readable.\n"},
        {{"memories", "deprecate", "m1", "--replacement", "m2"}, "POST", "/memories/m1/deprecate",
         "Deprecated: m1\n  replacement: m2\n"},
        {{"memories", "forget", "m1", "--force"}, "POST", "/memories/m1/forget",
         "Forgotten: m1\n  Hidden from recall and explicit by-id reads.\n"},
        {{"memories", "supersede", "m1", "m2"}, "POST", "/memories/m1/supersede", "Superseded: m1\n  replacement: m2\n"},
        {{"config", "provider", "set", "oa", "--model", "m-2"}, "POST", "/remote-llm/config",
         "Provider 'oa' configured\n", provider_settings},
        {{"config", "provider", "activate", "oa"}, "POST", "/remote-llm/activate", "Provider 'oa' activated\n"},
        {{"config", "provider", "remove", "oa", "--force"}, "POST", "/remote-llm/provider/remove",
         "Provider 'oa' removed\n"},
        {{"config", "settings", "set", "briefingHour", "8"}, "POST", "/settings/kdiredava-processing",
         "Set briefingHour = 8\n"},
        {{"config", "access", "set", "ipAllowlist", "10.0.0.2"}, "POST", "/settings/cli-access",
         "Set ipAllowlist\nRestart the server or restart/reinstall the service to apply the new bind/allowlist "
         "settings.\n"},
        {{"config", "access", "clear-allowlist"}, "POST", "/settings/cli-access",
         "IP allowlist cleared: all devices allowed\nRestart the server or restart/reinstall the service to apply "
         "the new allowlist.\n"},
        {{"communities", "detect"}, "POST", "/agent/trigger/community-detection", "ok Community detection triggered\n"},
        {{"skills", "edit", "sk1", "SKILL.md", "--body", "X", "--yes"}, "POST", "/agent/skill-builder/edit-body",
         "Staged your exact SKILL.md.\nReview it, then apply: tolv skills apply sk1\n"},
        {{"skills", "edit", "sk1", "refs/a.md", "--body", "X", "--yes"}, "POST", "/skills/sk1/edit-file",
         "Wrote skill file: refs/a.md\n"},
        {{"schedules", "confirm", "s1", "--yes"}, "POST", "/agent/quorel/schedules/s1/confirm",
         "Activated: s1\nNext run: \n"},
        // The path sent stands in for the one the reply lacks; an import without a job has ended.
        {{"export", "/srv/out.zip"}, "POST", "/data/export", "Exported: /srv/out.zip\n"},
        {{"import", "/srv/backup.zip"}, "POST", "/data/import", "Imported: /srv/backup.zip\n"},
    };
    for (const WriteCase& c : cases) {
        for (const Reply& r : replies_naming_nothing()) {
            const std::string shown = testing::PrintToString(c.args) + " given " + r.what;
            FakeServer server;
            c.before(server);
            server.on(c.method, c.path, r.reply);
            const auto run = run_against(server, c.args);
            EXPECT_EQ(run.code, 0) << shown << run.err;
            EXPECT_EQ(run.out, c.out) << shown;
            EXPECT_EQ(run.err, "") << shown;
            EXPECT_EQ(server.requests_to(c.method, c.path).size(), 1u) << shown;
        }
    }
}

// With --json the reply is printed as it was read: a 204 or a blank body as null.
TEST(WriteRepliesTest, JsonPrintsTheNullAnEmptyReplyReadsAs) {
    const struct {
        std::vector<std::string> args;
        const char* path;
    } cases[] = {
        {{"--json", "memories", "deprecate", "m1"}, "/memories/m1/deprecate"},
        {{"--json", "export", "/srv/out.zip"}, "/data/export"},
        {{"--json", "import", "/srv/backup.zip"}, "/data/import"},
    };
    for (const auto& c : cases) {
        for (const Reply& r : replies_naming_nothing()) {
            const std::string shown = testing::PrintToString(c.args) + " given " + r.what;
            FakeServer server;
            server.on("POST", c.path, r.reply);
            const auto run = run_against(server, c.args);
            EXPECT_EQ(run.code, 0) << shown << run.err;
            EXPECT_EQ(run.out, std::string(r.what) == "object" ? "{}\n" : "null\n") << shown;
            EXPECT_EQ(run.err, "") << shown;
        }
    }
}

// What a write reports or keeps of its reply is not made up: the run fails naming the reply, a 204 as
// the server's answer that it sent nothing back, anything else as a write that may not have arrived.
TEST(WriteRepliesTest, AWriteWhoseResultIsReportedFailsWithoutOne) {
    const struct {
        std::vector<std::string> args;
        const char* path;
    } cases[] = {
        {{"memories", "add", "hello"}, "/memories"},
        {{"threads", "import", "--messages", R"([{"role":"user","content":"hi"}])"}, "/threads/import"},
    };
    for (const auto& c : cases) {
        const std::pair<FakeReply, std::string> replies[] = {
            {FakeReply::empty(204), " returned 204 with no content where its result was expected"},
            {FakeReply::empty(200), " returned 200 with an empty body: the write may not have reached the server"},
            {FakeReply::text(200, "null", "application/json"),
             " returned 200 with a body that is not a JSON object: the write may not have reached the server"},
        };
        for (const auto& [reply, error] : replies) {
            const std::string shown = testing::PrintToString(c.args) + " given " + std::to_string(reply.status);
            FakeServer server;
            server.on("POST", c.path, reply);
            const auto run = run_against(server, c.args);
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.err, "error: " + std::string(c.path) + error + "\n") << shown;
        }
    }
}

// The health is read, not written: a 204 says nothing of it, and is told as what came.
TEST(WriteRepliesTest, StatusGivenA204HealthFails) {
    FakeServer server;
    server.allow_unused_replies();
    server.on("GET", "/health/details", FakeReply::empty(204));
    server.on("GET", "/agent/feed/events", FakeReply::json(200, {{"total", 0}}));
    const auto run = run_against(server, {"status"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /health/details returned 204 with an empty body\n");
}

}  // namespace
}  // namespace tolv
