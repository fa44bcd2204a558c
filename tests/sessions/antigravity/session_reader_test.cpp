// The Antigravity reader: transcripts in the application's layout (with its history), decoded export
// documents, and the rendering of their steps.
#include "sessions/antigravity/antigravity_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sessions/session_test_support.h"
#include "tools/session_probe.h"

namespace tolv::sessions {
namespace {

// The reader takes the conversation id `conv-1` from this path, not from the lines of the
// transcript. The matching history file is `/app/history.jsonl`, beside the `brain` folder.
const std::string kLogs = "/app/brain/conv-1/.system_generated/logs/";

// Reads in binary mode so that the bytes reach the reader unchanged. A file that cannot be opened
// gives an empty string, so the failure shows up later, in the parse.
std::string antigravity_fixture(const std::string& name) {
    std::ifstream in(std::string(TOLV_FIXTURES) + "/sessions/antigravity/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct AntigravityTree : SessionTree {
    AntigravityTree() : SessionTree("/home/me") {}
    // With `truncate` left false, long command output is kept whole.
    SessionResult<ImportedSession> parse(const std::string& path, bool truncate = false) {
        return parse_antigravity_session(io(), path, truncate);
    }
};

TEST(AntigravityReader, TranscriptOfTheApplicationsLayout) {
    AntigravityTree tree;
    tree.fs.add_file(kLogs + "transcript.jsonl", antigravity_fixture("as-cli_small.jsonl"));
    const ImportedSession session = ok_value(tree.parse(kLogs + "transcript.jsonl"));
    // Pins the full result, key order included. The title is the text inside the USER_REQUEST
    // tags, while the message content keeps the tags and the settings block after them. Without a
    // history file the project and workspace are null, but `workspace_paths` is still present as
    // an empty list.
    EXPECT_EQ(test::session_json(session).dump(2), R"({
  "thread_id": "conv-1",
  "title": "List the files.",
  "source": "antigravity",
  "project": null,
  "workspace": null,
  "messages": [
    {
      "role": "user",
      "content": "<USER_REQUEST>\nList the files.\n</USER_REQUEST>\n<USER_SETTINGS_CHANGE>\nThe user changed setting `Model Selection` from None to Gemini 3.5 Flash (Medium).\n</USER_SETTINGS_CHANGE>",
      "timestamp": "2026-06-26T21:16:16Z",
      "metadata": {
        "antigravity_transcript_source": "USER_EXPLICIT",
        "antigravity_step_type": "USER_INPUT",
        "antigravity_step_index": 0
      }
    },
    {
      "role": "assistant",
      "content": "The directory contains a.txt and b.txt.",
      "timestamp": "2026-06-26T21:16:21Z",
      "metadata": {
        "antigravity_transcript_source": "MODEL",
        "antigravity_step_type": "PLANNER_RESPONSE",
        "antigravity_step_index": 6
      }
    }
  ],
  "metadata": {
    "session_id": "conv-1",
    "source_app": "antigravity",
    "transcript_format": "antigravity-hook-jsonl",
    "workspace_paths": [],
    "original_file_path": "/app/brain/conv-1/.system_generated/logs/transcript.jsonl"
  }
})");
}

TEST(AntigravityReader, HistoryGivesTitleAndWorkspace) {
    AntigravityTree tree;
    // Longer than the 80 characters at which a title made from a prompt is cut, to show that a
    // title from the history is kept whole.
    const std::string long_title(100, 'x');
    // Step indexes are line positions counted from 0, and blank or unreadable lines use one up
    // too: the user line is at 2, the skipped TOOL line at 3 and the answer at 4. A null
    // `created_at` falls through to `timestamp`, here in seconds.
    tree.fs.add_file(kLogs + "transcript.jsonl",
                     "\n{not json\n"
                     R"({"source":"USER_EXPLICIT","content":"  hi  ","id":7,"created_at":null,"timestamp":1700000000})"
                     "\n" R"({"source":"MODEL","type":"TOOL","content":"skipped"})" "\n"
                     R"({"source":"MODEL","type":"PLANNER_RESPONSE","content":"ok","id":null})");
    // The array line and the record of another conversation are passed over. From the matching
    // record, the blank path and the number are dropped, and `workspace` repeats the first path,
    // so a single path remains.
    tree.fs.add_file("/app/history.jsonl",
                     R"({"conversationId":"other","display":"Wrong"})" "\n" "[1]\n"
                     R"({"conversationId":" conv-1 ","display":" )" + long_title +
                         R"( ","workspacePaths":["C:\\src\\proj"," ",5],"workspace":"C:\\src\\proj"})" "\n");
    const ImportedSession session = ok_value(tree.parse(kLogs + "transcript.jsonl"));
    EXPECT_EQ(session.title, long_title);
    EXPECT_EQ(session.workspace, "C:\\src\\proj");
    // The project is the last part of the path, also when the separators are backslashes.
    EXPECT_EQ(session.project, "proj");
    EXPECT_EQ(session.metadata.get()["workspace_paths"].dump(), R"(["C:\\src\\proj"])");
    ASSERT_EQ(session.messages.size(), 2u);
    EXPECT_EQ(Json(session.messages[0]).dump(),
              R"({"role":"user","content":"hi","timestamp":"2023-11-14T22:13:20","metadata":{)"
              R"("antigravity_transcript_source":"USER_EXPLICIT","antigravity_step_type":"",)"
              R"("antigravity_step_index":2,"antigravity_step_id":7}})");
    // An id of null leaves the key out altogether, whereas the 7 of the first message is copied.
    EXPECT_EQ(session.messages[1].metadata_json()["antigravity_step_index"], 4);
    EXPECT_FALSE(session.messages[1].metadata_json().contains("antigravity_step_id"));
}

