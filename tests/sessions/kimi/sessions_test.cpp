/*
 * Checks how Kimi session folders are read and listed, on a file system held in memory. Small
 * helpers build the lines of the wire.jsonl logs, while state.json adds times, the last prompt and
 * a fallback working folder. The reader tests turn one folder into a single merged session, the
 * discovery tests walk from default or given roots, and the last test drives the listing through
 * the command-line probe. Kimi Code and Kimi Work share the reader but have different default
 * roots.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/discover_sessions.h"
#include "sessions/kimi/kimi.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "support/imported_messages.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

using test::role_and_content;

const std::string kKimiSessions = "/home/ann/.kimi-code/sessions/";

// The home folder set here must match kKimiSessions and the place where ~/alt resolves in the
// discovery test.
struct KimiTree : SessionTree {
    KimiTree() : SessionTree("/home/ann") {}
};

// The text goes through a JSON dump, which adds quotes and escapes, but origin is pasted in as it
// is and must be a plain word. A turn with the origin injection or cron_job still reads as a user
// message, yet gives no title.
std::string kimi_user(std::string_view text, std::string_view origin = "user") {
    return R"({"type":"context.append_message","message":{"role":"user","content":)" + Json(std::string(text)).dump() +
           R"(,"origin":{"kind":")" + std::string(origin) + "\"}}}\n";
}

std::string kimi_answer(std::string_view text) {
    return R"({"type":"context.append_loop_event","event":{"type":"content.part","part":)" +
           Json(std::string(text)).dump() + "}}\n" + R"({"type":"context.append_loop_event","event":{"type":"turn.end"}})" +
           "\n";
}

std::string cwd(std::string_view dir) {
    return R"({"type":"config.update","cwd":")" + std::string(dir) + "\"}\n";
}

// The two-agent sample: the main agent's log and one sub-agent's, with the session's state.
TEST(KimiReader, ReadsTheTwoAgentSampleMainAgentFirst) {
    KimiTree tree;
    const std::string dir = kKimiSessions + "wd_project/session_1bcbe023";
    tree.fs.add_file(dir + "/state.json", read_session_fixture("kimi/as-assistant_tools.state.json"));
    tree.fs.add_file(dir + "/agents/main/wire.jsonl", read_session_fixture("kimi/as-assistant_tools.jsonl"));
    tree.fs.add_file(dir + "/agents/agent-0/wire.jsonl", read_session_fixture("kimi/as-subagent_agent-0.jsonl"));

    const ImportedSession session = ok_value(parse_session(tree.io(), "kimi-code", ParseRequest{dir}));
    EXPECT_EQ(session.thread_id, "kimi-code-session_1bcbe023");
    EXPECT_EQ(session.title, "hi");
    // The main log names no working folder; the sub-agent's does.
    EXPECT_EQ(session.workspace, "/private/tmp/as-agent-lab/kimi/project");
    EXPECT_EQ(session.project, "project");
    const Json& metadata = session.metadata.get();
    // The main agent leads although agent-0 comes before it by name.
    EXPECT_EQ(metadata["kimi_agent_names"], Json::parse(R"(["main","agent-0"])"));
    EXPECT_EQ(metadata["created_at"], "2026-08-01T19:33:23.256Z");
    EXPECT_EQ(metadata["last_prompt"], "read README.md then grep for \"Kimi\"");
    // Every message of the main agent comes before the sub-agent's.
    std::size_t first_sub = session.messages.size();
    // first_sub starts at the message count, which means not found yet, and is set once. After
    // that index, a message from any agent but agent-0 fails the check.
    for (std::size_t i = 0; i < session.messages.size(); ++i) {
        const std::string agent = session.messages[i].metadata_json()["kimi_agent_name"];
        if (agent == "agent-0" && first_sub == session.messages.size()) {
            first_sub = i;
        }
        if (first_sub < i) {
            EXPECT_EQ(agent, "agent-0") << i;
        }
        // The ids of a sub-agent carry an extra agent part, which keeps them apart from those of
        // the main log.
        const std::string id = session.messages[i].metadata_json()["external_id"];
        EXPECT_TRUE(id.starts_with(agent == "main" ? "kimi-code-session_1bcbe023-"
                                                   : "kimi-code-session_1bcbe023-agent-agent-0-"))
            << id;
    }
    // Both bounds matter: if either agent had no messages, the loop would pass without proving any
    // order.
    ASSERT_LT(first_sub, session.messages.size());
    EXPECT_GT(first_sub, 0u);
    EXPECT_EQ(role_and_content(session.messages).front(), "user:hi");

    // The same session through its state file or a log, and read again: the same ids.
    const ImportedSession again = ok_value(parse_session(tree.io(), "kimi-code", ParseRequest{dir + "/agents/agent-0/wire.jsonl"}));
    EXPECT_EQ(again.messages, session.messages);
    EXPECT_EQ(ok_value(parse_session(tree.io(), "kimi-code", ParseRequest{dir + "/state.json"})).messages, session.messages);

    // Injected turns are scaffolding: dropped by the import unless asked for.
    const auto scaffolds = std::count_if(session.messages.begin(), session.messages.end(),
                                         [](const Json& m) { return m.contains("_scaffold"); });
    EXPECT_GT(scaffolds, 0);
    const ImportedSession imported =
        ok_value(import_session_file(tree.io(), "kimi-code", ParseRequest{dir}, false));
    EXPECT_EQ(imported.messages.size(), session.messages.size() - static_cast<std::size_t>(scaffolds));
}

TEST(KimiReader, WorkingFolderTitleAndMetadata) {
    KimiTree tree;
    const std::string dir = "/k/s1";
    // A key that is present wins even when it is null: createdAt hides created_at, so null is
    // expected. There is no updatedAt, so updated_at supplies the 5, and the lastPrompt object is
    // passed on unchanged.
    tree.fs.add_file(dir + "/state.json",
                     R"({"createdAt":null,"created_at":"2025-01-01","updated_at":5,"cwd":"/from/state","lastPrompt":{"a":1}})");
    tree.fs.add_file(dir + "/agents/main/wire.jsonl", kimi_user("go", "cron_job") + kimi_answer("done"));
    // The later folder replaces /old and is trimmed. Its trailing slash stays in the workspace but
    // does not disturb the project name, app.
    tree.fs.add_file(dir + "/agents/coder-1/wire.jsonl", cwd("/old") + cwd(" /work/app/ ") + kimi_user("fix it") + kimi_answer("ok"));
    // Logs below agents take precedence over the folder's own wire.jsonl. In s2 further down there
    // is no agents folder, so the own log is read.
    tree.fs.add_file(dir + "/wire.jsonl", kimi_user("never read") + kimi_answer("no"));
    const ImportedSession session = ok_value(parse_kimi_session(tree.io(), dir, kKimiWorkClient));
    EXPECT_EQ(role_and_content(session.messages),
              (std::vector<std::string>{"user:go", "assistant:done", "user:fix it", "assistant:ok"}));
    // The first user text is "go", but its cron_job origin rules it out as a title.
    EXPECT_EQ(session.title, "fix it");
    EXPECT_EQ(session.project, "app");
    EXPECT_EQ(session.workspace, "/work/app/");
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"s1","kimi_work_session_id":"s1","runtime_family":"kimi-code","created_at":null,)"
              R"("updated_at":5,"last_prompt":{"a":1},"cwd":"/work/app/","storage":"wire-jsonl",)"
              R"("kimi_agent_names":["main","coder-1"],)"
              R"("kimi_wire_files":["/k/s1/agents/main/wire.jsonl","/k/s1/agents/coder-1/wire.jsonl"],)"
              R"("original_file_path":"/k/s1"})");

    // The main agent's own working folder wins; the state's comes last.
    tree.fs.add_file(dir + "/agents/main/wire.jsonl", cwd("/main") + kimi_user("go", "cron_job") + kimi_answer("done"));
    EXPECT_EQ(ok_value(parse_kimi_session(tree.io(), dir, kKimiCodeClient)).workspace, "/main");
    tree.fs.add_file("/k/s2/state.json", R"({"cwd":" /from/state "})");
    // The injected question is the one user turn: enough for the session to be accepted, but not
    // for a title, which is built from the last part of the working folder instead.
    tree.fs.add_file("/k/s2/wire.jsonl", kimi_user("q", "injection") + kimi_answer("a"));
    const ImportedSession only_own = ok_value(parse_kimi_session(tree.io(), "/k/s2/wire.jsonl", kKimiCodeClient));
    EXPECT_EQ(only_own.workspace, "/from/state");
    EXPECT_EQ(only_own.title, "Kimi Code session - state");
    EXPECT_EQ(only_own.metadata.get()["kimi_agent_names"], Json::parse(R"(["main"])"));
}

// A missing side is reported apart from emptiness: /k/a has an answer but no question, while /k/b
// has no log. A path that does not exist reads like a folder without logs.
TEST(KimiReader, Failures) {
    KimiTree tree;
    tree.fs.add_file("/k/a/agents/main/wire.jsonl", kimi_answer("only answers"));
    tree.fs.add_file("/k/b/state.json", R"({"title":"x"})");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/k/a", "Kimi Code session needs at least one user and one assistant message"},
        {"/k/b", "No valid user/assistant messages found in Kimi Code session"},
        {"/k/none", "No valid user/assistant messages found in Kimi Code session"},
    };
    for (const auto& c : cases) {
        const SessionError error = error_value(parse_session(tree.io(), "kimi-code", ParseRequest{c.path}));
        EXPECT_EQ(error.message, c.message) << c.path;
        EXPECT_FALSE(error.hint || error.skipped || error.not_found);
    }
}

TEST(KimiDiscovery, FindsSessionsBelowTheRootsOnce) {
    KimiTree tree;
    const std::string pair = kimi_user("q") + kimi_answer("a");
    // A value this large is taken as milliseconds and becomes 1700000000 seconds.
    tree.fs.add_file(kKimiSessions + "wd/s-old/state.json", R"({"updatedAt":1700000000000})");
    tree.fs.add_file(kKimiSessions + "wd/s-old/agents/main/wire.jsonl", cwd("/work/app") + pair, 9 * kSecond);
    // "soon" is not a usable time, so updated_at is tried next. Here a bad value does not block
    // the second key, unlike the null createdAt in the reader test.
    tree.fs.add_file(kKimiSessions + "wd/s-new/state.json", R"({"updatedAt":"soon","updated_at":1800000000})");
    // A session needs no main agent to be listed. The trailing slash does not prevent the match
    // with /work/app, yet project_path keeps it.
    tree.fs.add_file(kKimiSessions + "wd/s-new/agents/helper/wire.jsonl", cwd("/work/app/") + pair);
    tree.fs.add_file(kKimiSessions + "wd/s-file/state.json", R"({"cwd":"/work/app"})");
    // The state holds no time, so the log's modification time, 4 seconds, also serves as
    // updated_at.
    tree.fs.add_file(kKimiSessions + "wd/s-file/agents/main/wire.jsonl", pair, 4 * kSecond);
    tree.fs.add_file(kKimiSessions + "wd/s-users/state.json", R"({"cwd":"/work/app"})");
    tree.fs.add_file(kKimiSessions + "wd/s-users/agents/main/wire.jsonl", kimi_user("q"));
    tree.fs.add_file(kKimiSessions + "wd/s-other/agents/main/wire.jsonl", cwd("/work/other") + pair);
    tree.fs.add_file(kKimiSessions + "wd/s-nocwd/agents/main/wire.jsonl", pair);
    // Only a folder's own wire.jsonl: not found by the walk.
    tree.fs.add_file(kKimiSessions + "wd/s-own/wire.jsonl", cwd("/work/app") + pair);

    DiscoveryRequest request;
    request.project = "/work/app";
    request.mode = "all";
    EXPECT_EQ(test::listing_json(ok_value(discover_sessions(tree.io(), "kimi-code", request))).dump(),
              R"([{"path":"/home/ann/.kimi-code/sessions/wd/s-new","session_id":"s-new","project_name":"app",)"
              R"("project_path":"/work/app/","updated_at":1800000000.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":0.0},)"
              R"({"path":"/home/ann/.kimi-code/sessions/wd/s-old","session_id":"s-old","project_name":"app",)"
              R"("project_path":"/work/app","updated_at":1700000000.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":9.0},)"
              R"({"path":"/home/ann/.kimi-code/sessions/wd/s-file","session_id":"s-file","project_name":"app",)"
              R"("project_path":"/work/app","updated_at":4.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":4.0}])");

    request.project = "*";
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "kimi-code", request))),
              (std::vector<std::string>{"s-new", "s-old", "s-file", "s-nocwd", "s-other"}));
    // Given folders and files replace the default root; each session once.
    request.session_dirs = {kKimiSessions + "wd/s-own", kKimiSessions + "wd/s-old/state.json",
                            kKimiSessions + "wd/s-old/agents/main/wire.jsonl", "/nowhere"};
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "kimi-code", request))),
              (std::vector<std::string>{"s-old", "s-own"}));
    request.session_dirs.clear();
    request.session_id = "s-file";
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "kimi-code", request))),
              std::vector<std::string>{"s-file"});

    // Kimi Work looks in its desktop application's runtime home; an empty listing is the frame's error.
    request.session_id.reset();
    // The sessions added so far lie under the Kimi Code root and must not show up for the other
    // client.
    const SessionError none = error_value(discover_sessions(tree.io(), "kimi-work", request));
    EXPECT_EQ(none.message, "No kimi-work sessions found for project: *");
    EXPECT_TRUE(none.not_found);
    tree.fs.add_file("/home/ann/Library/Application Support/kimi-desktop/daimon-share/daimon/runtime/kimi-code/home/"
                     "sessions/w/s-work/agents/main/wire.jsonl",
                     pair);
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "kimi-work", request))),
              std::vector<std::string>{"s-work"});
    // The variable moves the root: the tilde is expanded, sessions is appended, and the earlier
    // folders are no longer listed.
    tree.env.set("KIMI_CODE_HOME", "~/alt");
    // Even an empty state object marks the folder for the walk, so its own wire.jsonl gets read.
    // s-own had no state file and was passed over.
    tree.fs.add_file("/home/ann/alt/sessions/s-alt/state.json", "{}");
    tree.fs.add_file("/home/ann/alt/sessions/s-alt/wire.jsonl", pair);
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "kimi-code", request))),
              std::vector<std::string>{"s-alt"});
}

// The sync preview of session folders given on the command line, as the probe shows it: the small
// sample has kimi_user turns only and is not listed; the two-agent sample previews its ready messages
// (injected turns left out).
TEST(KimiDiscovery, PreviewOfTheSamples) {
    KimiTree tree;
    tree.fs.add_file("/k/small/state.json", read_session_fixture("kimi/as-state.json"));
    tree.fs.add_file("/k/small/agents/main/wire.jsonl", read_session_fixture("kimi/as-small.jsonl"));
    // Each call gets fresh streams. A failure is printed as JSON on the normal output too, so the
    // error stream must stay empty even when the code is 1.
    const auto run = [&](const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        test::ProbeIo io{tree.fs, tree.env, out, err};
        const int code = test::run_session_probe(args, io);
        EXPECT_EQ(err.str(), "");
        return std::make_pair(code, Json::parse(out.str()));
    };
    const auto [missing, error] = run({"preview", "kimi-code", "__all__", "--session-dir", "/k/small"});
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(error["message"], "No kimi-code sessions found for project: __all__");

    tree.fs.add_file("/k/s1/state.json", read_session_fixture("kimi/as-assistant_tools.state.json"));
    tree.fs.add_file("/k/s1/agents/main/wire.jsonl", read_session_fixture("kimi/as-assistant_tools.jsonl"));
    tree.fs.add_file("/k/s1/agents/agent-0/wire.jsonl", read_session_fixture("kimi/as-subagent_agent-0.jsonl"));
    // /k is the parent of both sessions, so the walk meets small again, and s1 alone is previewed.
    const auto [listed, previews] = run({"preview", "kimi-code", "__all__", "--session-dir", "/k"});
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(previews.dump(), R"([{"thread_id":"kimi-code-s1","title":"hi","messages":33}])");
}

}  // namespace
}  // namespace tolv::sessions
