// `team whoami` in process: the member's lines, the reply as JSON, and the server answers that mean
// there is no team to show.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

// Each case sends one /members/me body through the whole command and compares the full text, so a
// line that should be missing fails as surely as a wrong one. Name and Key are printed in each
// case, with fallback texts where the reply gives nothing usable; a field that is absent, empty or
// null simply loses its line.
TEST(TeamWhoamiTest, MemberLinesOfEachShape) {
    struct Case {
        const char* what;
        Json member;
        std::string expected;
    };
    // The write space is trimmed: "  team-notes " prints as team-notes, and "   " trims to nothing
    // and drops its line. "(unavailable)" needs write_space_live to be the boolean false, so the
    // text "false" adds nothing. The key kind is matched exactly: "agent" is an agent key, "Agent"
    // and "" are member keys, and a missing actor_kind counts as not reported. When the email
    // takes the Name line, no Email line follows.
    const std::vector<Case> cases = {
        {"every line",
         {{"display_name", "Ada"},
          {"email", "ada@example.test"},
          {"role", "owner"},
          {"workspace_id", "ws-1"},
          {"actor_kind", "agent"},
          {"agent_label", "build bot"},
          {"key_write_target", {{"write_space", "  team-notes "}, {"write_space_live", false}}},
          {"extra", 1}},
         "Name:      Ada\n"
         "Email:     ada@example.test\n"
         "Role:      owner\n"
         "Workspace: ws-1\n"
         "Key:       agent key (build bot)\n"
         "Deliberate-write default without a Space: team-notes (unavailable)\n"},
        {"email stands in for an empty name",
         {{"display_name", ""}, {"email", "e@x.test"}, {"actor_kind", "member"}},
         "Name:      e@x.test\nKey:       member key\n"},
        {"no name at all, no key kind",
         {{"display_name", 7}, {"role", ""}, {"workspace_id", nullptr}},
         "Name:      (unnamed member)\nKey:       (this server does not report the key kind)\n"},
        {"agent without a label, a live write space",
         {{"actor_kind", "agent"}, {"agent_label", ""}, {"key_write_target", {{"write_space", "s"}, {"write_space_live", true}}}},
         "Name:      (unnamed member)\nKey:       agent key\nDeliberate-write default without a Space: s\n"},
        {"another letter case is a member key; blank write space",
         {{"actor_kind", "Agent"}, {"key_write_target", {{"write_space", "   "}, {"write_space_live", false}}}},
         "Name:      (unnamed member)\nKey:       member key\n"},
        {"an empty kind is a member key; liveness as text adds nothing",
         {{"actor_kind", ""}, {"key_write_target", {{"write_space", "s"}, {"write_space_live", "false"}}}},
         "Name:      (unnamed member)\nKey:       member key\nDeliberate-write default without a Space: s\n"},
        {"a reply that is not an object", Json::array({1}),
         "Name:      (unnamed member)\nKey:       (this server does not report the key kind)\n"},
    };
    // A fresh server for each case keeps one case's reply and recorded request out of the next.
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/members/me", FakeReply::json(200, c.member));
        const auto result = run_against(server, {"team", "whoami"});
        EXPECT_EQ(result.code, 0) << c.what << result.err;
        EXPECT_EQ(result.out, c.expected) << c.what;
        const auto request = server.only_request();
        EXPECT_EQ(request.target, "/members/me") << c.what;
    }
}

TEST(TeamWhoamiTest, JsonIsTheReplyAsReceived) {
    FakeServer server;
    // The keys are out of alphabetical order at both levels, zeta before alpha and b before a. A
    // Json type or a printer that sorted its keys would put alpha first and fail the comparison.
    const Json member = {{"zeta", 1}, {"display_name", "Ada"}, {"alpha", {{"b", 2}, {"a", 1}}}};
    server.on("GET", "/members/me", FakeReply::json(200, member));
    const auto result = run_against(server, {"team", "whoami", "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"zeta\": 1,\n  \"display_name\": \"Ada\",\n  \"alpha\": {\n    \"b\": 2,\n    \"a\": 1\n  }\n}\n");
}

// These answers tell the user something about the server and are not failures, so the sentence
// goes to stdout and the exit code is 0. A 403 counts only through its detail text: the 403 with
// "key revoked" in the next test is an error. 404 and 405 both mean that the route does not exist
// there.
TEST(TeamWhoamiTest, ServersWithoutTeamModeSaySoAndSucceed) {
    const std::string off = "Team mode is off.\n";
    const std::string no_api =
        "This server does not support team mode (no /members API). Upgrade the backend to use `tolv team whoami`.\n";
    struct Case {
        FakeReply reply;
        std::string out;
    };
    const Case cases[] = {
        {FakeReply::json(403, {{"detail", "Forbidden: team mode is not enabled on this server"}}), off},
        {FakeReply::json(404, {{"detail", "Not Found"}}), no_api},
        {FakeReply::json(405, {{"detail", "Method Not Allowed"}}), no_api},
    };
    for (const auto& c : cases) {
        // `--json` changes nothing here: the same plain sentence is printed, so a script cannot
        // take exit code 0 as proof that stdout holds JSON.
        for (const bool json : {false, true}) {
            FakeServer server;
            server.on("GET", "/members/me", c.reply);
            std::vector<std::string> args = {"team", "whoami"};
            if (json) {
                args.push_back("--json");
            }
            const auto result = run_against(server, args);
            EXPECT_EQ(result.code, 0) << c.reply.status << result.err;
            EXPECT_EQ(result.out, c.out) << c.reply.status;
            EXPECT_EQ(result.err, "") << c.reply.status;
        }
    }
}

// A failure leaves stdout empty and puts the path, the status and the server's detail on stderr,
// with exit code 1.
TEST(TeamWhoamiTest, OtherFailuresAreErrors) {
    FakeServer server;
    server.on("GET", "/members/me", FakeReply::json(403, {{"detail", "key revoked"}}));
    const auto forbidden = run_against(server, {"team", "whoami"});
    EXPECT_EQ(forbidden.code, 1);
    EXPECT_EQ(forbidden.out, "");
    EXPECT_EQ(forbidden.err, "error: /members/me returned 403: key revoked\n");

    // A 500 whose detail quotes another status is still an error.
    FakeServer quoting;
    // The decision must rest on the reply's own status. Searching the error text for "404" would
    // take this 500 for a server without the members API and exit with 0.
    quoting.on("GET", "/members/me", FakeReply::json(500, {{"detail", "upstream returned 404"}}));
    const auto server_error = run_against(quoting, {"team", "whoami"});
    EXPECT_EQ(server_error.code, 1);
    EXPECT_EQ(server_error.out, "");
}

TEST(TeamWhoamiTest, NoServerIsAnError) {
    const auto result = test::run_line({"team", "whoami"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 can match only at the very start, so this is a prefix check; the rest
    // of the message, which may differ between systems, stays open.
    EXPECT_EQ(result.err.rfind("error: connecting to ", 0), 0U) << result.err;
}

}  // namespace
}  // namespace tolv
