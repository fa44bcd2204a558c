// `spaces merge` in process against the fake server: the preview first, the dry run, the refusal
// without --force, a blocked preview, and the merge.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/spaces/requests.h"
#include "commands/spaces/spaces.h"
#include "support/run_line.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::request_lines;
using test::run_against;

using Texts = std::vector<std::string>;

// canMerge is true although a conflict is present. The merge goes ahead on canMerge alone, while
// the dry run still lists the conflict under "Blocked by:".
const Json kReady = Json::parse(R"({"canMerge": true, "source": {"name": "Old"}, "target": {"name": "New"},
    "counts": {"memories": 4, "threads": 2, "sources": 0}, "workingMemory": {"willMove": true},
    "conflicts": [{"message": "hidden"}]})");
// The fields exercise the fallbacks seen in kBlockedText: -3 and 1.5 both print as 0 while 7 stays
// 7, the quotes in the source name are escaped, the absent target prints as "target", and the
// conflict without a message becomes "Unknown conflict".
const Json kBlocked = Json::parse(R"({"canMerge": false, "source": {"name": "Say \"hi\""},
    "counts": {"memories": -3, "threads": 1.5, "sources": 7}, "conflicts": [{"message": "Same space"}, {"code": 1}]})");
const std::string kBlockedText =
    "Merge \"Say \\\"hi\\\"\" into \"target\"\n  0 memories\n  0 threads\n  7 sources\n"
    "Blocked by:\n  - Same space\n  - Unknown conflict\n";

// first_body is the body of the first POST, which is the preview request in the runs below, and
// stays empty if nothing was posted.
struct Run {
    test::RunResult result;
    Texts requests;
    std::string first_body;
};

// Runs the verb with args against a server whose replies are fixed except for the preview. The
// POST paths hold abc, so args must name that ID as the source.
Run merge(const Json& preview, const Texts& args) {
    FakeServer server;
    // Runs that give both IDs never ask for the roster, and runs that stop at the preview never
    // reach the merge route, so some replies are left over.
    server.allow_unused_replies();
    server.on("GET", "/capabilities", FakeReply::json(200, Json::object()));
    server.on("GET", "/spaces", FakeReply::json(200, Json::parse(R"({"spaces": [{"id": "def", "name": "New"}]})")));
    server.on("POST", "/spaces/abc/merge/preview", FakeReply::json(200, preview));
    // The text sources count shows both treatments of a count that is no number: the summary line
    // prints 0, and --json hands "x" on unchanged.
    server.on("POST", "/spaces/abc/merge",
              FakeReply::json(200, {{"counts", {{"memories", 4}, {"threads", 2}, {"sources", "x"}}}}));
    Texts line{"spaces", "merge"};
    line.insert(line.end(), args.begin(), args.end());
    // Braced initializers are evaluated left to right, so the command has finished before
    // request_lines reads the log. Keep result ahead of requests in Run, or the list is taken too
    // early.
    Run run{run_against(server, line), request_lines(server), ""};
    for (const auto& request : server.requests()) {
        // Stops at the first POST because a completed merge sends a second one, whose body would
        // otherwise replace that of the preview.
        if (request.method == "POST") {
            run.first_body = request.body;
            break;
        }
    }
    return run;
}

TEST(SpacesMergeTest, MergesWithForceWhenThePreviewAllows) {
    const auto run = merge(kReady, {"--space-id", "abc", "--into", "new", "--force"});
    EXPECT_EQ(run.result.code, 0) << run.result.err;
    EXPECT_EQ(run.result.out, "Merged 4 memories, 2 threads, and 0 sources into def.\n");
    // The roster comes first because `--into new` must become def before the preview can be asked
    // for. The capabilities are fetched once and serve the paths of both POSTs.
    EXPECT_EQ(run.requests, (Texts{"GET /spaces", "GET /capabilities", "POST /spaces/abc/merge/preview",
                                   "POST /spaces/abc/merge"}));
    // The body carries the resolved ID, not the name typed.
    EXPECT_EQ(run.first_body, R"({"targetSpaceId":"def"})");
    const auto json = merge(kReady, {"--space-id", "abc", "--into-space-id", "def", "-f", "--json"});
    EXPECT_EQ(Json::parse(json.result.out), Json::parse(R"({"counts": {"memories": 4, "threads": 2, "sources": "x"}})"));
}