TEST(AntigravityReader, TitlesFromTheFirstPrompt) {
    struct Case {
        std::string content;
        std::string title;
    };
    // The tag needs its closing partner: without one, the whole prompt becomes the title, tag
    // included. A prompt of 100 characters gives the first 80 and three dots, 83 in all.
    const Case cases[] = {
        {"<USER_REQUEST>\n Fix the build \n</USER_REQUEST> and more", "Fix the build"},
        {"before <USER_REQUEST> no closing tag", "before <USER_REQUEST> no closing tag"},
        {std::string(100, 'a'), std::string(80, 'a') + "..."},
    };
    for (const Case& c : cases) {
        AntigravityTree tree;
        // Dumping through the JSON type escapes the line breaks inside the prompt, which keeps the
        // record on one line as the format requires.
        tree.fs.add_file(kLogs + "transcript.jsonl",
                         Json{{"source", "USER_EXPLICIT"}, {"type", "USER_INPUT"}, {"content", c.content}}.dump() + "\n");
        EXPECT_EQ(ok_value(tree.parse(kLogs + "transcript.jsonl", true)).title, c.title);
    }
}

TEST(AntigravityReader, TranscriptFailures) {
    AntigravityTree tree;
    // Two files with the same content in the same wrong folder, to show that the file name chooses
    // the path taken: `transcript.jsonl` is held to the transcript layout, while `copy.jsonl` is
    // read as an export document and fails for want of a session.
    tree.fs.add_file("/app/brain/conv-1/logs/transcript.jsonl", "{}\n");
    tree.fs.add_file("/app/brain/conv-1/logs/copy.jsonl", "{}\n");
    tree.fs.add_file(kLogs + "transcript.jsonl", R"({"source":"MODEL","type":"PLANNER_RESPONSE","content":"x"})" "\n");
    const SessionError layout = error_value(tree.parse("/app/brain/conv-1/logs/transcript.jsonl"));
    EXPECT_EQ(layout.message,
              "Antigravity transcript is outside the documented `brain/<conversationId>/.system_generated/logs` layout");
    EXPECT_EQ(layout.hint, "Pass the Antigravity app-data directory, its `brain` directory, or a canonical "
                           "`transcript.jsonl` path with `--session-dir`.");
    EXPECT_EQ(error_value(tree.parse("/app/brain/conv-1/logs/copy.jsonl")).message,
              "Antigravity export is missing `session`");
    // An assistant turn alone is not enough for a transcript. The error is not marked as skipped.
    const SessionError no_user = error_value(tree.parse(kLogs + "transcript.jsonl"));
    EXPECT_EQ(no_user.message, "Antigravity transcript has no readable user turns yet");
    EXPECT_EQ(no_user.hint, "The host may still be flushing this conversation. Retry after the turn completes.");
    EXPECT_FALSE(no_user.skipped);
    // No such file was added. Just the start of the message is compared, since the rest carries
    // the reason for the failed read.
    EXPECT_TRUE(error_value(tree.parse("/app/brain/conv-2/.system_generated/logs/transcript.jsonl"))
                    .message.starts_with("Failed to read Antigravity transcript "
                                         "/app/brain/conv-2/.system_generated/logs/transcript.jsonl: "));
}

