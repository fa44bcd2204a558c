// `context` in process against the fake server: the best-effort profile call, then the bundle.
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

// The inner pair starts with a string, so the JSON library reads the braces as an object with one
// key, not as a nested array.
const Json kBundle = Json{{"rendered_markdown", "# Context\nbody"}};

// The id is percent-encoded in the ensure path, so "x y" becomes x%20y. The id in the reply,
// agent-7, then replaces the typed one in the bundle query.
TEST(ContextBundleTest, EnsuredProfileIdIsAdopted) {
    FakeServer server;
    server.on("POST", "/settings/agent-profiles/x%20y/ensure", FakeReply::json(200, {{"profile", {{"id", "agent-7"}}}}));
    server.on("GET", "/context/bundle", FakeReply::json(200, kBundle));
    const auto run = test::run_against(server, {"context", "--source-app", "codex", "--no-working-memory"},
                                       {.env = {{"TOLV_AGENT_ID", "x y"}}});
    ASSERT_EQ(run.code, 0) << run.err;
    // The markdown is printed after one newline and followed by two, so it stands between blank
    // lines.
    EXPECT_EQ(run.out, "\n# Context\nbody\n\n");
    EXPECT_EQ(run.err, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"sourceApp":"codex"})");
    // The flag is sent as an explicit false. Without it the parameter is left out, as the other
    // tests' targets show.
    EXPECT_EQ(requests[1].target, "/context/bundle?agent_id=agent-7&source_app=codex&include_working_memory=false");
}

TEST(ContextBundleTest, FailedEnsureIsSilentAndTheTypedIdIsUsed) {
    struct Case {
        const char* what;
        FakeReply ensure_reply;
    };
    // Three ways for the ensure call to be useless: an error status, a body that isn't JSON, and
    // an id that is a number instead of a string. None may stop the command or print a warning.
    const std::vector<Case> cases = {
        {"server error", FakeReply::json(500, {{"detail", "boom"}})},
        {"not json", FakeReply::text(200, "<html>")},
        {"no profile id", FakeReply::json(200, {{"profile", {{"id", 7}}}})},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/settings/agent-profiles/a1/ensure", c.ensure_reply);
        server.on("GET", "/context/bundle", FakeReply::json(200, Json::object()));
        const auto run = test::run_against(server, {"ctx", "read", "--agent-id", "a1", "--space-id", "S"},
                                           {.env = {{"TOLV_HOST_AGENT_ID", "h 1"}}});
        EXPECT_EQ(run.code, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        // The bundle reply has no markdown, so only the surrounding newlines remain: one before
        // and two after an empty text.
        EXPECT_EQ(run.out, "\n\n\n") << c.what;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << c.what;
        EXPECT_EQ(requests[0].body, R"({"hostAgentId":"h 1"})") << c.what;
        // In the query a space becomes a plus sign, unlike the %20 used in paths.
        EXPECT_EQ(requests[1].target, "/context/bundle?agent_id=a1&host_agent_id=h+1&space_id=S") << c.what;
    }
}

// A blank id would leave the ensure path without a usable segment, so that call is skipped and the
// bundle request is the only one.
TEST(ContextBundleTest, ABlankAgentIdIsSentWithTheBundleButNeverInAPath) {
    for (const char* typed : {"", " "}) {
        FakeServer server;
        server.on("GET", "/context/bundle", FakeReply::json(200, kBundle));
        const auto run = test::run_against(server, {"context", "--agent-id", typed});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "\n# Context\nbody\n\n");
        // For "" the first character is the terminating zero, so the expected query ends at the
        // equals sign; for " " a plus follows.
        EXPECT_EQ(server.only_request().target, std::string("/context/bundle?agent_id=") + (*typed ? "+" : ""));
    }
}

// An empty TOLV_AGENT_ID counts as unset and sends no agent_id at all, whereas an empty --agent-id
// is still sent.
TEST(ContextBundleTest, NoAgentIdNoEnsureAndJsonAsReplied) {
    FakeServer server;
    // The markdown is a number here, which --json must pass through unchanged instead of rejecting
    // or converting it.
    server.on("GET", "/context/bundle", FakeReply::json(200, {{"rendered_markdown", 3}, {"x", "y"}}));
    const auto run = test::run_against(server, {"--json", "context", "--source-app", "claude"},
                                       {.env = {{"TOLV_AGENT_ID", ""}}});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "{\n  \"rendered_markdown\": 3,\n  \"x\": \"y\"\n}\n");
    EXPECT_EQ(server.only_request().target, "/context/bundle?source_app=claude");
}

TEST(ContextBundleTest, AsAProcess) {
    FakeServer server;
    // A successful reply without a profile also leaves the typed id in use.
    server.on("POST", "/settings/agent-profiles/a1/ensure", FakeReply::json(200, Json::object()));
    server.on("GET", "/context/bundle", FakeReply::json(200, kBundle));
    const auto run = test::run_against_process(server, {"context", "--agent-id", "a1"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "\n# Context\nbody\n\n");
    // Uses at() so that a missing second request throws and fails the test instead of reading past
    // the end.
    EXPECT_EQ(server.requests().at(1).target, "/context/bundle?agent_id=a1");
}

}  // namespace
}  // namespace tolv
