/*
 * Lays out Codex homes in an in-memory tree and checks which rollouts discovery lists, in what
 * order and with which project data. Home::add writes a session_meta line and one user message at
 * a chosen modification time, and Home::list runs the search for a project and an optional session
 * id. The expected order follows from those times, so the numbers handed to add decide it.
 * Searches meant to fail call the discovery function directly and unwrap its error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sessions/codex/codex.h"
#include "sessions/codex/codex_test_support.h"
#include "sessions/discover_sessions.h"
#include "sessions/session_test_support.h"

namespace tolv::sessions {
namespace {

using namespace codex_test;

const std::string kSessions = "/home/ann/.codex/sessions";

struct Home : SessionTree {
    Home() : SessionTree("/home/ann") {}

    // A payload without "id" stays without one.
    void add(const std::string& path, Json payload, std::int64_t seconds) {
        // Asked before the payload is moved away: meta() gives a payload without an id the id "S",
        // which is erased again below.
        const bool has_id = payload.contains("id");
        Json record = meta(std::move(payload));
        if (!has_id) {
            record["payload"].erase("id");
        }
        fs.add_file(path, line(record) + line(user_event("hi")), seconds * kSecond);
    }
    std::vector<DiscoveredSession> list(std::string_view project, std::optional<std::string> id = std::nullopt) {
        return ok_value(discover_codex_sessions(io(), project, id));
    }
};

TEST(CodexDiscovery, ListsRolloutsOfTheProjectNewestFirst) {
    Home home;
    home.add(kSessions + "/2025/01/01/rollout-a.jsonl", Json{{"id", "a"}, {"cwd", "/work/app"}}, 100);
    // The plain rollout-a.jsonl beside it wins: a-zst is missing even from the "__all__" list
    // below, where its time of 500 would have put it first.
    home.fs.add_file(kSessions + "/2025/01/01/rollout-a.jsonl.zst", compress(line(meta(Json{{"id", "a-zst"}}))), 500 * kSecond);
    home.fs.add_file(kSessions + "/2025/01/02/rollout-b.jsonl.zst",
                     compress(line(meta(Json{{"id", "b"}, {"cwd", "/work/app"}}))), 300 * kSecond);
    home.add(kSessions + "/2025/01/02/rollout-other.jsonl", Json{{"id", "o"}, {"cwd", "/work/other"}}, 400);
    // Without an id the session goes by its file's stem, and archived_sessions is searched along
    // with sessions.
    home.add("/home/ann/.codex/archived_sessions/rollout-2025-01-01T10-00-00-abc.jsonl", Json{{"cwd", "/work/app"}},
             200);
    // From here on the files are newer than the wanted ones, at 600, so one that slipped through
    // would lead the list. They fall out by a delegating originator in another letter case, a
    // review thread, a missing or upper-case "rollout-" prefix, a wrong extension, and a first
    // line that does not parse.
    home.add(kSessions + "/rollout-d.jsonl", Json{{"id", "d"}, {"cwd", "/work/app"}, {"originator", "Plimb-Daemon"}}, 600);
    home.add(kSessions + "/rollout-r.jsonl", Json{{"id", "r"}, {"cwd", "/work/app"}, {"thread_source", "review"}}, 600);
    home.add(kSessions + "/session.jsonl", Json{{"id", "x"}, {"cwd", "/work/app"}}, 600);
    home.add(kSessions + "/ROLLOUT-y.jsonl", Json{{"id", "y"}, {"cwd", "/work/app"}}, 600);
    home.add(kSessions + "/rollout-z.json", Json{{"id", "z"}, {"cwd", "/work/app"}}, 600);
    home.fs.add_file(kSessions + "/rollout-broken.jsonl", "{\n", 600 * kSecond);

    const auto listing = home.list("/work/app");
    EXPECT_EQ(session_ids(listing), (std::vector<std::string>{"b", "rollout-2025-01-01T10-00-00-abc", "a"}));
    EXPECT_EQ(listing[0].path, kSessions + "/2025/01/02/rollout-b.jsonl.zst");
    EXPECT_EQ(listing[0].project_name, "app");
    EXPECT_EQ(listing[0].project_path, "/work/app");
    EXPECT_EQ(listing[0].updated_at, 300);
    EXPECT_EQ(listing[0].file_modified_at, 300);
    EXPECT_EQ(listing[0].user_message_count, 0u);

    // Both "__all__" and "*" lift the project filter while the skipped files stay out; o at 400
    // now comes before b at 300.
    EXPECT_EQ(session_ids(home.list("__all__")),
              (std::vector<std::string>{"o", "b", "rollout-2025-01-01T10-00-00-abc", "a"}));
    EXPECT_EQ(session_ids(home.list("*", "a")), (std::vector<std::string>{"a"}));
    // The project and each recorded folder are compared in their lexical normal form.
    for (const char* project : {"/work/app/", "/work//app", "/work/./app/.", "/work/other/../app"}) {
        EXPECT_EQ(session_ids(home.list(project)), (std::vector<std::string>{"b", "rollout-2025-01-01T10-00-00-abc", "a"}))
            << project;
    }
    // A parent folder does not match: folders are compared whole, not by prefix.
    EXPECT_EQ(session_ids(home.list("/work")), std::vector<std::string>{});
}

TEST(CodexDiscovery, ARecordedFolderIsComparedInItsPlainSpelling) {
    Home home;
    home.add(kSessions + "/rollout-1.jsonl", Json{{"id", "1"}, {"cwd", "/work/app/"}}, 3);
    home.add(kSessions + "/rollout-2.jsonl", Json{{"id", "2"}, {"cwd", "/work/./app//"}}, 2);
    home.add(kSessions + "/rollout-3.jsonl", Json{{"id", "3"}, {"cwd", "/work/lib/../app"}}, 1);
    // The subfolder's session and the one without a folder are the newest here, so a match by
    // mistake would show at the front of the list.
    home.add(kSessions + "/rollout-4.jsonl", Json{{"id", "4"}, {"cwd", "/work/app/sub"}}, 4);
    home.add(kSessions + "/rollout-5.jsonl", Json{{"id", "5"}}, 5);
    const auto listing = home.list("/work/app");
    ASSERT_EQ(session_ids(listing), (std::vector<std::string>{"1", "2", "3"}));
    // The listing keeps the folder as the session recorded it.
    EXPECT_EQ(listing[0].project_path, "/work/app/");
    EXPECT_EQ(listing[1].project_path, "/work/./app//");
    // A session without a folder belongs to no relative project either.
    EXPECT_EQ(session_ids(home.list(".")), std::vector<std::string>{});
}

TEST(CodexDiscovery, ProjectNamesAndTheCodexHome) {
    Home home;
    // The leading "~" stands for the tree's home, /home/ann.
    home.env.set("CODEX_HOME", "~/codex-alt");
    const std::string sessions = "/home/ann/codex-alt/sessions";
    home.add(sessions + "/rollout-1.jsonl", Json{{"id", "1"}, {"cwd", "/work/app/"}}, 3);
    home.add(sessions + "/rollout-2.jsonl", Json{{"id", "2"}, {"cwd", "C:\\work\\app"}}, 2);
    home.add(sessions + "/rollout-3.jsonl", Json{{"id", "3"}, {"cwd", "  "}}, 1);
    home.add(sessions + "/rollout-4.jsonl", Json{{"id", 4}, {"cwd", 7}}, 0);
    const auto listing = home.list("");
    EXPECT_EQ(session_ids(listing), (std::vector<std::string>{"1", "2", "3", "rollout-4"}));
    // The trailing slash leaves an empty last part, so the name is "" rather than absent. A blank
    // cwd gives no name, and a cwd that is a number gives no path.
    EXPECT_EQ(listing[0].project_name, "");
    EXPECT_EQ(listing[0].project_path, "/work/app/");
    EXPECT_EQ(listing[1].project_name, "app");
    EXPECT_EQ(listing[2].project_name, std::nullopt);
    EXPECT_EQ(listing[3].project_path, std::nullopt);

    // A blank CODEX_HOME counts as unset, so the default folders are looked for; the rollouts
    // above lie under codex-alt, so neither default exists.
    home.env.set("CODEX_HOME", "   ");
    const SessionError missing = error_value(discover_codex_sessions(home.io(), "", std::nullopt));
    EXPECT_EQ(missing.message,
              "Codex sessions directories not found: /home/ann/.codex/sessions or /home/ann/.codex/archived_sessions");
    EXPECT_EQ(missing.hint, "Make sure Codex has created sessions");
    EXPECT_FALSE(missing.not_found || missing.skipped);
}

TEST(CodexDiscovery, EverythingSkippedIsTheFramesNotFound) {
    Home home;
    home.add(kSessions + "/rollout-d.jsonl", Json{{"id", "d"}, {"originator", "tessor-daemon"}}, 1);
    // Asked through the shared entry point: the folder exists but its one rollout is delegated,
    // and the error is flagged not_found, unlike the missing directories above.
    const SessionError error = error_value(discover_sessions(home.io(), "codex", {.project = "__all__"}));
    EXPECT_EQ(error.message, "No codex sessions found for project: __all__");
    EXPECT_TRUE(error.not_found);
}

}  // namespace
}  // namespace tolv::sessions