TEST(SpacesMergeTest, DryRunPrintsThePreviewAndNeverMerges) {
    // --force is given as well, so the dry run has to win over it.
    const auto ready = merge(kReady, {"--space-id", "abc", "--into-space-id", "def", "--dry-run", "--force"});
    EXPECT_EQ(ready.result.code, 0);
    EXPECT_EQ(ready.result.out,
              "Merge \"Old\" into \"New\"\n  4 memories\n  2 threads\n  0 sources\n  working memory and archive\n"
              "Blocked by:\n  - hidden\n");
    EXPECT_EQ(ready.requests, (Texts{"GET /capabilities", "POST /spaces/abc/merge/preview"}));
    // A dry run succeeds even when the preview says the merge is blocked; the same preview without
    // --dry-run exits with 1 in the next test.
    const auto blocked = merge(kBlocked, {"--space-id", "abc", "--into-space-id", "def", "--dry-run"});
    EXPECT_EQ(blocked.result.code, 0);
    EXPECT_EQ(blocked.result.out, kBlockedText);
    const auto json = merge(kBlocked, {"--json", "--space-id", "abc", "--into-space-id", "def", "--dry-run"});
    EXPECT_EQ(Json::parse(json.result.out), kBlocked);
}

TEST(SpacesMergeTest, BlockedPreviewIsShownThenFails) {
    struct Case {
        const char* what;
        Json preview;
        std::string out;
    };
    // In the second case canMerge is missing, which counts as not allowed. The "Ready:" line is
    // still printed, as it depends on the conflict list being empty and not on canMerge. willMove
    // is 1 and not true, so there is no working memory line.
    const std::vector<Case> cases = {
        {"conflicts", kBlocked, kBlockedText},
        {"no canMerge, no conflicts", {{"conflicts", Json::array()}, {"workingMemory", {{"willMove", 1}}}},
         "Merge \"source\" into \"target\"\n  0 memories\n  0 threads\n  0 sources\n"
         "Ready: old source names and keys will continue to resolve as aliases.\n"},
    };
    for (const auto& c : cases) {
        const auto run = merge(c.preview, {"--space-id", "abc", "--into-space-id", "def", "--force"});
        EXPECT_EQ(run.result.code, 1) << c.what;
        EXPECT_EQ(run.result.out, c.out) << c.what;
        EXPECT_EQ(run.result.err, "error: space merge is blocked by the conflicts above\n") << c.what;
        // --force does not override a blocked preview: the preview stays the last request and the
        // merge is not posted.
        EXPECT_EQ(run.requests.back(), "POST /spaces/abc/merge/preview") << c.what;
    }
    // Without --force a blocked preview still reports the block and not the missing flag, so the
    // block is checked first. With --json the preview goes to stdout unchanged and the error to
    // stderr.
    const auto json = merge(kBlocked, {"--json", "--space-id", "abc", "--into-space-id", "def"});
    EXPECT_EQ(json.result.code, 1);
    EXPECT_EQ(Json::parse(json.result.out), kBlocked);
    EXPECT_EQ(json.result.err, "error: space merge is blocked by the conflicts above\n");
}

TEST(SpacesMergeTest, MergeablePreviewWithoutForceSuggestsTheDryRun) {
    const auto run = merge(kReady, {"--space-id", "abc", "--into", "New"});
    EXPECT_EQ(run.result.code, 1);
    // The preview is fetched but not printed here; only the refusal appears, and it points to the
    // dry run that shows it.
    EXPECT_EQ(run.result.out, "");
    // The suggested command uses the ID def found in the roster in place of the name "New" the
    // user typed.
    EXPECT_EQ(run.result.err,
              "error: refusing to merge without --force; review first with "
              "`tolv spaces merge --space-id=\"abc\" --into-space-id=\"def\" --dry-run`\n");
    EXPECT_EQ(run.requests.back(), "POST /spaces/abc/merge/preview");
}

TEST(SpacesMergeTest, FailuresBeforeTheMerge) {
    FakeServer server;
    server.on("GET", "/capabilities", FakeReply::json(200, Json::object()));
    server.on("POST", "/spaces/abc/merge/preview", FakeReply::json(404, {{"detail", "No such space"}}));
    const auto result = run_against(server, {"spaces", "merge", "--space-id", "abc", "--into-space-id", "d", "-f"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: /spaces/abc/merge/preview returned 404: No such space\n");
    // The roster is empty, so the name cannot be resolved and the command ends after that one
    // request, before capabilities or preview.
    FakeServer none;
    none.on("GET", "/spaces", FakeReply::json(200, {{"spaces", Json::array()}}));
    const auto unknown = run_against(none, {"spaces", "merge", "--space-id", "abc", "--into", "Gone", "-f"});
    EXPECT_EQ(unknown.err, "error: Unknown Space name or alias: \"Gone\"\n");
    EXPECT_EQ(request_lines(none), (Texts{"GET /spaces"}));
}

}  // namespace
}  // namespace tolv
