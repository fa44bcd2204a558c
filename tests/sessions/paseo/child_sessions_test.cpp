/*
 * Checks how a Paseo agent record is resolved to the session of the child tool it launched. A
 * record names a provider, a working folder and one or more handles; the provider picks the
 * child's own reader, and the handles pick sessions from that tool's listing. The first test
 * covers those three lookups alone, the next ones cover listing, import and failures through the
 * general session functions. Records and child transcripts live in one in-memory home, so a test
 * can set file times and see which child counts as newest.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/discover_sessions.h"
#include "sessions/paseo/paseo.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Both folders end in a slash, so the tests append file names directly.
const std::string kAgents = "/home/ann/.paseo/agents/";
const std::string kPiSessions = "/home/ann/.pi/agent/sessions/";
// Compared in full, so a change to the wording of the hint has to be made here too.
constexpr std::string_view kHint =
    "Paseo stores agent records, not full transcripts. Make sure the launched child tool has its own transcript "
    "history, then run tolv t sync --from paseo --all-projects --apply.";

// The home must match the folders above, and "~" in records and requests is resolved against it.
struct PaseoTree : SessionTree {
    PaseoTree() : SessionTree("/home/ann") {}

    // Writes a header line, one question and one answer linked to it by parentId, which is why
    // listings expect one message of each role. The id and folder are pasted in unescaped. The
    // file time matters where children compete for newest or where a listing shows updated_at.
    void add_pi(const std::string& path, std::string_view id, std::string_view cwd, std::int64_t modified_ns = 0) {
        fs.add_file(path,
                    R"({"type":"session","id":")" + std::string(id) + R"(","cwd":")" + std::string(cwd) + "\"}\n" +
                        R"({"type":"message","id":"u","message":{"role":"user","content":"question )" + std::string(id) +
                        R"("}})" "\n" R"({"type":"message","id":"a","parentId":"u","message":{"role":"assistant","content":"answer"}})",
                    modified_ns);
    }
};

TEST(PaseoRecord, ChildToolWorkingFolderAndHandles) {
    struct ClientCase {
        std::string record;
        std::optional<std::string_view> client;
    };
    // Names are trimmed, lower-cased and mapped from aliases. An unsupported top-level provider
    // ends the search, so "gemini" gives nothing even though runtimeInfo says "pi". A blank
    // top-level value falls through to runtimeInfo, but a blank one there does not fall through to
    // persistence, while a number does.
    const ClientCase clients[] = {
        {R"({"provider":" Codex-CLI "})", "codex"},
        {R"({"provider":"gemini","runtimeInfo":{"provider":"pi"}})", std::nullopt},
        {R"({"provider":"  ","runtimeInfo":{"provider":"claude"}})", "claude-code"},
        {R"({"provider":"  ","runtimeInfo":{"provider":" "},"persistence":{"provider":"pi"}})", std::nullopt},
        {R"({"runtimeInfo":{"provider":5},"persistence":{"provider":"OH-MY-PI"}})", "omp"},
        {R"({"provider":"open-code"})", "opencode"},
        {R"({})", std::nullopt},
    };
    for (const ClientCase& c : clients) {
        EXPECT_EQ(paseo_child_client(Json::parse(c.record)), c.client) << c.record;
    }
    // The record's own cwd is trimmed. The fallback from persistence is returned with its spaces,
    // as the next check expects, and a value that is not a string counts as absent.
    EXPECT_EQ(paseo_agent_cwd(Json::parse(R"({"cwd":" /a ","persistence":{"metadata":{"cwd":"/b"}}})")), "/a");
    EXPECT_EQ(paseo_agent_cwd(Json::parse(R"({"cwd":" ","persistence":{"metadata":{"cwd":" /b "}}})")), " /b ");
    EXPECT_EQ(paseo_agent_cwd(Json::parse(R"({"cwd":3})")), std::nullopt);

    using Handles = std::vector<std::string>;
    // A handle found twice is listed once, and a nested object such as sessionFile is searched for
    // its path. "~" is left unexpanded at this stage.
    EXPECT_EQ(paseo_handle_candidates(Json::parse(
                  R"({"persistence":{"sessionId":"abc","metadata":{"threadId":"abc","sessionFile":{"path":"~/x.jsonl"}}}})")),
              (Handles{"abc", "~/x.jsonl"}));
    // runtimeInfo is searched before persistence, and the order of the result follows that.
    // Numbers and arrays yield no handle, so "in-array" is left out, and " t " is trimmed before
    // it is compared with the later "t".
    EXPECT_EQ(paseo_handle_candidates(Json::parse(
                  R"({"runtimeInfo":{"sessionId":{"threadId":" t ","path":"/p","file":5},"extra":{"ids":["in-array"],"nativeHandle":"h"}},)"
                  R"("persistence":{"nativeHandle":[1],"sessionId":"t"}})")),
              (Handles{"t", "/p", "h"}));
}

TEST(PaseoDiscovery, ListsChildSessionsThroughTheirOwnListings) {
    PaseoTree tree;
    // The child file is newer than its record here (100 against 50 seconds). The listing is
    // expected to show 100 as updated_at, while file_modified_at stays with the record at 50.
    tree.add_pi(kPiSessions + "a.jsonl", "s-a", "/work/app", 100 * kSecond);
    tree.add_pi(kPiSessions + "sub/b.jsonl", "s-b", "/work/app", 5 * kSecond);
    // The records that must be ignored below point to this valid session, so "s-c" in a listing
    // means that one of them was followed.
    tree.add_pi(kPiSessions + "c.jsonl", "s-c", "/work/app");
    // Lies outside the folders of Pi and can be reached only through a handle that is its path.
    // The trailing slash still matches the project and is kept in project_path.
    tree.add_pi("/elsewhere/x.jsonl", "s-x", "/work/app/");
    tree.fs.add_file(kAgents + "r1.json",
                     R"({"id":"agent-1","provider":" Pi-Agent ","cwd":" /work/app ","persistence":{"sessionId":"s-a"}})",
                     50 * kSecond);
    // The same child through a second record: listed once, from the first record.
    tree.fs.add_file(kAgents + "r2.json", R"({"provider":"pi","cwd":"/work/app","runtimeInfo":{"sessionId":{"threadId":"s-a"}}})");
    // A session file of the child's kind, and a folder inside the child's own folders, are places.
    tree.fs.add_file(kAgents + "nested/r3.json",
                     R"({"provider":"pi","cwd":"/work/app","persistence":{"metadata":{"sessionFile":"/elsewhere/x.jsonl"}}})",
                     7 * kSecond);
    // The folder holds just b.jsonl, so this record stands for s-b. The child's 5 seconds beat the
    // record's 3, which places it after r3, whose 7 seconds come from the record.
    tree.fs.add_file(kAgents + "r4.json", R"({"provider":"pi","cwd":"/work/app","runtimeInfo":{"extra":{"path":"~/.pi/agent/sessions/sub"}}})",
                     3 * kSecond);
    // The root folder and the home folder are no places of the child: no walk from them.
    tree.fs.add_file(kAgents + "r5.json", R"({"provider":"pi","cwd":"/work/app","persistence":{"sessionId":"/","nativeHandle":"~"}})");
    // These last records each fail for one reason: an unsupported provider, no cwd, the folder of
    // another project, and an upper-case extension.
    tree.fs.add_file(kAgents + "r6.json", R"({"provider":"gemini","cwd":"/work/app","persistence":{"sessionId":"s-c"}})");
    tree.fs.add_file(kAgents + "r7.json", R"({"provider":"pi","persistence":{"sessionId":"s-c"}})");
    tree.fs.add_file(kAgents + "r8.json", R"({"provider":"pi","cwd":"/work/other","persistence":{"sessionId":"s-c"}})");
    tree.fs.add_file(kAgents + "notes.JSON", R"({"provider":"pi","cwd":"/work/app","persistence":{"sessionId":"s-c"}})");

    DiscoveryRequest request;
    request.project = "/work/app";
    request.mode = "all";
    // The path in each entry is that of the agent record, not of the transcript, while the id,
    // project and message counts come from the child. Entries run from the latest updated_at to
    // the earliest: 100, 7, 5.
    EXPECT_EQ(test::listing_json(ok_value(discover_sessions(tree.io(), "paseo", request))).dump(),
              R"([{"path":"/home/ann/.paseo/agents/r1.json","session_id":"s-a","project_name":"app",)"
              R"("project_path":"/work/app","updated_at":100.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":50.0},)"
              R"({"path":"/home/ann/.paseo/agents/nested/r3.json","session_id":"s-x","project_name":"app",)"
              R"("project_path":"/work/app/","updated_at":7.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":7.0},)"
              R"({"path":"/home/ann/.paseo/agents/r4.json","session_id":"s-b","project_name":"app",)"
              R"("project_path":"/work/app","updated_at":5.0,"user_message_count":1,"assistant_message_count":1,)"
              R"("file_modified_at":3.0}])");

    // The session id picks records by their own id or a handle.
    request.session_id = " agent-1 ";
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "paseo", request))), std::vector<std::string>{"s-a"});
    request.session_id = "/elsewhere/x.jsonl";
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "paseo", request))), std::vector<std::string>{"s-x"});

    // Given places replace the default root.
    request.session_id.reset();
    // A given place may be a single record file, and "~" is expanded in it.
    request.session_dirs = {"~/.paseo/agents/r4.json"};
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "paseo", request))), std::vector<std::string>{"s-b"});
    // Naming the file directly does not lift the rule on extensions. Its provider, cwd and handle
    // are all valid, so the extension alone keeps it out.
    request.session_dirs = {"/home/ann/.paseo/agents/notes.JSON"};
    // An empty result is reported as an error with not_found set, not as an empty list.
    const SessionError none = error_value(discover_sessions(tree.io(), "paseo", request));
    EXPECT_EQ(none.message, "No Paseo-managed child sessions found for project: /work/app");
    EXPECT_EQ(none.hint, kHint);
    EXPECT_TRUE(none.not_found);
    EXPECT_FALSE(none.skipped);
}

TEST(PaseoDiscovery, AChildWhoseListingTakesNoPlacesIsFoundByIdOnly) {
    PaseoTree tree;
    const std::string dir = "/home/ann/.claude/projects/-work-app/";
    tree.fs.add_dir("/work/app");
    // Two sessions of one project: c2 appears in no record, so it would show up only if the
    // handles led to a listing of the whole project.
    for (const char* id : {"c1", "c2"}) {
        tree.fs.add_file(dir + id + ".jsonl",
                         R"({"type":"user","sessionId":")" + std::string(id) +
                             R"(","cwd":"/work/app","timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"Hi"}})"
                             "\n"
                             R"({"type":"assistant","timestamp":"2025-01-01T00:00:01Z","message":{"role":"assistant","content":"Yes"}})"
                             "\n");
    }
    // The session file's own path is a handle too; Claude Code's listing reads no given places, so it
    // is looked up as an id and never lists the project's other sessions.
    tree.fs.add_file(kAgents + "r.json",
                     R"({"provider":"claude","cwd":"/work/app","persistence":{"sessionId":"c1","metadata":{"path":")" + dir +
                         R"(c1.jsonl"}}})");
    DiscoveryRequest request;
    request.project = "__all__";
    request.mode = "all";
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "paseo", request))), std::vector<std::string>{"c1"});
    const ImportedSession session = ok_value(parse_session(tree.io(), "paseo", ParseRequest{kAgents + "r.json"}));
    // The imported session carries the identity of the child tool, not of Paseo, although it was
    // asked for through the record.
    EXPECT_EQ(session.thread_id, "claude-code-c1");
    EXPECT_EQ(session.source, "claude-code");
}

TEST(PaseoReader, ImportsTheChildSessionWithTheRecordAdded) {
    PaseoTree tree;
    // The later file time makes s-a the newest child, so choosing s-b below can only come from the
    // requested id.
    tree.add_pi(kPiSessions + "a.jsonl", "s-a", "/work/app", 2 * kSecond);
    tree.add_pi(kPiSessions + "b.jsonl", "s-b", "/work/app", 1 * kSecond);
    // Names both children, s-b as the session id and s-a in the extra data. The top-level provider
    // decides the tool; the one in persistence is merely carried into the metadata.
    tree.fs.add_file(kAgents + "r.json",
                     R"({"id":"agent-1","title":"Fixer","provider":"pi","workspaceId":"w","labels":["x"],"cwd":"/work/app",)"
                     R"("runtimeInfo":{"sessionId":"s-b","extra":{"threadId":"s-a"}},"persistence":{"provider":"pi"}})");
    ParseRequest request{kAgents + "r.json"};
    request.session_id = "s-b";
    const ImportedSession session = ok_value(import_session_file(tree.io(), "paseo", request, false));
    EXPECT_EQ(session.thread_id, "pi-s-b");
    EXPECT_EQ(session.source, "pi");
    const Json& metadata = session.metadata.get();
    // The keys are collected in order, because the check covers their sequence: first those of the
    // Pi reader, then the Paseo ones, then the source times. A field added to any of these groups
    // has to be added to the list.
    std::vector<std::string> keys;
    for (auto it = metadata.begin(); it != metadata.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "pi_session_id", "timestamp", "cwd", "original_file_path",
                                              "branch_entry_count", "total_entry_count", "orchestrator",
                                              "paseo_agent_record", "paseo_agent_id", "paseo_agent_title", "paseo_provider",
                                              "paseo_workspace_id", "paseo_labels", "paseo_runtime_info", "paseo_persistence",
                                              "source_started_at", "source_ended_at", "source_time_basis",
                                              "source_time_complete"}));
    EXPECT_EQ(metadata["orchestrator"], "paseo");
    EXPECT_EQ(metadata["paseo_agent_record"], kAgents + "r.json");
    EXPECT_EQ(metadata["paseo_labels"], Json::parse(R"(["x"])"));
    // Without a session id: the newest child.
    EXPECT_EQ(ok_value(parse_session(tree.io(), "paseo", ParseRequest{kAgents + "r.json"})).thread_id, "pi-s-a");
}

// A record whose provider names Codex imports the rollout its handle names, with the record added.
TEST(PaseoReader, ACodexChildImportsItsRollout) {
    PaseoTree tree;
    // The file name ends in the session id, which is the handle the record below gives.
    const std::string rollout = "/home/ann/.codex/sessions/2025/09/19/rollout-2025-09-19T09-02-12-"
                                "01996135-afde-7911-97f0-d863511eca56.jsonl";
    tree.fs.add_dir("/proj/ds906659/gai/claude-code");
    tree.fs.add_file(rollout, read_session_fixture("codex/vct-rollout-v0.39.jsonl"), kSecond);
    tree.fs.add_file(kAgents + "r.json",
                     R"({"id":"agent-9","provider":" Codex ","cwd":"/proj/ds906659/gai/claude-code",)"
                     R"("persistence":{"sessionId":"01996135-afde-7911-97f0-d863511eca56"}})");
    const ImportedSession session = ok_value(parse_session(tree.io(), "paseo", ParseRequest{kAgents + "r.json"}));
    EXPECT_EQ(session.thread_id, "codex-01996135-afde-7911-97f0-d863511eca56");
    EXPECT_EQ(session.source, "codex");
    EXPECT_FALSE(session.messages.empty());
    const Json& metadata = session.metadata.get();
    EXPECT_EQ(metadata["orchestrator"], "paseo");
    EXPECT_EQ(metadata["paseo_agent_id"], "agent-9");
    // Stored exactly as the record has it, spaces and capital included, although matching the
    // provider ignores both.
    EXPECT_EQ(metadata["paseo_provider"], " Codex ");
    EXPECT_EQ(metadata["paseo_agent_record"], kAgents + "r.json");
}

TEST(PaseoReader, Failures) {
    PaseoTree tree;
    // An empty object is treated like a file that cannot be read and shares the message of the
    // missing one.
    tree.fs.add_file("/r/empty.json", "{}");
    tree.fs.add_file("/r/tool.json", R"({"provider":"gemini","cwd":"/w"})");
    // Has no handle either, so the expected message shows that the cwd is checked before the
    // handles.
    tree.fs.add_file("/r/nocwd.json", R"({"provider":"pi"})");
    // A blank session id counts as no handle at all.
    tree.fs.add_file("/r/nohandle.json", R"({"provider":"pi","cwd":"/w","persistence":{"sessionId":" "}})");
    // A complete record whose handle matches no session. It is checked apart from the table
    // because this is the failure that comes with a hint.
    tree.fs.add_file("/r/nochild.json", R"({"provider":"pi","cwd":"/w","persistence":{"sessionId":"gone"}})");
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/r/missing.json", "Cannot read Paseo agent record"},
        {"/r/empty.json", "Cannot read Paseo agent record"},
        {"/r/tool.json", "Paseo agent provider is not supported for thread sync"},
        {"/r/nocwd.json", "Paseo agent record does not include cwd"},
        {"/r/nohandle.json", "Paseo agent record does not include a child session handle"},
    };
    for (const auto& c : cases) {
        const SessionError error = error_value(parse_session(tree.io(), "paseo", ParseRequest{c.path}));
        EXPECT_EQ(error.message, c.message) << c.path;
        // These errors carry no advice and no flags, so a caller sees them as plain failures of
        // the record.
        EXPECT_FALSE(error.hint || error.skipped || error.not_found);
    }
    const SessionError missing = error_value(parse_session(tree.io(), "paseo", ParseRequest{"/r/nochild.json"}));
    EXPECT_EQ(missing.message, "Paseo agent record points to a child session, but the child transcript was not found");
    // The command in the hint names the child tool, here "pi", and not paseo.
    EXPECT_EQ(missing.hint, "Open the child tool once, or sync that child source directly (for example tolv t sync "
                            "--from pi --all-projects --apply).");
}

}  // namespace
}  // namespace tolv::sessions