// Each step is rendered alone at index 5, which becomes `antigravity_step_index`; a `stepIndex`
// inside the step, such as the 3 in the first case, is kept beside it under its own name.
TEST(AntigravityReader, RendersSteps) {
    struct Case {
        const char* step;
        const char* message;  // "" for none
    };
    // Types must match exactly, so lower case or a trailing space renders nothing. Where a value
    // has two possible keys, the preferred one is used as soon as it is present, even if its value
    // is unusable: a `command` of 7 hides `commandLine`, a null `absolutePath` hides the URI, and
    // a `shortError` of 1 hides `text`. Times differ: a null `created_at` gives way to
    // `timestamp`. A command step needs a command or some output, and output may be a string or an
    // object with `full`.
    const Case cases[] = {
        {R"({"type":"CORTEX_STEP_TYPE_USER_INPUT","userInput":{"userResponse":" hi "},"stepIndex":3,"status":"DONE"})",
         R"({"role":"user","content":"hi","timestamp":null,"metadata":{"antigravity_step_type":)"
         R"("CORTEX_STEP_TYPE_USER_INPUT","antigravity_step_index":5,"stepIndex":3,"status":"DONE"}})"},
        {R"({"type":"CORTEX_STEP_TYPE_USER_INPUT","userInput":{"userResponse":"  "}})", ""},
        {R"({"type":"cortex_step_type_user_input","userInput":{"userResponse":"x"}})", ""},
        {R"({"type":"CORTEX_STEP_TYPE_PLANNER_RESPONSE ","plannerResponse":{"response":"x"}})", ""},
        {R"({"type":"CORTEX_STEP_TYPE_PLANNER_RESPONSE","plannerResponse":{"response":"ok"},"status":null,)"
         R"("created_at":null,"timestamp":"2025-01-01T00:00:00Z"})",
         R"({"role":"assistant","content":"ok","timestamp":"2025-01-01T00:00:00Z","metadata":{"antigravity_step_type":)"
         R"("CORTEX_STEP_TYPE_PLANNER_RESPONSE","antigravity_step_index":5}})"},
        {R"({"type":"CORTEX_STEP_TYPE_VIEW_FILE","viewFile":{"absolutePath":null,"absolutePathUri":"file:///a"}})", ""},
        {R"({"type":"CORTEX_STEP_TYPE_VIEW_FILE","viewFile":{"absolutePathUri":" file:///a "}})",
         R"({"role":"tool","content":"[Tool: view_file]\n`file:///a`","timestamp":null,"metadata":{)"
         R"("antigravity_step_type":"CORTEX_STEP_TYPE_VIEW_FILE","antigravity_step_index":5,"tool_name":"view_file"}})"},
        {R"({"type":"CORTEX_STEP_TYPE_RUN_COMMAND","runCommand":{"commandLine":"ls","renderedOutput":{"full":" a\nb "}}})",
         R"({"role":"tool","content":"[Tool: run_command]\n```bash\nls\n```\n```text\na\nb\n```","timestamp":null,)"
         R"("metadata":{"antigravity_step_type":"CORTEX_STEP_TYPE_RUN_COMMAND","antigravity_step_index":5,)"
         R"("tool_name":"run_command"}})"},
        {R"({"type":"CORTEX_STEP_TYPE_RUN_COMMAND","runCommand":{"command":"ls","renderedOutput":5}})",
         R"({"role":"tool","content":"[Tool: run_command]\n```bash\nls\n```","timestamp":null,)"
         R"("metadata":{"antigravity_step_type":"CORTEX_STEP_TYPE_RUN_COMMAND","antigravity_step_index":5,)"
         R"("tool_name":"run_command"}})"},
        {R"({"type":"CORTEX_STEP_TYPE_RUN_COMMAND","runCommand":{"command":7,"commandLine":"ls","renderedOutput":"o"}})",
         R"({"role":"tool","content":"[Tool: run_command]\n```text\no\n```","timestamp":null,)"
         R"("metadata":{"antigravity_step_type":"CORTEX_STEP_TYPE_RUN_COMMAND","antigravity_step_index":5,)"
         R"("tool_name":"run_command"}})"},
        {R"({"type":"CORTEX_STEP_TYPE_RUN_COMMAND","runCommand":{"command":"","renderedOutput":" "}})", ""},
        {R"({"type":"CORTEX_STEP_TYPE_RUN_COMMAND"})", ""},
        {R"({"type":"CORTEX_STEP_TYPE_ERROR_MESSAGE","errorMessage":{"text":"boom"},"created_at":null})",
         R"({"role":"assistant","content":"[Antigravity error]\nboom","timestamp":null,"metadata":{)"
         R"("antigravity_step_type":"CORTEX_STEP_TYPE_ERROR_MESSAGE","antigravity_step_index":5}})"},
        {R"({"type":"CORTEX_STEP_TYPE_ERROR_MESSAGE","errorMessage":{"shortError":1,"text":"boom"}})", ""},
        {R"([1])", ""},
    };
    for (const Case& c : cases) {
        // No message and the empty text in the table compare equal; a rendered message cannot be
        // confused with that, as its dump has at least braces.
        const auto message = render_antigravity_step(Json::parse(c.step), 5, false);
        EXPECT_EQ(message ? Json(*message).dump() : "", c.message) << c.step;
    }
}

TEST(AntigravityReader, CommandOutputIsCutOnlyWithTruncate) {
    Json step = Json::parse(R"({"type":"CORTEX_STEP_TYPE_RUN_COMMAND","runCommand":{"command":"cat"}})");
    step["runCommand"]["renderedOutput"] = std::string(20000, 'o');
    const std::string whole = render_antigravity_step(step, 0, false)->content;
    // The literal is the rendered frame around empty output, so adding 20000 proves that not one
    // character was lost or added.
    EXPECT_EQ(whole.size(), std::string("[Tool: run_command]\n```bash\ncat\n```\n```text\n\n```").size() + 20000);
    const std::string cut = render_antigravity_step(step, 0, true)->content;
    // The notice stands inside the code block and the closing fence follows it, so a cut output
    // still leaves well-formed Markdown.
    EXPECT_TRUE(cut.ends_with(std::string(10, 'o') + "\n\n[truncated by tolv t sync --truncate]\n```")) << cut.substr(cut.size() - 60);
}

TEST(AntigravityReader, ExportDocuments) {
    AntigravityTree tree;
    // An export may consist of an assistant turn alone, which a transcript may not. With neither a
    // title nor a user prompt, the title is built from the first eight characters of the trimmed
    // id: `abcdefghij` gives `abcdefgh`.
    tree.fs.add_file("/x/export.json", R"({"session":{"cascade_id":" abcdefghij ","workspace_paths":[" /w/proj/ ",""]},)"
                                       R"("steps":[{"type":"CORTEX_STEP_TYPE_PLANNER_RESPONSE","plannerResponse":)"
                                       R"({"response":"only me"}}]})");
    const ImportedSession session = ok_value(tree.parse("/x/export.json"));
    EXPECT_EQ(session.thread_id, "abcdefghij");
    EXPECT_EQ(session.title, "Antigravity Session abcdefgh");
    // The path is trimmed of spaces but keeps its final slash, and the project name is still found
    // in front of that slash.
    EXPECT_EQ(session.workspace, "/w/proj/");
    EXPECT_EQ(session.project, "proj");
    // Values absent from the document appear as null, or as 0 for the count, rather than being
    // left out.
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"abcdefghij","source_app":"antigravity","extraction_mode":null,)"
              R"("workspace_paths":["/w/proj/"],"original_file_path":"/x/export.json","trajectory_id":null,)"
              R"("generator_metadata_count":0})");

    // The session's own title wins over the prompt `first`. The trajectory id sits two levels
    // down, and `generator_metadata` is reported by its length, 2, not by its content.
    tree.fs.add_file("/x/titled.json",
                     R"({"session":{"cascade_id":"c","title":" Named "},"extraction_mode":"rpc",)"
                     R"("trajectory":{"trajectory":{"trajectoryId":"tr"}},"generator_metadata":[1,2],"steps":[)"
                     R"({"type":"CORTEX_STEP_TYPE_USER_INPUT","userInput":{"userResponse":"first"}}]})");
    const ImportedSession titled = ok_value(tree.parse("/x/titled.json"));
    EXPECT_EQ(titled.title, "Named");
    EXPECT_EQ(titled.metadata.get()["trajectory_id"], "tr");
    EXPECT_EQ(titled.metadata.get()["extraction_mode"], "rpc");
    EXPECT_EQ(titled.metadata.get()["generator_metadata_count"], 2);
    EXPECT_EQ(titled.messages[0].metadata_json()["antigravity_step_index"], 0);

    // Each document gets past the checks of the ones before it and fails at the next. The last
    // does render a tool message, but tool messages alone do not make a readable conversation.
    const std::pair<const char*, const char*> failures[] = {
        {R"({"steps":[]})", "Antigravity export is missing `session`"},
        {R"({"session":{"cascade_id":" "},"steps":[]})", "Antigravity export has no `session.cascade_id`"},
        {R"({"session":{"cascade_id":"c"},"steps":{}})", "Antigravity export is missing decoded `steps`"},
        {R"({"session":{"cascade_id":"c"},"steps":[{"type":"CORTEX_STEP_TYPE_VIEW_FILE",)"
         R"("viewFile":{"absolutePath":"/a"}}]})",
         "Antigravity export has no readable user or assistant turns"},
    };
    for (const auto& [document, message] : failures) {
        // Each round puts its document at the same path in place of the one before.
        tree.fs.add_file("/x/bad.json", document);
        const SessionError error = error_value(tree.parse("/x/bad.json"));
        EXPECT_EQ(error.message, message) << document;
    }
    // Reads what the loop left behind, the last document of the table, so this hint belongs to the
    // case without readable turns. A case added at the end of the table would change what is
    // checked here.
    EXPECT_EQ(error_value(tree.parse("/x/bad.json")).hint,
              "Keep Antigravity running while exporting so the trajectory extractor can fetch decoded steps through "
              "local RPC.");
}

}  // namespace
}  // namespace tolv::sessions
