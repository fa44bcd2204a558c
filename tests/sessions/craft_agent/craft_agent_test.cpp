/*
 * Tests the reader of Craft Agent sessions from single records up to discovery and the
 * command-line probe. A session file starts with a JSON header line, followed by one record per
 * line. The header and the file's place in the tree give the id, workspace and title, and the
 * records become messages. Discovery then finds such files under configured or given folders,
 * filters them by project or id, and lists the latest first. Files live in an in-memory tree whose
 * modification times are set by hand, so the order of a listing is predictable.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "sessions/craft_agent/craft_agent.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "support/memory_file_system.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// Lies inside the tree's home folder, so "~/ws" in the configuration and in given folders names
// the same place.
const std::string kWorkspace = "/home/ann/ws";

struct CraftAgentTree : SessionTree {
    CraftAgentTree() : SessionTree("/home/ann") {}
};

// The session id is fixed to "S" and shows up in external ids such as "craft-agent-S-r1". A record
// that yields no message reads as "none".
std::string message_of(std::string_view record) {
    const auto message = craft_agent_message(Json::parse(record), "S");
    return message ? Json(*message).dump() : "none";
}

TEST(CraftAgentMessages, RecordTypesBecomeLabelledMessages) {
    struct Case {
        std::string record;
        std::string message;
    };
    // Message text is trimmed and labelled, while the metadata keeps the record's raw values under
    // a "craft_" prefix, nulls included. An empty tool content falls back to "toolResult". A
    // "toolDisplayName" that is present but null still hides "toolName", so the label becomes
    // "tool". Error details that are blank or no text are left out of the message but stay in the
    // metadata. The numeric id 5 gives no external id. Types are matched with their case, and
    // content that is a list gives no message.
    const Case cases[] = {
        {R"({"type":"user","content":" Hi ","id":"r1","timestamp":"t"})",
         R"({"role":"user","content":"Hi","timestamp":"t","metadata":{"external_id":"craft-agent-S-r1","craft_message_id":"r1","craft_type":"user"}})"},
        {R"({"type":"tool","content":"","toolResult":" out ","toolName":"Bash","isError":null})",
         R"({"role":"tool","content":"[Tool: Bash]\nout","timestamp":null,"metadata":{"craft_type":"tool","craft_toolName":"Bash","craft_isError":null}})"},
        {R"({"type":"tool","toolDisplayName":null,"toolName":"Bash","content":"x"})",
         R"({"role":"tool","content":"[Tool: tool]\nx","timestamp":null,"metadata":{"craft_type":"tool","craft_toolName":"Bash","craft_toolDisplayName":null}})"},
        {R"({"type":"tool","toolName":"Bash"})", "none"},
        {R"({"type":"error","content":" ","errorTitle":" Failed ","errorDetails":[" a ",""," ",3,"b"]})",
         R"({"role":"assistant","content":"[Error]\nFailed\na\nb","timestamp":null,"metadata":{"craft_type":"error","craft_errorTitle":" Failed ","craft_errorDetails":[" a ",""," ",3,"b"]}})"},
        {R"({"type":"plan","content":"Step"})",
         R"({"role":"assistant","content":"[Plan]\nStep","timestamp":null,"metadata":{"craft_type":"plan"}})"},
        {R"({"type":"warning","content":"careful","id":5})",
         R"({"role":"assistant","content":"careful","timestamp":null,"metadata":{"craft_type":"warning"},"_scaffold":true})"},
        {R"({"type":"auth-request","content":"log in"})",
         R"({"role":"assistant","content":"log in","timestamp":null,"metadata":{"craft_type":"auth-request"},"_scaffold":true})"},
        {R"({"type":"User","content":"x"})", "none"},
        {R"({"type":"thinking","content":"x"})", "none"},
        {R"({"content":"x"})", "none"},
        {R"({"type":"assistant","content":["not","text"]})", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_of(c.record), c.message) << c.record;
    }
}

TEST(CraftAgentMessages, WorkspaceRoot) {
    const MapEnv env{{"HOME", "/home/ann"}};
    // The root is the folder that holds "sessions": dropping "/sessions/s1/session.jsonl" leaves
    // kWorkspace.
    const std::string path = kWorkspace + "/sessions/s1/session.jsonl";
    EXPECT_EQ(craft_agent_workspace_root(env, path, Json::object()), kWorkspace);
    // A path in the header goes before the one derived from the file's place, with "~" expanded
    // from HOME; a blank one, as in the next check, is ignored.
    EXPECT_EQ(craft_agent_workspace_root(env, path, Json::parse(R"({"workspaceRootPath":"~/other"})")), "/home/ann/other");
    EXPECT_EQ(craft_agent_workspace_root(env, path, Json::parse(R"({"workspaceRootPath":" "})")), kWorkspace);
    // The grandparent folder is "/x" and not "sessions", so no root is derived. The bare file name
    // after it has no folders at all and must give nothing as well.
    EXPECT_EQ(craft_agent_workspace_root(env, "/x/s1/session.jsonl", Json::object()), std::nullopt);
    EXPECT_EQ(craft_agent_workspace_root(env, "session.jsonl", Json::object()), std::nullopt);
}

// One user record, one status and one assistant. The status also becomes an assistant message,
// which is why the listings below count two of those. Tests put a header in front of this text,
// and that header must end in a line break or the first record would be joined to it.
const std::string kTurns = R"({"type":"user","content":"Build the thing","id":"a"})" "\n"
                           R"({"type":"status","content":"working"})" "\n"
                           R"({"type":"assistant","content":"Built","id":"b"})" "\n";

TEST(CraftAgentReader, ReadsTheSessionWithItsWorkspace) {
    CraftAgentTree tree;
    // The space shows where an id is made into a slug: the thread id has "run-1", while the
    // metadata and external ids keep "Run 1".
    const std::string path = kWorkspace + "/sessions/Run 1/session.jsonl";
    // A null "name" hides "summary", so the title comes from the first user message. With no "id"
    // in the header, the folder's name serves as session id. "isExtra" is not among the header
    // keys carried over and must not appear in the metadata.
    tree.fs.add_file(path, R"({"model":"m1","name":null,"summary":"ignored","workingDirectory":" ","sdkCwd":"/w",)"
                           R"("lastMessageAt":"2025-01-01T00:00:00Z","isExtra":1})" "\n" + kTurns);
    // The workspace's slug becomes the project, and its id and slug go into the metadata; "other"
    // is dropped.
    tree.fs.add_file(kWorkspace + "/config.json", R"({"slug":"ws","id":"w1","other":2})");
    const auto session = ok_value(parse_craft_agent_session(tree.io(), path));
    // Compared as printed text, so the order of the keys counts as well as their values.
    EXPECT_EQ(test::session_json(session).dump(2), R"({
  "thread_id": "craft-agent-run-1",
  "title": "Build the thing",
  "source": "craft-agent",
  "project": "ws",
  "workspace": "/home/ann/ws",
  "messages": [
    {
      "role": "user",
      "content": "Build the thing",
      "timestamp": null,
      "metadata": {
        "external_id": "craft-agent-Run 1-a",
        "craft_message_id": "a",
        "craft_type": "user"
      }
    },
    {
      "role": "assistant",
      "content": "working",
      "timestamp": null,
      "metadata": {
        "craft_type": "status"
      },
      "_scaffold": true
    },
    {
      "role": "assistant",
      "content": "Built",
      "timestamp": null,
      "metadata": {
        "external_id": "craft-agent-Run 1-b",
        "craft_message_id": "b",
        "craft_type": "assistant"
      }
    }
  ],
  "metadata": {
    "session_id": "Run 1",
    "craft_agent_session_id": "Run 1",
    "source_app": "craft-agent",
    "storage": "jsonl",
    "original_file_path": "/home/ann/ws/sessions/Run 1/session.jsonl",
    "craft_workspace_root": "/home/ann/ws",
    "craft_sdk_cwd": "/w",
    "craft_last_message_at": "2025-01-01T00:00:00Z",
    "craft_working_directory": " ",
    "craft_model": "m1",
    "craft_workspace_id": "w1",
    "craft_workspace_slug": "ws"
  }
})");
}

TEST(CraftAgentReader, TitlesAndFailures) {
    CraftAgentTree tree;
    // The header's id goes before the folder name "a" and is lowered in the thread id. As the file
    // does not lie under a "sessions" folder, there is no workspace root; the workspace is then
    // the working directory and the project stays empty.
    tree.fs.add_file("/x/a/session.jsonl", R"({"id":"A1","summary":"  Named  ","workingDirectory":"/w"})" "\n" + kTurns);
    // Only the first line can be the header: it is blank here, and the valid one on the second
    // line is not used.
    tree.fs.add_file("/x/blank/session.jsonl", "\n" R"({"id":"B"})" "\n" + kTurns);
    // An empty object is refused in the same way as no header.
    tree.fs.add_file("/x/empty/session.jsonl", "{}\n" + kTurns);
    // Has a user message but none from the assistant, so it gets past the header check and fails
    // the later one.
    tree.fs.add_file("/x/users/session.jsonl", R"({"id":"U"})" "\n" R"({"type":"user","content":"x"})");
    const auto a = ok_value(parse_craft_agent_session(tree.io(), "/x/a/session.jsonl"));
    EXPECT_EQ(a.title, "Named");
    EXPECT_EQ(a.thread_id, "craft-agent-a1");
    EXPECT_EQ(a.project, std::nullopt);
    EXPECT_EQ(a.workspace, "/w");
    EXPECT_FALSE(a.metadata.get().contains("craft_workspace_root"));
    // The last path does not exist; it gives the same message as a bad header, not a read error.
    for (const char* path : {"/x/blank/session.jsonl", "/x/empty/session.jsonl", "/x/gone/session.jsonl"}) {
        EXPECT_EQ(error_value(parse_craft_agent_session(tree.io(), path)).message,
                  "Craft Agent session file must contain a JSON header line")
            << path;
    }
    EXPECT_EQ(error_value(parse_craft_agent_session(tree.io(), "/x/users/session.jsonl")).message,
              "Craft Agent session needs at least one user and one assistant message");
}

TEST(CraftAgentDiscovery, WorkspacesFromTheConfiguration) {
    CraftAgentTree tree;
    // The missing folder and the root that is no text are passed over without failing the
    // discovery.
    tree.fs.add_file("/home/ann/.craft-agent/config.json",
                     R"({"workspaces":[{"rootPath":"~/ws"},{"rootPath":"/missing"},{"rootPath":3}]})");
    // Not listed in the configuration above, but still found from its place under "workspaces".
    tree.fs.add_file("/home/ann/.craft-agent/workspaces/w2/config.json", "{}");
    tree.fs.add_dir("/home/ann/.craft-agent/workspaces/w3");
    const auto header = [](std::string_view extra) { return "{" + std::string(extra) + "}\n"; };
    // The trailing slash must not keep this folder from matching "/home/ann/app". The null
    // "lastMessageAt" hides "createdAt", so the update time falls back to the file's own, 7
    // seconds.
    tree.fs.add_file(kWorkspace + "/sessions/s1/session.jsonl",
                     header(R"("workingDirectory":"/home/ann/app/","lastMessageAt":null,"createdAt":"2025-01-01T00:00:00Z")") + kTurns,
                     7 * kSecond);
    // The blank id gives way to the folder's name, and "sdkCwd" stands in for the absent working
    // directory. "lastUsedAt" is in milliseconds: 1800000000000 is listed as 1800000000.0 seconds.
    tree.fs.add_file(kWorkspace + "/sessions/s2/session.jsonl",
                     header(R"("id":" ","sdkCwd":"/home/ann/app","lastUsedAt":1800000000000)") + kTurns, 3 * kSecond);
    // Names no working folder, so it is missing from the search for "/home/ann/app" but appears
    // under "*".
    tree.fs.add_file(kWorkspace + "/sessions/s3/session.jsonl", header(R"("model":"m")") + kTurns, 1 * kSecond);
    // Matches the project but has no assistant message, so it is never listed.
    tree.fs.add_file(kWorkspace + "/sessions/s4/session.jsonl",
                     header(R"("workingDirectory":"/home/ann/app")") + R"({"type":"user","content":"x"})");
    // One folder deeper than the others, which shows that the search goes below the direct
    // children of "sessions".
    tree.fs.add_file("/home/ann/.craft-agent/workspaces/w2/sessions/deep/s5/session.jsonl",
                     header(R"("id":"five","workingDirectory":"/home/ann/other")") + kTurns, 2 * kSecond);

    // s2 comes before s1 although its file is older, 3 seconds against 7, because the order
    // follows the update time and not the file time.
    const auto app = ok_value(discover_craft_agent_sessions(tree.io(), "/home/ann/app", std::nullopt, {}));
    EXPECT_EQ(test::listing_json(app).dump(), R"([)"
              R"({"path":"/home/ann/ws/sessions/s2/session.jsonl","session_id":"s2","project_name":null,)"
              R"("project_path":null,"updated_at":1800000000.0,"user_message_count":1,"assistant_message_count":2,)"
              R"("file_modified_at":3.0},)"
              R"({"path":"/home/ann/ws/sessions/s1/session.jsonl","session_id":"s1","project_name":null,)"
              R"("project_path":null,"updated_at":7.0,"user_message_count":1,"assistant_message_count":2,)"
              R"("file_modified_at":7.0}])");
    // Latest first: 1800000000, then the file times 7, 2 and 1.
    EXPECT_EQ(session_ids(ok_value(discover_craft_agent_sessions(tree.io(), "*", std::nullopt, {}))),
              (std::vector<std::string>{"s2", "s1", "five", "s3"}));
    // The id searched for is the one in the header, not the folder name "s5".
    EXPECT_EQ(session_ids(ok_value(discover_craft_agent_sessions(tree.io(), "", std::string("five"), {}))),
              std::vector<std::string>{"five"});

    // Given folders: a session folder, a workspace, a "sessions" folder, each file once.
    EXPECT_EQ(session_ids(ok_value(discover_craft_agent_sessions(
                  tree.io(), "*", std::nullopt,
                  {"~/ws/sessions/s3", "~/ws", "/home/ann/.craft-agent/workspaces/w2/sessions",
                   kWorkspace + "/sessions/s1/session.jsonl"}))),
              (std::vector<std::string>{"s2", "s1", "five", "s3"}));

    // A session folder reached through a link: the file is listed, and named, by its own path.
    tree.fs.add_symlink("/home/ann/link-s1", kWorkspace + "/sessions/s1");
    // Both folders lead to one file. If the link were kept as its own path, the session would be
    // listed twice, once under the name "link-s1".
    const auto linked =
        ok_value(discover_craft_agent_sessions(tree.io(), "*", std::nullopt, {"~/link-s1", "~/ws/sessions/s1"}));
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].path, kWorkspace + "/sessions/s1/session.jsonl");
    EXPECT_EQ(linked[0].session_id, "s1");

    // Goes through the general entry point, which picks the reader by its name. Finding nothing is
    // an error there, and not_found lets a caller tell it from a failed read.
    DiscoveryRequest request;
    request.project = "/nowhere";
    const auto none = error_value(discover_sessions(tree.io(), "craft-agent", request));
    EXPECT_EQ(none.message, "No craft-agent sessions found for project: /nowhere");
    EXPECT_TRUE(none.not_found);
}

TEST(CraftAgentDiscovery, SaveThroughTheProbe) {
    CraftAgentTree tree;
    tree.fs.add_file(kWorkspace + "/sessions/s1/session.jsonl", R"({"workingDirectory":"/home/ann/app"})" "\n" + kTurns);
    // The probe writes into these streams, so its output can be searched and its errors shown when
    // the exit code is not 0.
    std::ostringstream out;
    std::ostringstream err;
    test::ProbeIo io{tree.fs, tree.env, out, err};
    // This tree has no configuration in the home folder, so the workspace is passed by
    // "--session-dir". The project folder still has to match the header's working directory.
    EXPECT_EQ(test::run_session_probe({"preview", "craft-agent", "/home/ann/app", "--session-dir", kWorkspace}, io), 0)
        << err.str();
    EXPECT_NE(out.str().find("craft-agent-s1"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tolv::sessions
