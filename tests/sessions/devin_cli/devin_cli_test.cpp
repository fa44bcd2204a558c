/*
 * Checks reading and discovery of Devin CLI sessions against real SQLite files in a temporary
 * tree. Db creates a database with the expected tables and adds session and message rows; read()
 * then goes through the general parse entry point, while some tests call the lower-level reader or
 * the row query directly. A session row selects the last node of its conversation, and the reader
 * follows parent links from there. Discovery looks at two default databases or at given paths, and
 * its listed path and session id can be handed back to the reader.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "sessions/common/sqlite_statement.h"
#include "sessions/devin_cli/devin_cli.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"

namespace tolv::sessions {
namespace {

// Apart from row_id the columns have no declared type, so SQLite stores each value in the type it
// was bound with. The tests rely on this to put text into created_at and a number into title.
// row_id fills itself in when an insert leaves it out.
constexpr std::string_view kSchema =
    "CREATE TABLE sessions(id, working_directory, backend_type, model, agent_mode, title, main_chain_id, "
    "created_at, last_activity_at, hidden);"
    "CREATE TABLE message_nodes(row_id INTEGER PRIMARY KEY, session_id, node_id, parent_node_id, chat_message, "
    "created_at);";

// Expected as the hint where a session lacks a selected chain or a user message, as can happen
// while a turn is still being written.
constexpr std::string_view kFlushing = "The session may still be flushing. Retry after the turn completes.";

struct Db {
    // Creates the file with both tables at once, so a test can add rows straight away. The second
    // argument lets one tree hold several databases.
    explicit Db(DiskSessionTree& tree, std::string name = "sessions.db") : path(tree.file(name)) {
        make_sqlite_database(path, std::string(kSchema));
    }
    // The creation time is fixed in milliseconds, while the default last activity is in seconds.
    // Discovery has to bring both to seconds. Title, chain and directory are Json so that a test
    // can store null or a wrong type.
    void session(const std::string& id, Json title, Json main_chain, Json directory = "/work/app",
                 std::int64_t last_activity = 1736000000, int hidden = 0) {
        insert_row(path, "INSERT INTO sessions VALUES(?,?,?,?,?,?,?,?,?,?)",
                   {id, std::move(directory), "Windsurf", "swe-1", "bypass", std::move(title), std::move(main_chain),
                    1735000000000, last_activity, hidden});
    }
    // A string is stored as it stands, which allows text that is not JSON; anything else is
    // serialised first. Nothing checks that the parent exists, so broken chains can be built.
    void node(const std::string& session, Json node_id, Json parent, Json chat, Json created = 1736000000) {
        insert_row(path, "INSERT INTO message_nodes(session_id, node_id, parent_node_id, chat_message, created_at) "
                         "VALUES(?,?,?,?,?)",
                   {session, std::move(node_id), std::move(parent), chat.is_string() ? chat : Json(chat.dump()),
                    std::move(created)});
    }
    std::string path;
};

// A null id leaves the key out altogether, so the reader has to fall back to the node id.
Json chat(std::string_view role, Json content, Json message_id = nullptr) {
    Json message = {{"role", role}, {"content", std::move(content)}};
    if (!message_id.is_null()) {
        message["message_id"] = std::move(message_id);
    }
    return message;
}

SessionResult<ImportedSession> read(DiskSessionTree& tree, const Db& db, std::optional<std::string> id) {
    return parse_session(tree.io(), "devin", ParseRequest{db.path, false, std::move(id)});
}

TEST(DevinCliReader, ReadsTheSampleRecordSet) {
    const Json sample = Json::parse(std::ifstream(std::string(TOLV_FIXTURES) + "/sessions/devin/as-small.json"));
    const Json& row = sample["session"];
    DiskSessionTree tree;
    Db db(tree);
    // Inserted directly because Db::session fixes the backend, model, mode and creation time,
    // which must come from the sample here.
    insert_row(db.path, "INSERT INTO sessions VALUES(?,?,?,?,?,?,?,?,?,?)",
               {row["id"], row["working_directory"], row["backend_type"], row["model"], row["agent_mode"],
                row["title"], row["main_chain_id"], row["created_at"], row["last_activity_at"], row["hidden"]});
    // The sample holds the main chain only; its nodes are numbered so that the last is the selected one.
    const std::int64_t last = row["main_chain_id"];
    const auto& nodes = sample["nodes"];
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Counts back from the selected id. With three nodes and a selected id of 4, the nodes get
        // 2, 3 and 4. The first has no parent and each later one points to the id before it.
        const std::int64_t id = last - static_cast<std::int64_t>(nodes.size() - 1 - i);
        // Each node is one second later than the previous one, which gives the two expected
        // messages consecutive timestamps.
        db.node(row["id"], id, i == 0 ? Json(nullptr) : Json(id - 1), nodes[i],
                row["created_at"].get<std::int64_t>() + static_cast<std::int64_t>(i));
    }

    const auto session = ok_value(read(tree, db, std::string("bald-ketch")));
    EXPECT_EQ(session.thread_id, "devin-cli-bald-ketch");
    EXPECT_EQ(session.title, "Fix the broken checks");
    EXPECT_EQ(session.source, "devin");
    EXPECT_EQ(session.project, "/tmp/as-agent-lab/devin/project");
    EXPECT_EQ(session.workspace, "/tmp/as-agent-lab/devin/project");
    EXPECT_EQ(Json(session.messages).dump(),
              R"([{"role":"user","content":"Fix the broken checks.","timestamp":"2026-08-06T08:17:56",)"
              R"("metadata":{"external_id":"devin-message-m2","devin_message_id":"m2","devin_node_id":3,)"
              R"("source_app":"devin"}},)"
              R"({"role":"assistant","content":"Reading the file.","timestamp":"2026-08-06T08:17:57",)"
              R"("metadata":{"external_id":"devin-message-m3","devin_message_id":"m3","devin_node_id":4,)"
              R"("source_app":"devin"}}])");
    // Besides the row's own columns, the metadata records the database path, because many sessions
    // share one file.
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"bald-ketch","devin_session_id":"bald-ketch","source_app":"devin","storage":"sqlite",)"
              R"("original_file_path":")" + db.path + R"(","working_directory":"/tmp/as-agent-lab/devin/project",)"
              R"("backend_type":"Windsurf","model":"swe-1-7","agent_mode":"bypass","captured_roles":["user","assistant"]})");
}

TEST(DevinCliReader, WalksTheSelectedChainOnly) {
    DiskSessionTree tree;
    Db db(tree);
    // The title is blank, so it must come from a prompt, and node 3 is the selected end of the
    // chain.
    db.session("Abc", "   ", 3);
    db.node("Abc", 1, nullptr, chat("user", "You are a careful agent"));
    db.node("Abc", 2, 1, chat("assistant", Json::array({"one", "two"}), "  named  "));
    db.node("Abc", 3, 2, chat("user", "Second prompt", "   "));
    // Node 4 is a second child of node 2, and nodes 5 and 6 hang below the selected node. Walking
    // parents 3, 2, 1 reaches none of them, so even the broken JSON in node 6 does no harm.
    db.node("Abc", 4, 2, chat("user", "Other branch"));
    db.node("Abc", 5, 3, chat("User", "capital"));
    db.node("Abc", 6, 3, "not json");
    const auto session = ok_value(read(tree, db, std::string("Abc")));
    // The thread id is lowered to "abc", while the metadata keeps the id as stored, which is
    // needed to find the row again.
    EXPECT_EQ(session.thread_id, "devin-cli-abc");
    EXPECT_EQ(session.metadata.get()["session_id"], "Abc");
    // The first user message is passed over as a title because it reads like agent instructions,
    // yet it remains in the messages.
    EXPECT_EQ(session.title, "Second prompt");
    ASSERT_EQ(session.messages.size(), 3u);
    EXPECT_EQ(session.messages[0].content, "You are a careful agent");
    EXPECT_EQ(session.messages[1].content, "one\ntwo");
    // A message id with text in it is kept with its spaces, whereas the blank one on node 3 gives
    // way to the node id.
    EXPECT_EQ(session.messages[1].metadata_json()["external_id"], "devin-message-  named  ");
    EXPECT_EQ(session.messages[2].metadata_json()["external_id"], "devin-message-3");
    EXPECT_EQ(session.messages[2].metadata_json()["devin_message_id"], "3");
    EXPECT_FALSE(session.messages[0].scaffold);

    Db untitled(tree, "untitled.db");
    untitled.session("s", nullptr, 1);
    untitled.node("s", 1, nullptr, chat("user", std::string(130, 'w')));
    // A title taken from a prompt is cut at 120 characters and gets three dots: 130 in, 123 out.
    EXPECT_EQ(ok_value(read(tree, untitled, std::string("s"))).title, std::string(120, 'w') + "...");
    Db scaffold(tree, "scaffold.db");
    scaffold.session("s", nullptr, 1);
    scaffold.node("s", 1, nullptr, chat("user", "# Rules"));
    // The sole prompt counts as scaffolding, so no title can be taken from it and the default
    // applies.
    EXPECT_EQ(ok_value(read(tree, scaffold, std::string("s"))).title, "Devin session");
}

TEST(DevinCliReader, ReportsBrokenChainsAndSchemasWithTheirMessages) {
    struct Case {
        std::string name;
        std::function<void(Db&)> fill;
        std::string message;
        std::optional<std::string> hint;
    };
    // Every case uses session "s". A node whose created_at is text is treated as absent: as a
    // parent it is reported missing, and as the selected node it leaves the session without a
    // chain. A null directory makes the session itself count as not found. The flushing hint goes
    // with states that more writing could still complete, not with cycles or missing nodes.
    const Case cases[] = {
        {"cycle", [](Db& db) { db.session("s", "T", 1); db.node("s", 1, 1, chat("user", "hi")); },
         "Devin message tree contains a cycle", std::nullopt},
        {"missing", [](Db& db) { db.session("s", "T", 2); db.node("s", 2, 99, chat("user", "hi")); },
         "Devin selected message chain references missing node 99", std::nullopt},
        {"text time parent",
         [](Db& db) {
             db.session("s", "T", 2);
             db.node("s", 1, nullptr, chat("user", "hi"), "yesterday");
             db.node("s", 2, 1, chat("user", "hi"));
         },
         "Devin selected message chain references missing node 1", std::nullopt},
        {"no chain", [](Db& db) { db.session("s", "T", nullptr); db.node("s", 1, nullptr, chat("user", "hi")); },
         "Devin session has no selected message chain yet", std::string(kFlushing)},
        {"text time last",
         [](Db& db) { db.session("s", "T", 1); db.node("s", 1, nullptr, chat("user", "hi"), "yesterday"); },
         "Devin session has no selected message chain yet", std::string(kFlushing)},
        {"assistant only", [](Db& db) { db.session("s", "T", 1); db.node("s", 1, nullptr, chat("assistant", "hi")); },
         "Devin transcript has no user messages yet", std::string(kFlushing)},
        {"null directory", [](Db& db) { db.session("s", "T", 1, nullptr); }, "Devin session not found: s",
         std::nullopt},
        {"unknown id", [](Db& db) { db.session("t", "T", 1); }, "Devin session not found: s", std::nullopt},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps rows with the same session and node ids from mixing.
        DiskSessionTree tree;
        Db db(tree);
        c.fill(db);
        const SessionError error = error_value(read(tree, db, std::string("s")));
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(error.hint, c.hint) << c.name;
    }

    DiskSessionTree tree;
    const std::string schema = tree.file("old.db");
    // The session row can be read, but message_nodes has no chat_message column, so the failure
    // comes from the message query and names that column.
    make_sqlite_database(schema,
                         "CREATE TABLE sessions(id, working_directory, backend_type, model, agent_mode, title, "
                         "main_chain_id);"
                         "CREATE TABLE message_nodes(row_id, session_id, node_id, parent_node_id, created_at);"
                         "INSERT INTO sessions VALUES('s','/w','b','m','a',NULL,1);");
    const SessionError unsupported =
        error_value(parse_devin_cli_session(tree.io(), schema, std::string("s")));
    EXPECT_EQ(unsupported.message, "Devin sessions.db schema is not supported: no such column: chat_message");
    EXPECT_EQ(unsupported.hint, "Update tolv or report the Devin CLI version. No conversation was imported.");
    // Without a sessions table the answer is that the session was not found, unlike the missing
    // column above, which is reported as an unsupported schema.
    make_sqlite_database(tree.file("bare.db"), "CREATE TABLE t(x);");
    EXPECT_EQ(error_value(parse_devin_cli_session(tree.io(), tree.file("bare.db"), std::string("s"))).message,
              "Devin session not found: s");
    EXPECT_EQ(error_value(parse_devin_cli_session(tree.io(), schema, std::nullopt)).message,
              "Devin SQLite import requires a session_id");
    // The parent folder does not exist, so SQLite cannot open the path, and the path is appended
    // to its message.
    EXPECT_EQ(error_value(parse_devin_cli_session(tree.io(), tree.file("none/sessions.db"), std::string("s"))).message,
              "Failed to read Devin database: unable to open database file: " + tree.file("none/sessions.db"));
}

TEST(DevinCliReader, HelpersReadTheRowAndTheRoles) {
    DiskSessionTree tree;
    Db db(tree);
    // An empty string and null must stay apart: directory and title come back as "", and the null
    // chain as nullopt.
    db.session("empty", "", nullptr, "");
    // The number 5 as a title is neither text nor null, so reading this row gives an error.
    db.session("typed", 5, 1);
    // Both statements below are prepared on this connection, so it has to stay alive until they
    // are finished.
    auto opened = open_session_database(tree.io(), db.path);
    auto prepared = SqliteStatement::prepare(
        std::get<SqliteConnection>(opened),
        "SELECT working_directory, backend_type, model, agent_mode, title, main_chain_id FROM sessions WHERE id = ?1");
    auto row = query_devin_session_row(std::get<SqliteStatement>(prepared), "empty");
    ASSERT_TRUE(std::holds_alternative<DevinSessionRow>(row));
    EXPECT_EQ(std::get<DevinSessionRow>(row).working_directory, "");
    EXPECT_EQ(std::get<DevinSessionRow>(row).title, "");
    EXPECT_EQ(std::get<DevinSessionRow>(row).main_chain_id, std::nullopt);
    // A second statement is prepared because the first has already been run for the other id.
    auto again = SqliteStatement::prepare(std::get<SqliteConnection>(opened),
                                          "SELECT working_directory, backend_type, model, agent_mode, title, "
                                          "main_chain_id FROM sessions WHERE id = ?1");
    EXPECT_TRUE(
        std::holds_alternative<SessionError>(query_devin_session_row(std::get<SqliteStatement>(again), "typed")));

    EXPECT_EQ(devin_default_title(), "Devin session");
}

TEST(DevinCliDiscovery, ListsVisibleSessionsOfTheProjectFromBothDatabases) {
    DiskSessionTree tree;
    Db cli(tree, ".local/share/devin/cli/sessions.db");
    // The trailing slash still matches the project "/work/app", and the activity time is in
    // milliseconds here.
    cli.session("ms", "T", 2, "/work/app/", 1736000100000);
    cli.node("ms", 1, nullptr, chat("user", "hi"));
    cli.node("ms", 2, 1, chat("assistant", "ok"));
    // Each of the next three sessions fails one condition: this one is hidden, "empty" has no
    // nodes, and "other" differs from the project in letter case.
    cli.session("hidden", "T", 1, "/work/app", 1736000900, 1);
    cli.node("hidden", 1, nullptr, chat("user", "hi"));
    cli.session("empty", "T", 1, "/work/app", 1736000900);
    cli.session("other", "T", 1, "/work/App", 1736000900);
    cli.node("other", 1, nullptr, chat("user", "hi"));
    Db next(tree, ".local/share/devin/cli-next/sessions.db");
    // The same id in the second database is a separate session, so both are listed and told apart
    // by path.
    next.session("ms", "T", 1, "/work/app", 1736000200);
    next.node("ms", 1, nullptr, chat("user", "hi"));

    DiscoveryRequest request;
    request.project = "/work/app";
    request.mode = "all";
    const auto listing = ok_value(discover_sessions(tree.io(), "devin", request));
    ASSERT_EQ(session_ids(listing), (std::vector<std::string>{"ms", "ms"}));
    // 1736000200 is later than 1736000100, which is 1736000100000 milliseconds scaled to seconds,
    // so the newer database's entry comes first.
    EXPECT_EQ(listing[0].path, next.path);
    EXPECT_EQ(listing[0].updated_at, 1736000200);
    EXPECT_EQ(listing[1].path, cli.path);
    EXPECT_EQ(listing[1].updated_at, 1736000100);
    // This is the session's creation time, 1735000000000 milliseconds in seconds, and not the time
    // of the database file.
    EXPECT_EQ(listing[1].file_modified_at, 1735000000);
    // Both stored nodes are counted here, the user's and the assistant's.
    EXPECT_EQ(listing[1].user_message_count, 2u);
    EXPECT_EQ(listing[1].project_name, "/work/app/");
    EXPECT_EQ(listing[1].project_path, "/work/app/");

    // The listed session reads back, hidden or not, through the reader.
    const auto imported = ok_value(
        import_session_file(tree.io(), "devin", ParseRequest{listing[1].path, false, listing[1].session_id}, false));
    EXPECT_EQ(imported.messages.size(), 2u);

    // With this variable set, the databases below the home folder are no longer searched, and the
    // new location holds none.
    tree.env.set("LOCALAPPDATA", tree.file("appdata"));
    const SessionError none = error_value(discover_sessions(tree.io(), "devin", request));
    EXPECT_EQ(none.message, "No devin sessions found for project: /work/app");
    EXPECT_TRUE(none.not_found);

    // A folder named in the request is searched for sessions.db whatever the variable says, and
    // "~" is expanded.
    request.session_dirs = {"~/.local/share/devin/cli"};
    request.session_id = "ms";
    request.project = "__all__";
    EXPECT_EQ(ok_value(discover_sessions(tree.io(), "devin", request))[0].path, cli.path);
}

TEST(DevinCliDiscovery, ReportsUnreadableDatabasesWhenNothingIsListed) {
    DiskSessionTree tree;
    make_sqlite_database(tree.file("old/sessions.db"), "CREATE TABLE sessions(id);");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // discovery opens the file.
    std::ofstream(tree.file("junk.db")) << "not a database at all, just some text that is long enough";
    DiscoveryRequest request;
    request.session_dirs = {tree.file("old"), tree.file("junk.db"), tree.file("missing.db")};
    const SessionError error = error_value(discover_sessions(tree.io(), "devin", request));
    // The failures appear in the order of the given paths, joined by "; ". The path that does not
    // exist adds none.
    EXPECT_EQ(error.message, "Cannot read the Devin session database (" + tree.file("old/sessions.db") +
                                 ": no such table: message_nodes; " + tree.file("junk.db") +
                                 ": file is not a database)");
    EXPECT_EQ(error.hint,
              "Close Devin CLI/Desktop and retry. This importer supports the verified Devin CLI sessions.db schema; "
              "report the CLI version if the schema changed.");
    // Both flags stay false, so a caller can tell unreadable databases from a search that found
    // nothing.
    EXPECT_FALSE(error.not_found || error.skipped);
}

}  // namespace
}  // namespace tolv::sessions
