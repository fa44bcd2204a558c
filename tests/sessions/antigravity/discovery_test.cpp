/*
 * Builds small in-memory folders of transcripts, history files and export documents, runs
 * discovery over them, and compares the listing, the session ids or the error. The fixture's
 * helpers place transcripts in the layout that discovery accepts, and `list` calls the Antigravity
 * branch directly; the last test also goes through the general `discover_sessions`. Expected
 * listings are compared as dumped JSON, so the order of sessions counts as much as their fields:
 * the latest `updated_at` comes first.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/antigravity/antigravity_discovery.h"
#include "sessions/discover_sessions.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Both default folders lie under the home folder that the tree below is built with, so changing
// one path without the other leaves discovery with nothing to find.
const std::string kCli = "/home/ann/.gemini/antigravity-cli";
const std::string kApp = "/home/ann/.gemini/antigravity";
constexpr std::string_view kHint =
    "For current Antigravity CLI/2.0 sessions, keep the official "
    "`brain/<conversationId>/.system_generated/logs/transcript.jsonl` files in place and retry. For older "
    "cache-only history, run `antigravity-trajectory extract-all --format json --output-dir <dir>`, then pass "
    "that directory with `--session-dir`.";

// Counts as one user message and two assistant messages: the tool step from MODEL, the
// PLANNER_RESPONSE from SYSTEM and the line that is not JSON add nothing. The expected counts of 1
// and 2 below rest on this.
const std::string kTurns = R"({"source":"USER_EXPLICIT","type":"USER_INPUT"})" "\n"
                           R"({"source":"MODEL","type":"PLANNER_RESPONSE"})" "\n"
                           R"({"source":"MODEL","type":"VIEW_FILE"})" "\n"
                           R"({"source":"SYSTEM","type":"PLANNER_RESPONSE"})" "\n"
                           "not json\n"
                           R"({"source":"MODEL","type":"PLANNER_RESPONSE"})" "\n";

struct AntigravityDiscoveryTree : SessionTree {
    AntigravityDiscoveryTree() : SessionTree("/home/ann") {}

    // Returns the path it wrote, so that an expected listing can be put together from it.
    std::string transcript(const std::string& app, const std::string& id, const std::string& lines,
                           std::int64_t modified_ns = 0) {
        const std::string path = app + "/brain/" + id + "/.system_generated/logs/transcript.jsonl";
        fs.add_file(path, lines, modified_ns);
        return path;
    }

    // Without an id the whole project is listed; without dirs, the environment variable or the
    // default folders decide where to look.
    SessionResult<std::vector<DiscoveredSession>> list(std::string project, std::optional<std::string> id = std::nullopt,
                                                       std::vector<std::string> dirs = {}) {
        return discover_antigravity_sessions(io(), project, id, dirs);
    }
};

// Pastes its arguments in as raw JSON without escaping. `extra` lands inside the session object
// right after the id, so it must begin with a comma: `,"last_modified":5` gives
// `{"session":{"cascade_id":"e2","last_modified":5},"steps":[]}`.
std::string export_document(std::string_view cascade, std::string_view steps, std::string_view extra = "") {
    return R"({"session":{"cascade_id":")" + std::string(cascade) + R"(")" + std::string(extra) + R"(},"steps":)" +
           std::string(steps) + "}";
}

TEST(AntigravityDiscovery, ListsTranscriptsWithTheirHistory) {
    AntigravityDiscoveryTree tree;
    // The padded id still matches c1, the blank path is dropped, and `/work/app/` equals the
    // project `/work/app`. The timestamp is in milliseconds, so 1700000000000 is listed as
    // 1700000000.0, and the later c1 record neither lowers it nor moves the session elsewhere. The
    // time of c2 cannot be read, so its file time of 8 seconds stands in.
    tree.fs.add_file(kCli + "/history.jsonl",
                     R"({"conversationId":"other","workspace":"/work/app"})" "\n"
                     "garbage\n"
                     R"({"conversationId":" c1 ","workspacePaths":["  ","/work/app/"],"timestamp":1700000000000})" "\n"
                     R"({"conversationId":"c1","workspace":"/elsewhere","timestamp":5})" "\n"
                     R"({"conversationId":"c2","workspace":"/work/app","timestamp":"not a time"})" "\n"
                     R"({"conversationId":"c3","workspace":"/work/other"})" "\n");
    const std::string c1 = tree.transcript(kCli, "c1", kTurns, 9 * kSecond);
    // An event from USER_EXPLICIT counts as a user message even without a type.
    const std::string c2 = tree.transcript(kCli, "c2", R"({"source":"USER_EXPLICIT"})", 8 * kSecond);
    tree.transcript(kCli, "c3", kTurns);
    tree.transcript(kCli, "c4", kTurns);  // no history record
    // Holds no counted event, so c5 is left out even when all projects are listed.
    tree.transcript(kCli, "c5", R"({"source":"MODEL","type":"VIEW_FILE"})");
    // c6 and c7 have good content but lack the `.system_generated` folder, and the path alone
    // keeps them out.
    tree.fs.add_file(kCli + "/brain/c6/logs/transcript.jsonl", kTurns);
    tree.fs.add_file(kCli + "/brain/c7/other/logs/transcript.jsonl", kTurns);
    // The same conversation under the second default folder is listed again.
    tree.transcript(kApp, "c1", kTurns, 2 * kSecond);
    // This record has no timestamp, so the second c1 shows its file time of 2.0. The time recorded
    // for c1 in the first folder's history does not carry over.
    tree.fs.add_file(kApp + "/history.jsonl", R"({"conversationId":"c1","workspace":"/work/app"})");
    // Exports are never read from the default folders.
    tree.fs.add_file(kCli + "/exports/e.json", export_document("e1", "[]"));

    EXPECT_EQ(test::listing_json(ok_value(tree.list("/work/app"))).dump(),
              R"([{"path":")" + c1 + R"(","session_id":"c1","project_name":null,"project_path":null,)"
              R"("updated_at":1700000000.0,"user_message_count":1,"assistant_message_count":2,"file_modified_at":9.0},)"
              R"({"path":")" + c2 + R"(","session_id":"c2","project_name":null,"project_path":null,)"
              R"("updated_at":8.0,"user_message_count":1,"assistant_message_count":0,"file_modified_at":8.0},)"
              R"({"path":")" + kApp + R"(/brain/c1/.system_generated/logs/transcript.jsonl","session_id":"c1",)"
              R"("project_name":null,"project_path":null,"updated_at":2.0,"user_message_count":1,)"
              R"("assistant_message_count":2,"file_modified_at":2.0}])");
    // Every project: every transcript with a counted event, with or without workspaces.
    EXPECT_EQ(session_ids(ok_value(tree.list("*"))), (std::vector<std::string>{"c1", "c2", "c1", "c3", "c4"}));
    // A requested id lists a transcript without workspace information, and is trimmed.
    EXPECT_EQ(session_ids(ok_value(tree.list("/work/app", std::string(" c4 ")))), std::vector<std::string>{"c4"});
}

TEST(AntigravityDiscovery, ExportsAndTheirDeDuplication) {
    AntigravityDiscoveryTree tree;
    const std::string dir = "/exports";
    // An export folder may hold a `brain` tree as well. The id t1 then exists twice, and the
    // transcript is the one listed, not `a-t1.json`.
    tree.transcript(dir, "t1", kTurns, 3 * kSecond);
    tree.fs.add_file(dir + "/a-t1.json", export_document("t1", "[]"));
    // Shows that the extension matches in either case, that the id and the workspace path are
    // trimmed, and that `last_modified` wins over the file time of 4 seconds. The step of type
    // OTHER is not counted.
    tree.fs.add_file(dir + "/b.JSON",
                     export_document(" e1 ",
                                     R"([{"type":"CORTEX_STEP_TYPE_USER_INPUT"},{"type":"CORTEX_STEP_TYPE_PLANNER_RESPONSE"},)"
                                     R"({"type":"CORTEX_STEP_TYPE_PLANNER_RESPONSE"},{"type":"OTHER"}])",
                                     R"(,"last_modified":"2025-01-01T00:00:00Z","workspace_paths":[" /work/app "])"),
                     4 * kSecond);
    tree.fs.add_file(dir + "/c-dup.json", export_document("e1", "[]"));
    // An empty list of steps is enough for an export to be listed, with both counts at 0, unlike a
    // transcript without counted events.
    tree.fs.add_file(dir + "/d-empty.json", export_document("e2", "[]", R"(,"last_modified":1700000000000)"));
    // The next three are dropped for one reason each: steps that are not a list, the file name
    // `manifest` in spite of a valid document, and an id that is blank once trimmed.
    tree.fs.add_file(dir + "/e-nosteps.json", export_document("e3", "{}"));
    tree.fs.add_file(dir + "/manifest.JSON", export_document("e4", "[]"));
    tree.fs.add_file(dir + "/f-blank.json", export_document("  ", "[]"));
    tree.fs.add_file(dir + "/g-other.json", export_document("e5", "[]", R"(,"workspace_paths":["/work/other"])"));

    tree.env.set("TOLV_ANTIGRAVITY_EXPORT_DIR", " /exports ");
    const auto listing = ok_value(tree.list("*"));
    EXPECT_EQ(test::listing_json(listing).dump(),
              R"([{"path":"/exports/b.JSON","session_id":"e1","project_name":null,"project_path":null,)"
              R"("updated_at":1735689600.0,"user_message_count":1,"assistant_message_count":2,"file_modified_at":4.0},)"
              R"({"path":"/exports/d-empty.json","session_id":"e2","project_name":null,"project_path":null,)"
              R"("updated_at":1700000000.0,"user_message_count":0,"assistant_message_count":0,"file_modified_at":0.0},)"
              R"({"path":"/exports/brain/t1/.system_generated/logs/transcript.jsonl","session_id":"t1",)"
              R"("project_name":null,"project_path":null,"updated_at":3.0,"user_message_count":1,)"
              R"("assistant_message_count":2,"file_modified_at":3.0},)"
              R"({"path":"/exports/g-other.json","session_id":"e5","project_name":null,"project_path":null,)"
              R"("updated_at":0.0,"user_message_count":0,"assistant_message_count":0,"file_modified_at":0.0}])");
    // e2 and t1 carry no workspace and e5 names another one, so a listing by project leaves just
    // e1.
    EXPECT_EQ(session_ids(ok_value(tree.list("/work/app"))), std::vector<std::string>{"e1"});
    // Session folders given win over the variable; a single export file is a root of its own.
    EXPECT_EQ(session_ids(ok_value(tree.list("*", std::nullopt, {"/exports/d-empty.json"}))),
              std::vector<std::string>{"e2"});
}

TEST(AntigravityDiscovery, ErrorsReplaceTheFramesOwn) {
    AntigravityDiscoveryTree tree;
    const SessionError none = error_value(tree.list("/work/app"));
    EXPECT_EQ(none.message, "No Antigravity sessions found for project: /work/app");
    EXPECT_EQ(none.hint, kHint);
    EXPECT_TRUE(none.not_found);
    // A requested id that is missing gets its own message, with the id trimmed, and does not set
    // `not_found` as an empty project does.
    const SessionError missing = error_value(tree.list("/work/app", std::string(" abc ")));
    EXPECT_EQ(missing.message, "Antigravity session abc was not found in official transcripts or decoded exports");
    EXPECT_EQ(missing.hint, kHint);
    EXPECT_FALSE(missing.not_found || missing.skipped);

    // Through the frame under an alias: the branch's own error, unchanged.
    tree.transcript(kCli, "c1", kTurns);
    DiscoveryRequest request;
    request.project = "/work/app";
    EXPECT_EQ(error_value(discover_sessions(tree.io(), "google-antigravity", request)).message,
              "No Antigravity sessions found for project: /work/app");
    // c1 has no history record, so the project path above cannot match it, while `__all__` lists
    // it. The source name is accepted with a leading space.
    request.project = "__all__";
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), " antigravity-cli", request))),
              std::vector<std::string>{"c1"});
}

}  // namespace
}  // namespace tolv::sessions
