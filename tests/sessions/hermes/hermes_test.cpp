/*
 * Tests how Hermes sessions are read and listed, using SQLite files on disk. A test fills a
 * database either row by row through HermesDb or from a sample JSON export through load_sample,
 * then hands its path and a session id to parse_session and compares titles, texts, metadata or
 * error messages. The discovery test sets two databases side by side and checks order, precedence
 * and how folders are found. Rows are inserted by position, so the value lists must follow the
 * column order of kHermesSchema.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "sessions/discover_sessions.h"
#include "sessions/hermes/hermes.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"

namespace tolv::sessions {
namespace {

// The columns carry no type, so SQLite converts nothing on insert and a value keeps the kind it
// was bound with. The tests rely on this: an id of 1.5 or a role of 5 must reach the reader as a
// number, not as text.
constexpr std::string_view kHermesSchema =
    "CREATE TABLE sessions(id, source, title, started_at, ended_at, message_count);"
    "CREATE TABLE messages(id, session_id, role, content, tool_call_id, tool_calls, tool_name, timestamp, "
    "token_count, finish_reason, reasoning, reasoning_details, codex_reasoning_items);";

// Unset fields are stored as NULL. Designated initialisers must follow the order of declaration,
// so moving a field can break the calls below.
struct Turn {
    Json role;
    Json content = nullptr;
    Json tool_calls = nullptr;
    Json tool_name = nullptr;
    Json reasoning = nullptr;
    Json reasoning_details = nullptr;
    Json codex_reasoning_items = nullptr;
    Json id = nullptr;
    Json token_count = nullptr;
};

struct HermesDb {
    explicit HermesDb(DiskSessionTree& tree, const std::string& name = "state.db") : path(tree.file(name)) {
        make_sqlite_database(path, std::string(kHermesSchema));
    }
    // The count is whatever the caller gives and is not kept in step with the turns added, so a
    // session can claim messages and hold none.
    void session(const std::string& id, Json source, Json title, Json started = 1736000000.5, Json ended = nullptr,
                 Json count = 1) {
        insert_row(path, "INSERT INTO sessions VALUES(?,?,?,?,?,?)",
                   {id, std::move(source), std::move(title), std::move(started), std::move(ended), std::move(count)});
    }
    void turn(const std::string& session, const Turn& t) {
        // The counter moves only when the turn brings no id, and the timestamp is built from it. A
        // turn with its own id therefore shares the time of the turn before it: the one with id
        // "abc" follows sixteen numbered turns and gets 1736000016, like the sixteenth.
        const Json id = t.id.is_null() ? Json(++next_id) : t.id;
        insert_row(path, "INSERT INTO messages VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                   {id, session, t.role, t.content, nullptr, t.tool_calls, t.tool_name, 1736000000 + next_id,
                    t.token_count, nullptr, t.reasoning, t.reasoning_details, t.codex_reasoning_items});
    }
    std::string path;
    std::int64_t next_id = 0;
};

SessionResult<ImportedSession> read_hermes(DiskSessionTree& tree, const HermesDb& db, const std::string& id,
                                    bool truncate = false) {
    return parse_session(tree.io(), "hermes", ParseRequest{db.path, truncate, id});
}

// A sample export (one session object with its messages) loaded into the two tables.
std::string load_sample(DiskSessionTree& tree, const std::string& name) {
    const Json sample = Json::parse(std::ifstream(std::string(TOLV_FIXTURES) + "/sessions/hermes/" + name));
    const std::string path = tree.file("state.db");
    make_sqlite_database(path, std::string(kHermesSchema));
    const Json& messages = sample["messages"];
    // The title is NULL, so the expected title has to come from the first user message. The
    // export's platform goes into source, which the reader returns as the project.
    insert_row(path, "INSERT INTO sessions VALUES(?,?,NULL,?,?,?)",
               {sample["session_id"], sample["platform"], sample["session_start"], sample["last_updated"],
                messages.size()});
    // Arrays and objects such as tool_calls are dumped to JSON text, while strings go in as they
    // are. An absent key becomes SQL NULL; the lookup through find is needed because operator[] on
    // a const object must not be given a missing key.
    const auto text_of = [](const Json& turn, const char* key) {
        const auto found = turn.find(key);
        return found == turn.end() ? Json(nullptr) : found->is_string() ? *found : Json(found->dump());
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json& turn = messages[i];
        // Ids start at 1, which gives the hermes-message-1 and onwards expected below. Each row
        // takes session_start as its time, so time alone cannot order the messages.
        insert_row(path, "INSERT INTO messages VALUES(?,?,?,?,?,?,?,?,NULL,?,?,NULL,?)",
                   {i + 1, sample["session_id"], turn["role"], text_of(turn, "content"), text_of(turn, "tool_call_id"),
                    text_of(turn, "tool_calls"), text_of(turn, "tool_name"), sample["session_start"],
                    text_of(turn, "finish_reason"), text_of(turn, "reasoning"),
                    text_of(turn, "codex_reasoning_items")});
    }
    return path;
}

TEST(HermesReader, ReadsTheSampleExports) {
    DiskSessionTree tree;
    const std::string db = load_sample(tree, "as-large.json");
    const auto session = ok_value(
        parse_session(tree.io(), "hermes", ParseRequest{db, false, std::string("20260429_hermes_large")}));
    EXPECT_EQ(session.thread_id, "20260429_hermes_large");
    EXPECT_EQ(session.title, "Check the current directory.");
    EXPECT_EQ(session.project, "telegram");
    EXPECT_EQ(session.workspace, std::nullopt);
    // The tool turn comes out with the role assistant and a label naming the tool, while
    // hermes_role keeps the stored role. Keys for NULL columns are left out rather than written as
    // null: token_count, stored as NULL by load_sample, appears nowhere.
    EXPECT_EQ(Json(session.messages).dump(),
              R"([{"role":"user","content":"Check the current directory.","timestamp":"2026-04-29T20:05:00.000Z",)"
              R"("metadata":{"external_id":"hermes-message-1","hermes_message_id":"1","hermes_role":"user",)"
              R"("source_app":"hermes"}},)"
              R"({"role":"assistant","content":"I will look at the directory.","timestamp":"2026-04-29T20:05:00.000Z",)"
              R"("metadata":{"external_id":"hermes-message-2","hermes_message_id":"2","hermes_role":"assistant",)"
              R"("source_app":"hermes"}},)"
              R"({"role":"assistant","content":"[Hermes tool result: shell]\n/Users/alexm/Repository/Codex-History",)"
              R"("timestamp":"2026-04-29T20:05:00.000Z","metadata":{"external_id":"hermes-message-3",)"
              R"("hermes_message_id":"3","hermes_role":"tool","tool_call_id":"call_001","tool_name":"shell",)"
              R"("finish_reason":"stop","source_app":"hermes"}},)"
              R"({"role":"assistant","content":"The current directory is /Users/alexm/Repository/Codex-History.",)"
              R"("timestamp":"2026-04-29T20:05:00.000Z","metadata":{"external_id":"hermes-message-4",)"
              R"("hermes_message_id":"4","hermes_role":"assistant","finish_reason":"stop","source_app":"hermes"}}])");
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"20260429_hermes_large","hermes_session_id":"20260429_hermes_large",)"
              R"("hermes_source":"telegram","storage":"sqlite","original_file_path":")" + db + R"("})");

    for (const auto& [file, id, count] : {std::tuple{"as-small.json", "20260429_hermes_small", 2u},
                                         std::tuple{"as-schema_drift.json", "20260429_hermes_schema_drift", 3u}}) {
        DiskSessionTree other;
        const std::string path = load_sample(other, file);
        const auto read_hermes = ok_value(parse_session(other.io(), "hermes", ParseRequest{path, false, std::string(id)}));
        EXPECT_EQ(read_hermes.messages.size(), count) << file;
        EXPECT_EQ(read_hermes.project, "cli") << file;
    }
}

// Nineteen turns go in and fourteen messages come out, in the order of insertion. Dropped are the
// turn with nothing to show, the session_meta turn, and the three with an id of 1.5, a token_count
// of 2.5 or a role of 5. The indexes used at the end count surviving messages, so adding a turn
// can shift them.
TEST(HermesReader, ShowsToolResultsCallsAndReasoning) {
    DiskSessionTree tree;
    HermesDb db(tree);
    db.session("s", nullptr, "  Stored  ");
    db.turn("s", {.role = "user", .content = "  hello  "});
    db.turn("s", {.role = "tool", .content = R"({"output":"  done  ","exit_code":0})", .tool_name = "terminal"});
    // There is no output field to pick out, so the whole object is written again in compact form.
    db.turn("s", {.role = "tool", .content = R"({"exit_code": 0})", .tool_name = ""});
    // Blank tool content still yields a message, made of the label alone. A blank user turn is
    // dropped, as the failure test shows.
    db.turn("s", {.role = "tool", .content = "   "});
    // An array keeps its stored text, inner space included, unlike the arrays in tool_calls and
    // codex_reasoning_items, which are made compact.
    db.turn("s", {.role = "tool", .content = "[1, 2]", .tool_name = "t"});
    db.turn("s", {.role = "assistant", .content = "", .tool_calls = "[ {\"name\": \"x\"} ]"});
    // The calls stand in for the missing content, and text that does not parse as JSON is shown
    // unchanged.
    db.turn("s", {.role = "assistant", .tool_calls = "not json"});
    db.turn("s", {.role = "assistant", .content = "shown", .tool_calls = "[1]"});
    db.turn("s", {.role = "assistant", .reasoning = "plan"});
    db.turn("s", {.role = "assistant", .reasoning_details = "{ \"a\" : 1 }"});
    db.turn("s", {.role = "assistant", .codex_reasoning_items = "[ 2 ]"});
    db.turn("s", {.role = "system", .content = "sys"});
    db.turn("s", {.role = nullptr, .content = "no role"});
    db.turn("s", {.role = "assistant"});
    db.turn("s", {.role = "session_meta", .content = "meta"});
    db.turn("s", {.role = "assistant", .content = "real id", .id = 1.5});
    db.turn("s", {.role = "assistant", .content = "real count", .token_count = 2.5});
    db.turn("s", {.role = "assistant", .content = "text id", .id = "abc", .token_count = 7});
    db.turn("s", {.role = 5, .content = "integer role"});

    const auto session = ok_value(read_hermes(tree, db, "s"));
    EXPECT_EQ(session.title, "Stored");
    EXPECT_EQ(session.project, std::nullopt);
    EXPECT_EQ(session.metadata.get()["hermes_source"], nullptr);
    std::vector<std::string> contents;
    for (const ImportedMessage& message : session.messages) {
        contents.push_back(message.content);
    }
    EXPECT_EQ(contents, (std::vector<std::string>{
                            "hello",
                            "[Hermes tool result: terminal]\ndone",
                            "[Hermes tool result]\n{\"exit_code\":0}",
                            "[Hermes tool result]",
                            "[Hermes tool result: t]\n[1, 2]",
                            "[Hermes tool call]\n[{\"name\":\"x\"}]",
                            "[Hermes tool call]\nnot json",
                            "shown",
                            "<thinking>plan</thinking>",
                            "[Hermes reasoning]\n{\"a\":1}",
                            "[Hermes reasoning]\n[2]",
                            "sys",
                            "no role",
                            "text id",
                        }));
    // Index 11 is the system turn, as none of the eleven turns before it is dropped. Its role
    // becomes assistant.
    EXPECT_EQ(session.messages[11].role, "assistant");
    EXPECT_EQ(session.messages[11].metadata_json()["hermes_role"], "system");
    EXPECT_EQ(session.messages[12].metadata_json()["hermes_role"], "");
    EXPECT_EQ(session.messages[13].metadata_json().dump(),
              R"({"external_id":"hermes-message-abc","hermes_message_id":"abc","hermes_role":"assistant",)"
              R"("token_count":7,"source_app":"hermes"})");
    EXPECT_EQ(session.messages[2].metadata_json()["tool_name"], "");
}

TEST(HermesReader, CutsForSyncAndTitlesFromTheFirstUserText) {
    DiskSessionTree tree;
    HermesDb db(tree);
    db.session("s", "cli", "   ");
    // The stored title is blank and this heading is passed over, so the next user text supplies
    // the title.
    db.turn("s", {.role = "user", .content = "# Instructions"});
    db.turn("s", {.role = "user", .content = std::string(90, 'x')});
    // One character over the limit of 10000, so the cut removes a single y and appends the notice.
    db.turn("s", {.role = "assistant", .content = std::string(10001, 'y')});
    const auto whole = ok_value(read_hermes(tree, db, "s"));
    EXPECT_EQ(whole.title, std::string(80, 'x') + "...");
    EXPECT_EQ(whole.messages[2].content.size(), 10001u);
    const auto cut = ok_value(read_hermes(tree, db, "s", true));
    EXPECT_EQ(cut.messages[2].content, std::string(10000, 'y') + "\n\n[truncated by tolv t sync --truncate]");

    EXPECT_EQ(hermes_session_title(std::nullopt, std::string("cli")), "Hermes cli session");
    EXPECT_EQ(hermes_session_title(std::nullopt, std::string(" ")), "Hermes session");
    EXPECT_EQ(hermes_session_title(std::nullopt, std::nullopt), "Hermes session");
    EXPECT_EQ(hermes_session_title(std::string(""), std::string("cli")), "Hermes session");
    EXPECT_EQ(hermes_labelled_block("Hermes tool call", "{\n  \"a\": [1, 2]\n}", false), "[Hermes tool call]\n{\"a\":[1,2]}");
    EXPECT_EQ(hermes_labelled_block("Hermes reasoning", "plain", false), "[Hermes reasoning]\nplain");

    HermesDb scaffold(tree, "scaffold.db");
    scaffold.session("s", "cli", nullptr);
    // This text is refused as a title and no other user text follows, so the name is built from
    // the source. The turn still counts as the user message that the reader requires.
    scaffold.turn("s", {.role = "user", .content = "You are a bot"});
    EXPECT_EQ(ok_value(read_hermes(tree, scaffold, "s")).title, "Hermes cli session");
    HermesDb empty_source(tree, "empty.db");
    empty_source.session("s", "", nullptr);
    empty_source.turn("s", {.role = "user", .content = "hi"});
    const auto read_empty = ok_value(read_hermes(tree, empty_source, "s"));
    EXPECT_EQ(read_empty.metadata.get()["hermes_source"], "");
    EXPECT_EQ(read_empty.project, std::nullopt);
}

TEST(HermesReader, ReportsEachFailureWithItsMessage) {
    struct Case {
        std::string name;
        std::function<void(HermesDb&)> fill;
        std::string message;
    };
    // A row whose source is a number is treated like a missing row, so the first two cases expect
    // the same text.
    const Case cases[] = {
        {"unknown", [](HermesDb& db) { db.session("t", "cli", nullptr); }, "Session not found in Hermes database: s"},
        {"integer source", [](HermesDb& db) { db.session("s", 5, nullptr); }, "Session not found in Hermes database: s"},
        {"meta and assistant",
         [](HermesDb& db) {
             db.session("s", "cli", nullptr);
             db.turn("s", {.role = "session_meta", .content = "m"});
             db.turn("s", {.role = "assistant", .content = "a"});
         },
         "Hermes session needs at least one user message"},
        {"all empty",
         [](HermesDb& db) {
             db.session("s", "cli", nullptr);
             // No message survives, so no user message does either; the expected text shows that
             // emptiness is checked first.
             db.turn("s", {.role = "user", .content = "  "});
         },
         "No valid user/assistant/tool messages found in Hermes session"},
    };
    for (const Case& c : cases) {
        DiskSessionTree tree;
        HermesDb db(tree);
        c.fill(db);
        const SessionError error = error_value(read_hermes(tree, db, "s"));
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(error.hint, std::nullopt) << c.name;
    }
    DiskSessionTree tree;
    // The row exists, but a table without a source column is reported as a missing session, not as
    // a database error.
    make_sqlite_database(tree.file("nosource.db"), "CREATE TABLE sessions(id, title); INSERT INTO sessions VALUES('s','T');");
    EXPECT_EQ(error_value(parse_hermes_session(tree.io(), tree.file("nosource.db"), std::string("s"), false)).message,
              "Session not found in Hermes database: s");
    make_sqlite_database(tree.file("nomessages.db"), "CREATE TABLE sessions(id, source, title); INSERT INTO sessions VALUES('s','c','T');");
    EXPECT_EQ(error_value(parse_hermes_session(tree.io(), tree.file("nomessages.db"), std::string("s"), false)).message,
              "Failed to read Hermes messages");
    // The id is checked before the messages are read, or this file would give the previous error
    // again.
    EXPECT_EQ(error_value(parse_hermes_session(tree.io(), tree.file("nomessages.db"), std::nullopt, false)).message,
              "Hermes SQLite import requires a session_id");
    EXPECT_EQ(error_value(parse_hermes_session(tree.io(), tree.file("gone/state.db"), std::string("s"), false)).message,
              "Failed to connect to Hermes database: " + tree.file("gone/state.db"));
}

// Both databases hold a session a, and the one under HERMES_HOME wins although the .hermes copy is
// newer. Had the newer copy been used, a would carry 1736000800 and head the list instead of
// following b at 1736000500.
TEST(HermesDiscovery, ListsSessionsWithMessagesFromTheFirstDatabaseThatHoldsThem) {
    DiskSessionTree tree;
    HermesDb home(tree, "hermes_home/state.db");
    home.session("a", "cli", nullptr, 1736000000.25, nullptr, 3);
    home.session("zero", "cli", nullptr, 1736000900, 0.0, 0);
    home.session("b", "cli", nullptr, 1736000000, 1736000500, 2);
    HermesDb dotted(tree, ".hermes/state.db");
    dotted.session("a", "cli", nullptr, 1736000800, nullptr, 1);
    dotted.session("c", "cli", nullptr, nullptr, nullptr, 1);
    // The surrounding spaces must be trimmed; otherwise the folder would not be found and a would
    // come from the .hermes copy, as in the later run.
    tree.env.set("HERMES_HOME", " " + tree.file("hermes_home") + " ");
    tree.env.set("HERMES_WEB_UI_HOME", tree.file("hermes_home"));

    DiscoveryRequest request;
    request.project = "/any/project";
    request.mode = "all";
    const auto listing = ok_value(discover_sessions(tree.io(), "hermes", request));
    ASSERT_EQ(session_ids(listing), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(listing[0].updated_at, 1736000500);
    EXPECT_EQ(listing[1].updated_at, 1736000000.25);
    EXPECT_EQ(listing[1].path, home.path);
    // This figure is the stored message_count, not a count of user turns: no message rows were
    // inserted.
    EXPECT_EQ(listing[1].user_message_count, 3u);
    EXPECT_EQ(listing[2].updated_at, 0);
    EXPECT_EQ(listing[2].file_modified_at, file_modified_seconds(tree.fs, dotted.path));

    request.session_id = "zero";
    EXPECT_TRUE(error_value(discover_sessions(tree.io(), "hermes", request)).not_found);

    // Not expanded: a relative folder named "~".
    tree.env.set("HERMES_HOME", "~/hermes_home");
    request.session_id = "a";
    const auto from_dotted = ok_value(discover_sessions(tree.io(), "hermes", request));
    EXPECT_EQ(from_dotted[0].path, dotted.path);

    // An entry may be a database file or a folder that holds one. The tilde is expanded here,
    // unlike in HERMES_HOME; c is held by the .hermes database alone.
    request.session_dirs = {home.path, "~/.hermes"};
    request.session_id.reset();
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "hermes", request))),
              (std::vector<std::string>{"b", "a", "c"}));

    // The listed session reads back through the reader.
    const auto imported_error =
        error_value(import_session_file(tree.io(), "hermes", ParseRequest{home.path, false, std::string("a")}, false));
    // The session row is found but has no messages. A wrong path or id would have given a
    // different error.
    EXPECT_EQ(imported_error.message, "No valid user/assistant/tool messages found in Hermes session");

    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // discovery opens the file.
    std::ofstream(tree.file("junk.db")) << "not a database at all, just some text that is long enough";
    request.session_dirs = {tree.file("junk.db")};
    const SessionError error = error_value(discover_sessions(tree.io(), "hermes", request));
    EXPECT_EQ(error.message, "Cannot read the Hermes session database (" + tree.file("junk.db") +
                                 ": file is not a database)");
    EXPECT_EQ(error.hint, "Close Hermes and try again. If it stays unreadable the database may be corrupt.");
}

}  // namespace
}  // namespace tolv::sessions
