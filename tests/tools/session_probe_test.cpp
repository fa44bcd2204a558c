/*
 * Checks the session probe at three levels: its JSON builders on hand-made values, whole command
 * lines through `run_session_probe`, and the built binary as a separate process. String streams
 * stand for stdout and stderr, so a test can compare exit code, result and complaint separately.
 * The in-process command tests read from a memory file system, except the one that copies a
 * fixture into a temporary home and reads it from disk.
 */
#include "tools/session_probe.h"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "core/env.h"
#include "core/file_system.h"
#include "fake_server/temp_dir.h"
#include "sessions/common/imported_message.h"
#include "support/memory_file_system.h"
#include "support/run_tolv.h"

namespace tolv::test {
namespace {

// Two tests share this text: the program test compares all of it, the escaping test cuts it at `.
// Supported: ` and puts its own client name in front. A client added to the supported list has to
// be added here in the same place.
constexpr std::string_view kUnsupported =
    "Unsupported client: Codex. Supported: antigravity, claude-code, codebuddy, workbuddy, codex, cursor, ekko, "
    "grok, gemini-cli, kimi-code, kimi-work, zcode, mimo-code, omp, opencode, pi, craft-agent, proma, hermes, "
    "devin, paseo";

TEST(SessionProbe, PrintsAHandBuiltSessionExactly) {
    sessions::ImportedSession session;
    session.thread_id = "cursor-abc";
    session.title = "Fix the \u00e9l\u00e8ve bug";
    session.source = "cursor";
    session.workspace = "/home/me/app";
    // A number is read as seconds since 1970: 1700000000 comes out as 2023-11-14T22:13:20, with no
    // zone suffix. This message has no metadata, so its object has no `metadata` key, while the
    // null timestamp of the next one stays as an explicit null.
    session.messages.push_back(sessions::build_message("user", "Fix it", Json(1700000000)));
    session.messages.push_back(
        sessions::build_message("assistant", "Done", Json(nullptr), Json::parse(R"({"external_id": "m2"})")));
    session.metadata.get()["session_id"] = "abc";
    session.metadata.get()["original_file_path"] = "/t/abc.jsonl";

    EXPECT_EQ(session_json(session).dump(2), R"({
  "thread_id": "cursor-abc",
  "title": "Fix the élève bug",
  "source": "cursor",
  "project": null,
  "workspace": "/home/me/app",
  "messages": [
    {
      "role": "user",
      "content": "Fix it",
      "timestamp": "2023-11-14T22:13:20"
    },
    {
      "role": "assistant",
      "content": "Done",
      "timestamp": null,
      "metadata": {
        "external_id": "m2"
      }
    }
  ],
  "metadata": {
    "session_id": "abc",
    "original_file_path": "/t/abc.jsonl"
  }
})");

