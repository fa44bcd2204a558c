// `spaces delete` in process against the fake server: the plan of --dry-run for each outcome, the
// refusal without --force, and the DELETE with its purge query.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/spaces/space_refs.h"
#include "commands/spaces/requests.h"
#include "commands/spaces/spaces.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::request_lines;
using test::run_against;

using Texts = std::vector<std::string>;

// Scripts the capabilities reply of a local server and hands back the same object, so that a test
// can chain its own replies. The delete command makes this call first, which is why it heads each
// list of requests below.
FakeServer& local(FakeServer& server) {
    server.on("GET", "/capabilities", FakeReply::json(200, {{"service", "tolv-server"}}));
    return server;
}

// Every run passes --force along with --dry-run, and the expected requests hold no DELETE: the dry
// run wins. The title uses the name, then the ID in the reply, then the ID typed. The suggested
// command keeps the typed "abc" even where the reply says x"y.
TEST(SpacesDeletePlanTest, PrintsThePlanOfEachOutcome) {
    struct Case {
        const char* what;
        Json space;
        bool purge;
        std::string out;
    };
    // Used by the second row, which prints it as "current 2025-01-31, 3 archived dates". In the
    // fourth row a blank date is dropped and a count of 1 turns the wording to "1 archived date".
    const Json wm = Json::parse(R"({"hasAny": true, "current": true, "currentDate": "2025-01-31", "archiveCount": 3})");
    const std::vector<Case> cases = {
        {"empty, no working memory", {{"name", "Old"}, {"usage", {{"memories", 0}}}}, false,
         "Space \"Old\" can be deleted.\nRun: tolv spaces delete --space-id=\"abc\" --force\n"},
        {"working memory needs purge", {{"name", "Old"}, {"usage", {{"workingMemory", wm}}}}, false,
         "Cannot delete space \"Old\":\n  0 memories\n  0 threads\n  0 sources\n"
         "  working memory: present (current 2025-01-31, 3 archived dates)\n\n"
         "Run: tolv spaces delete --space-id=\"abc\" --force --purge-working-memory\n"},
        {"purge given", {{"id", "x\"y"}, {"usage", {{"hasWorkingMemory", true}}}}, true,
         "Space \"x\"y\" can be deleted with Working Memory purge.\nWould delete:\n  working memory: present\n\n"
         "Run: tolv spaces delete --space-id=\"abc\" --force --purge-working-memory\n"},
        {"blocked by records", {{"usage", {{"memories", 2}, {"threads", -1}, {"sources", 1.5},
                                           {"workingMemory", {{"hasAny", true}, {"current", true},
                                                              {"currentDate", " "}, {"archiveCount", 1}}}}}},
         true,
         "Cannot delete space \"abc\":\n  2 memories\n  -1 threads\n  0 sources\n"
         "  working memory: present (current, 1 archived date)\n\n"
         "Move memories, threads, and sources out before deleting this space.\n"
         "After that, add --purge-working-memory if this Working Memory is safe to remove.\n"},
        {"blocked, no working memory", {{"usage", {{"sources", 1}, {"workingMemory", nullptr}}}}, false,
         "Cannot delete space \"abc\":\n  0 memories\n  0 threads\n  1 sources\n  working memory: absent\n\n"
         "Move memories, threads, and sources out before deleting this space.\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        local(server).on("GET", "/spaces/abc", FakeReply::json(200, c.space));
        // Counts are read as integers: 1.5 sources print as 0, while -1 threads are printed as
        // they are. The purge flag lifts only the obstacle of working memory, so the row with 2
        // memories stays blocked even with it.
        Texts args{"spaces", "delete", "--space-id", "abc", "--dry-run", "--force"};
        if (c.purge) {
            args.push_back("--purge-working-memory");
        }
        const auto result = run_against(server, args);
        EXPECT_EQ(result.code, 0) << c.what << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(request_lines(server), (Texts{"GET /capabilities", "GET /spaces/abc"})) << c.what;
    }
}

// The plan fills in what the reply leaves out: threads and sources become 0, and the bare
// hasWorkingMemory flag grows into a full workingMemory object. The space itself is passed on
// unchanged. Without the purge flag, deletable is false and requiresPurgeWorkingMemory is true,
// though no records block the deletion.
TEST(SpacesDeletePlanTest, JsonHoldsTheSpaceThenThePlan) {
    const Json space = {{"id", "abc"}, {"usage", {{"memories", 0}, {"hasWorkingMemory", true}}}};
    FakeServer server;
    local(server).on("GET", "/spaces/abc", FakeReply::json(200, space));
    const auto result = run_against(server, {"--json", "spaces", "delete", "--space-id", "abc", "--dry-run"});
    EXPECT_EQ(result.code, 0) << result.err;
    // Parsing and dumping again removes the indentation but keeps the order of the members, so the
    // comparison covers that order too.
    EXPECT_EQ(Json::parse(result.out).dump(),
              R"({"space":{"id":"abc","usage":{"memories":0,"hasWorkingMemory":true}},"plan":{"dryRun":true,)"
              R"("deletable":false,"blockedByPrimaryRecords":false,"requiresPurgeWorkingMemory":true,)"
              R"("wouldPurgeWorkingMemory":false,"usage":{"memories":0,"threads":0,"sources":0,)"
              R"("hasWorkingMemory":true,"workingMemory":{"hasAny":true,"current":false,"currentDate":null,)"
              R"("archiveCount":0,"archiveDates":[]}}}})");
}

// An explicit null is carried through as null in both the summary and the plan, unless the usage
// flag says that working memory exists. A document with no usage at all is different: its summary
// is an object whose hasAny is false.
TEST(SpacesDeletePlanTest, WorkingMemoryOfNullCountsOnlyByTheUsageFlag) {
    const Json with_flag = {{"usage", {{"workingMemory", nullptr}, {"hasWorkingMemory", true}}}};
    const Json without = {{"usage", {{"workingMemory", nullptr}}}};
    EXPECT_TRUE(space_has_working_memory(with_flag));
    EXPECT_FALSE(space_has_working_memory(without));
    EXPECT_TRUE(space_working_memory_summary(without).is_null());
    EXPECT_TRUE(space_delete_preview_json(without, false)["usage"]["workingMemory"].is_null());
    EXPECT_EQ(space_working_memory_summary(Json::array())["hasAny"], false);
}

TEST(SpacesDeletePlanTest, HugeCountsNeverAddUpToADeletableSpace) {
    // Two of the largest counts and a 2 would wrap a 64-bit sum round to zero.
    const Json space = {{"usage",
                         {{"memories", 9223372036854775807LL}, {"threads", 9223372036854775807LL}, {"sources", 2}}}};
    // The counts add up to exactly 2 to the power of 64. Purging is allowed here, so the refusal
    // can come only from the counts.
    const Json plan = space_delete_preview_json(space, true);
    EXPECT_EQ(plan["deletable"], false);
    EXPECT_EQ(plan["blockedByPrimaryRecords"], true);
}

// With --json the deletion goes ahead without --force, because only the plain text form asks for
// it. The purge query is added just when its flag is given. Both refusals happen after the
// capabilities call and before any DELETE.
TEST(SpacesDeleteTest, DeletesWithForceOrJsonAndRefusesOtherwise) {
    struct Case {
        Texts args;
        int code;
        std::string out, err;
        Texts requests;
    };
    const std::vector<Case> cases = {
        {{"spaces", "delete", "--space-id", "abc", "--force", "--purge-working-memory"}, 0, "Deleted space: abc\n", "",
         {"GET /capabilities", "DELETE /spaces/abc?purge_working_memory=true"}},
        {{"--json", "spaces", "delete", "--space-id", "abc"}, 0, "{\n  \"deleted\": true\n}\n", "",
         {"GET /capabilities", "DELETE /spaces/abc"}},
        {{"spaces", "delete", "--space-id", "abc"}, 1, "",
         "error: refusing to delete space \"abc\" without --force (this command-line client has no interactive "
         "prompt)\n",
         {"GET /capabilities"}},
        // The plain path of the empty ID would be /spaces/, the whole roster: nothing is deleted.
        {{"spaces", "delete", "--space-id", "", "--force"}, 1, "",
         "error: the empty Space ID cannot be addressed on this server: the path /spaces/ names the whole roster\n",
         {"GET /capabilities"}},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The refused rows never use the DELETE reply scripted next, and the fake server has to be
        // told that this is acceptable.
        server.allow_unused_replies();
        local(server).on("DELETE", "/spaces/abc", FakeReply::json(200, {{"deleted", true}}));
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, c.code) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(request_lines(server), c.requests);
    }
    // The -f flag satisfies the client's own check but does not overrule the server: a 409 ends
    // with exit code 1 and the server's detail in the message.
    FakeServer server;
    local(server).on("DELETE", "/spaces/abc", FakeReply::json(409, {{"detail", "Space still holds memories"}}));
    const auto refused = run_against(server, {"spaces", "delete", "--space-id", "abc", "-f"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: /spaces/abc returned 409: Space still holds memories\n");
}

// Inside double quotes a shell still acts on the dollar sign, backtick, backslash and double
// quote, so each gets a backslash. Parentheses are left alone, since escaping the dollar is enough
// to stop $(x).
TEST(SpacesDeleteTest, PastedIdsNeverExpandInTheShell) {
    EXPECT_EQ(quote_space_id_for_command("abc"), "\"abc\"");
    EXPECT_EQ(quote_space_id_for_command("a\"b\\c$(x)`y`"), R"("a\"b\\c\$(x)\`y\`")");
    FakeServer server;
    // One ID takes two encodings: a$b becomes a%24b in the request path and a\$b in the command
    // printed for pasting. The reply has no usage, which counts as an empty space that can be
    // deleted.
    local(server).on("GET", "/spaces/a%24b", FakeReply::json(200, {{"name", "N"}}));
    const auto result = run_against(server, {"spaces", "delete", "--space-id", "a$b", "--dry-run"});
    EXPECT_EQ(result.out, "Space \"N\" can be deleted.\nRun: tolv spaces delete --space-id=\"a\\$b\" --force\n");
}

}  // namespace
}  // namespace tolv