    // Printed a message at a time, the same bytes as the tree printed whole.
    session.messages.back().scaffold = true;
    // Newline, quotes, a control byte, nested and empty containers are where a printer working
    // piece by piece could differ from the one that prints the tree.
    session.messages.push_back(sessions::build_message("user", "a\nb \"c\" \x01", Json("1700000000"),
                                                       Json::parse(R"({"parts":[{"n":1},[]],"empty":{}})")));
    // The default session adds the case of an empty message list.
    for (const sessions::ImportedSession& printed : {session, sessions::ImportedSession{}}) {
        std::ostringstream whole;
        write_pretty_json(whole, session_json(printed));
        std::ostringstream streamed;
        write_session_json(streamed, printed);
        // The streamed form ends its line itself; `write_pretty_json` leaves that to its caller.
        EXPECT_EQ(streamed.str(), whole.str() + "\n");
    }
}

TEST(SessionProbe, ListingAndErrorObjects) {
    sessions::DiscoveredSession entry;
    entry.path = "/p/s.jsonl";
    entry.session_id = "s";
    entry.project_path = "/p";
    entry.updated_at = 1700000000.5;
    entry.user_message_count = 2;
    // Set as a whole number but expected as 1700000001.0, because the field holds a floating
    // value.
    entry.file_modified_at = 1700000001;
    EXPECT_EQ(listing_json({entry}).dump(),
              R"([{"path":"/p/s.jsonl","session_id":"s","project_name":null,"project_path":"/p",)"
              R"("updated_at":1700000000.5,"user_message_count":2,"assistant_message_count":0,)"
              R"("file_modified_at":1700000001.0}])");
    sessions::SessionError error("gone", "look elsewhere");
    error.not_found = true;
    EXPECT_EQ(session_error_json(error).dump(),
              R"({"message":"gone","hint":"look elsewhere","skipped":false,"not_found":true})");
}

TEST(SessionProbe, CommandLines) {
    MemoryFileSystem fs;
    const MapEnv env;
    // An empty `out` means that nothing may reach stdout; otherwise it is compared as parsed JSON,
    // so indentation does not matter here.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    const std::string usage =
        "usage: session_probe parse <client> <path> [--full] [--truncate] [--session-id ID] | "
        "list <client> <project> [--mode M] [--session-id ID] [--session-dir D]... | "
        "preview <client> <project> [--session-dir D]... | "
        "codex-batch <path> <batch size> [--cursor FILE]\n";
    // The rows expecting code 2 fail on the command line itself: a missing or non-numeric
    // argument, an option without its value, an unknown one, or one belonging to another command
    // (`--full` with `list`, `--mode` with `parse`). The last two rows are well formed, so their
    // failure is an error object on stdout with code 1. Spaces around the client name are
    // tolerated.
    const Case cases[] = {
        {{"codex-batch", "/r.jsonl"}, 2, "", usage},
        {{"codex-batch", "/r.jsonl", "many"}, 2, "", usage},
        {{"codex-batch", "/r.jsonl", "1", "--cursor"}, 2, "", usage},
        {{}, 2, "", usage},
        {{"show", "codex"}, 2, "", usage},
        {{"parse", "codex"}, 2, "", usage},
        {{"list", "codex", "/p", "--session-dir"}, 2, "", usage},
        {{"list", "codex", "/p", "--bogus"}, 2, "", usage},
        {{"list", "codex", "/p", "--full"}, 2, "", usage},
        {{"parse", "codex", "/p", "--mode", "all"}, 2, "", usage},
        {{"parse", " google-antigravity ", "/x"},
         1,
         R"({"message":"Antigravity export is missing `session`","hint":null,"skipped":false,"not_found":false})",
         ""},
        {{"list", "hermes", "/p", "--session-dir", "/d"},
         1,
         R"({"message":"No hermes sessions found for project: /p","hint":null,"skipped":false,"not_found":true})",
         ""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        ProbeIo io{fs, env, out, err};
        EXPECT_EQ(run_session_probe(c.args, io), c.code);
        EXPECT_EQ(err.str(), c.err);
        if (!c.out.empty()) {
            EXPECT_EQ(Json::parse(out.str()), Json::parse(c.out));
        } else {
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(SessionProbe, ClientNamesThatAreNoPlainTextComeOutEscaped) {
    MemoryFileSystem fs;
    const MapEnv env;
    const std::string supported(kUnsupported.substr(kUnsupported.find(". Supported: ")));
    struct Case {
        std::string client;
        std::string shown;
    };
    const Case cases[] = {
        {"x\u009b" "2J\x7f", "x\\u009b2J\\u007f"},
        {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        ProbeIo io{fs, env, out, err};
        EXPECT_EQ(run_session_probe({"parse", c.client, "/x"}, io), 1);
        EXPECT_EQ(err.str(), "");
        // Compared as raw bytes, because parsing the JSON would turn the escapes back into the
        // characters they stand for.
        EXPECT_EQ(out.str(), "{\n  \"message\": \"Unsupported client: " + c.shown + supported +
                                 "\",\n  \"hint\": null,\n  \"skipped\": false,\n  \"not_found\": false\n}\n");
    }
}

// A home folder made of the sub-agent fixture: the main transcript in the project folder of /tmp,
// the sub-agent's transcript in a folder of its session, which listings do not enter.
TEST(SessionProbe, ListsAndPreviewsAFixtureHome) {
    TempDir home;
    std::filesystem::create_directories(home.file(".claude/projects"));
    // The folder name `-tmp` stands for the project path /tmp, which the runs below pass.
    std::filesystem::copy(std::string(TOLV_FIXTURES) + "/sessions/claude-code/subagent", home.file(".claude/projects/-tmp"),
                          std::filesystem::copy_options::recursive);
    DiskFileSystem fs;
    // HOME is the temporary folder, so the result cannot depend on the sessions of whoever runs
    // the tests.
    const MapEnv env{{"HOME", home.path()}};
    const auto run = [&](const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        ProbeIo io{fs, env, out, err};
        const int code = run_session_probe(args, io);
        EXPECT_EQ(err.str(), "");
        return std::make_pair(code, Json::parse(out.str()));
    };
    const std::string main_path = home.file(".claude/projects/-tmp/0a1b2c3d-4e5f-4061-8071-2a3b4c5d6e7f.jsonl");

    const auto [listed, listing] = run({"list", "claude-code", "/tmp", "--mode=current"});
    EXPECT_EQ(listed, 0);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["path"], main_path);
    EXPECT_EQ(listing[0]["session_id"], "0a1b2c3d-4e5f-4061-8071-2a3b4c5d6e7f");

    const auto [previewed, previews] = run({"preview", "claude-code", "/tmp"});
    EXPECT_EQ(previewed, 0);
    EXPECT_EQ(previews.dump(),
              R"([{"thread_id":"claude-code-0a1b2c3d-4e5f-4061-8071-2a3b4c5d6e7f",)"
              R"("title":"Delegate a repo search to a subagent","messages":2}])");

    // The sub-agent's transcript read on its own: its tool result gives no text, so no message.
    const auto [parsed, child] = run({"parse", "claude-code", home.file(".claude/projects/-tmp/0a1b2c3d-4e5f-4061-8071-2a3b4c5d6e7f/subagents/agent-a0ad4f44468bdf20d.jsonl")});
    EXPECT_EQ(parsed, 0);
    // The thread id is the client name, a dash and the file's name without its extension.
    EXPECT_EQ(child["thread_id"], "claude-code-agent-a0ad4f44468bdf20d");
    EXPECT_EQ(child["messages"].size(), 2u);
    EXPECT_EQ(child["metadata"]["source_time_basis"], "message_timestamp");

    const auto [missing, error] = run({"list", "claude-code", "/elsewhere"});
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(error["message"], "Claude Code session directory not found for project: /elsewhere");
}

// A batch of the incremental Codex reader and the cursor that goes on after it, as a later run reads it.
TEST(SessionProbe, ReadsCodexBatchesOnFromAPrintedCursor) {
    MemoryFileSystem fs;
    const MapEnv env;
    fs.add_file("/r/rollout-a.jsonl",
                R"({"type":"session_meta","payload":{"id":"a"}})" "\n"
                R"({"type":"event_msg","payload":{"type":"user_message","message":"one"}})" "\n"
                R"({"type":"event_msg","payload":{"type":"agent_message","message":"two"}})" "\n");
    std::ostringstream out;
    std::ostringstream err;
    ProbeIo io{fs, env, out, err};
    // A batch of one message stops after `one`, so `reached_end` is false and the cursor has to
    // carry what the rest needs, such as the title taken from the first user message.
    ASSERT_EQ(run_session_probe({"codex-batch", "/r/rollout-a.jsonl", "1"}, io), 0);
    const Json first = Json::parse(out.str());
    EXPECT_EQ(first["session"]["messages"].size(), 1u);
    EXPECT_EQ(first["reached_end"], false);
    EXPECT_EQ(first["cursor"]["parser_mode"], "event");
    EXPECT_EQ(first["cursor"]["title"], "one");
    fs.add_file("/cursor.json", first["cursor"].dump());
    // `io` keeps pointing at the same stream; without emptying it the next parse would meet two
    // JSON documents.
    out.str("");
    ASSERT_EQ(run_session_probe({"codex-batch", "/r/rollout-a.jsonl", "5", "--cursor", "/cursor.json"}, io), 0);
    const Json second = Json::parse(out.str());
    EXPECT_EQ(second["session"]["messages"][0]["content"], "two");
    EXPECT_EQ(second["reset_reason"], nullptr);
    EXPECT_EQ(second["reached_end"], true);
    // Three lines read in all, the `session_meta` line included.
    EXPECT_EQ(second["cursor"]["line_ordinal"], 3);
    out.str("");
    // A transcript given as the cursor is refused with code 2 and a message of its own instead of
    // the usage line. The check of `err` covers the earlier runs too, as that stream is not
    // emptied between them.
    EXPECT_EQ(run_session_probe({"codex-batch", "/r/rollout-a.jsonl", "5", "--cursor", "/r/rollout-a.jsonl"}, io), 2);
    EXPECT_EQ(err.str(), "not a cursor: /r/rollout-a.jsonl\n");
}

// The name is matched by case: `Codex` is refused although `codex` is in the list.
TEST(SessionProbe, RunsAsAProgram) {
    const RunResult result = run_tolv({"parse", "Codex", "/nowhere"}, RunOptions{.program = SESSION_PROBE_BINARY});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "{\n  \"message\": \"" + std::string(kUnsupported) +
                              "\",\n  \"hint\": null,\n  \"skipped\": false,\n  \"not_found\": false\n}\n");
}

}  // namespace
}  // namespace tolv::test
