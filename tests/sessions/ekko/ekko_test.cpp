/*
 * Runs the Ekko reader and listing against real SQLite files filled row by row in a temporary
 * tree. The reader tests store rows with odd metadata, times and ids and compare the whole
 * imported session, or check the message a failed read gives. The discovery tests go from listing
 * to import, across several databases and while another connection holds a lock. The order of
 * inserts matters, because it gives rows their default numbers and ids.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "sessions/discover_sessions.h"
#include "sessions/ekko/ekko.h"
#include "sessions/parse_session.h"
#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"

namespace tolv::sessions {
namespace {

// The columns have no declared type, so SQLite keeps a value as it is bound: the number 1736000000
// is not turned into text. row_id is a plain column, which allows it to be NULL.
constexpr std::string_view kEkkoSchema =
    "CREATE TABLE memory_messages(row_id, session_id, id, parent_id, role, content, metadata_json, created_at);";
constexpr std::string_view kBusyHint =
    "Close Hermes Studio and try again. If it stays unreadable, pass the exact database path with --session-dir.";

// Designated initialisers must follow this field order. A null id or row_id means "use the next
// number", so a test that needs a real NULL in those columns inserts the row by hand.
struct Row {
    Json role;
    Json content;
    Json metadata_json = nullptr;
    Json created_at = "2025-01-04T14:13:20Z";
    Json id = nullptr;
    Json parent_id = nullptr;
    Json row_id = nullptr;
};

struct EkkoDb {
    explicit EkkoDb(DiskSessionTree& tree, const std::string& name = "ekko.db") : path(tree.file(name)) {
        make_sqlite_database(path, std::string(kEkkoSchema));
    }
    void add(const std::string& session, const Row& row) {
        // The counter moves before use, so the first row is 1 with id m1. Rows the reader later
        // drops still use up a number, which is why the expected ids go from m3 to m5.
        ++next_row;
        insert_row(path, "INSERT INTO memory_messages VALUES(?,?,?,?,?,?,?,?)",
                   {row.row_id.is_null() ? Json(next_row) : row.row_id, session,
                    row.id.is_null() ? Json("m" + std::to_string(next_row)) : row.id, row.parent_id, row.role,
                    row.content, row.metadata_json, row.created_at});
    }
    std::string path;
    std::int64_t next_row = 0;
};

SessionResult<ImportedSession> read(DiskSessionTree& tree, const EkkoDb& db, const std::string& id,
                                    bool truncate = false) {
    return parse_session(tree.io(), "ekko", ParseRequest{db.path, truncate, id});
}

TEST(EkkoReader, ReadsRowsWithTheirMetadata) {
    DiskSessionTree tree;
    EkkoDb db(tree);
    // The blank cwd is passed over for workspaceRoot, trimmed to "/w", and the cwd of row 3 does
    // not replace it. The title skips this text and comes from row 3, with its line break turned
    // into a blank.
    db.add("Team Chat/42", {.role = "user", .content = "# Rules", .metadata_json = R"({"cwd":"  ","workspaceRoot":" /w "})"});
    // The digits are text here and are read as seconds, giving 2025-01-04T14:13:20 without a zone
    // mark. The blank parent id is left out of the output, while " p " on the next row is kept
    // untrimmed.
    db.add("Team Chat/42", {.role = "assistant", .content = "  Sure  ", .metadata_json = R"({"profile":7,"profileId":"p1"})",
                            .created_at = "1736000000", .parent_id = "  "});
    db.add("Team Chat/42", {.role = "user", .content = "Real\nquestion", .metadata_json = R"({"profileId":"p2","cwd":"/later"})",
                            .created_at = nullptr, .id = nullptr, .parent_id = " p "});
    // Blank content drops the row together with its metadata, so the session's profile stays p2
    // from row 3.
    db.add("Team Chat/42", {.role = "assistant", .content = "   ", .metadata_json = R"({"profile":"skipped"})"});
    // Metadata does not decide whether a message is kept: an array is passed on as it is, while a
    // JSON null or text that does not parse just leaves ekko_metadata out.
    db.add("Team Chat/42", {.role = "assistant", .content = "array", .metadata_json = "[1]"});
    db.add("Team Chat/42", {.role = "assistant", .content = "null", .metadata_json = "null"});
    db.add("Team Chat/42", {.role = "assistant", .content = "broken", .metadata_json = "{not json"});
    // Dropped, unlike the digits held as text above: a created_at stored as a number makes the row
    // unusable.
    db.add("Team Chat/42", {.role = "assistant", .content = "numeric time", .created_at = 1736000000});
    db.add("Team Chat/42", {.role = "tool", .content = "tool"});
    db.add("other", {.role = "user", .content = "elsewhere"});
    // A row without a row_id is dropped, but the next one, without an id, is kept with an empty
    // ekko_message_id and the bare prefix "ekko-message-" as its external id.
    insert_row(db.path, "INSERT INTO memory_messages VALUES(NULL,'Team Chat/42','x',NULL,'user','no row id',NULL,NULL)",
               {});
    insert_row(db.path, "INSERT INTO memory_messages VALUES(99,'Team Chat/42',NULL,NULL,'assistant','null id',NULL,NULL)",
               {});

    const auto session = ok_value(read(tree, db, "Team Chat/42"));
    EXPECT_EQ(session.thread_id, "ekko-team-chat-42");
    EXPECT_EQ(session.title, "Real question");
    EXPECT_EQ(session.workspace, "/w");
    EXPECT_EQ(session.source, "ekko");
    EXPECT_EQ(Json(session.messages).dump(),
              R"([{"role":"user","content":"# Rules","timestamp":"2025-01-04T14:13:20Z","metadata":{"external_id":"ekko-message-m1",)"
              R"("ekko_message_id":"m1","ekko_row_id":1,"ekko_role":"user","source_app":"ekko",)"
              R"("ekko_metadata":{"cwd":"  ","workspaceRoot":" /w "}}},)"
              R"({"role":"assistant","content":"Sure","timestamp":"2025-01-04T14:13:20","metadata":{"external_id":"ekko-message-m2",)"
              R"("ekko_message_id":"m2","ekko_row_id":2,"ekko_role":"assistant","source_app":"ekko",)"
              R"("ekko_metadata":{"profile":7,"profileId":"p1"}}},)"
              R"({"role":"user","content":"Real\nquestion","timestamp":null,"metadata":{"external_id":"ekko-message-m3",)"
              R"("ekko_message_id":"m3","ekko_row_id":3,"ekko_role":"user","source_app":"ekko","parent_id":" p ",)"
              R"("ekko_metadata":{"profileId":"p2","cwd":"/later"}}},)"
              R"({"role":"assistant","content":"array","timestamp":"2025-01-04T14:13:20Z","metadata":{"external_id":"ekko-message-m5",)"
              R"("ekko_message_id":"m5","ekko_row_id":5,"ekko_role":"assistant","source_app":"ekko","ekko_metadata":[1]}},)"
              R"({"role":"assistant","content":"null","timestamp":"2025-01-04T14:13:20Z","metadata":{"external_id":"ekko-message-m6",)"
              R"("ekko_message_id":"m6","ekko_row_id":6,"ekko_role":"assistant","source_app":"ekko"}},)"
              R"({"role":"assistant","content":"broken","timestamp":"2025-01-04T14:13:20Z","metadata":{"external_id":"ekko-message-m7",)"
              R"("ekko_message_id":"m7","ekko_row_id":7,"ekko_role":"assistant","source_app":"ekko"}},)"
              R"({"role":"assistant","content":"null id","timestamp":null,"metadata":{"external_id":"ekko-message-",)"
              R"("ekko_message_id":"","ekko_row_id":99,"ekko_role":"assistant","source_app":"ekko"}}])");
    EXPECT_EQ(session.metadata.get().dump(),
              R"({"session_id":"Team Chat/42","ekko_session_id":"Team Chat/42","source_app":"ekko","storage":"sqlite",)"
              R"("original_file_path":")" + db.path + R"(","captured_roles":["user","assistant"],"ekko_profile_id":"p2"})");
}

TEST(EkkoReader, TitlesAndCutsTheFirstUserText) {
    DiskSessionTree tree;
    EkkoDb db(tree);
    db.add("s", {.role = "user", .content = std::string(130, 'a')});
    db.add("s", {.role = "assistant", .content = std::string(10001, 'b')});
    const auto session = ok_value(read(tree, db, "s", true));
    // The title is cut at 120 of the 130 characters and the dots come on top. The assistant text
    // is one character over its limit of 10000, the smallest length that gets cut.
    EXPECT_EQ(session.title, std::string(120, 'a') + "...");
    EXPECT_EQ(session.messages[1].content, std::string(10000, 'b') + "\n\n[truncated by tolv t sync --truncate]");

    EkkoDb scaffold(tree, "scaffold.db");
    scaffold.add("s", {.role = "user", .content = "You are a helper"});
    // This opening yields no title, so the fixed one is used. The row still counts as the user
    // message the import needs.
    EXPECT_EQ(ok_value(read(tree, scaffold, "s")).title, "Ekko Agent Session");
}

TEST(EkkoReader, ReportsEachFailureWithItsMessage) {
    DiskSessionTree tree;
    EkkoDb db(tree);
    db.add("assistants", {.role = "assistant", .content = "hi"});
    db.add("blank", {.role = "user", .content = "  "});
    db.add("numeric", {.role = "user", .content = "hi", .created_at = 5});
    struct Case {
        std::string id;
        std::string message;
    };
    // An unknown id, blank content and a numeric time each leave no usable row, hence the same
    // message. An assistant row alone gets further and fails on the missing user message.
    for (const Case& c : {Case{"none", "No valid user/assistant messages found in Ekko Agent session"},
                          Case{"blank", "No valid user/assistant messages found in Ekko Agent session"},
                          Case{"numeric", "No valid user/assistant messages found in Ekko Agent session"},
                          Case{"assistants", "Ekko Agent session needs at least one user message"}}) {
        const SessionError error = error_value(read(tree, db, c.id));
        EXPECT_EQ(error.message, c.message) << c.id;
        EXPECT_EQ(error.hint, std::nullopt);
    }
    EXPECT_EQ(error_value(parse_ekko_session(tree.io(), db.path, std::nullopt, false)).message,
              "Ekko SQLite import requires a session_id");
    EXPECT_EQ(error_value(parse_ekko_session(tree.io(), tree.file("gone/ekko.db"), std::string(""), false)).message,
              "Failed to connect to Ekko Agent database: " + tree.file("gone/ekko.db"));
    // A database that opens but lacks memory_messages gets a different message from one that
    // cannot be opened.
    make_sqlite_database(tree.file("other.db"), "CREATE TABLE t(x);");
    EXPECT_EQ(error_value(parse_ekko_session(tree.io(), tree.file("other.db"), std::string("s"), false)).message,
              "Failed to read Ekko Agent messages");
}

TEST(EkkoDiscovery, ListsSessionsWithBothRolesFromTheFirstDatabaseThatHoldsThem) {
    DiskSessionTree tree;
    EkkoDb web(tree, ".hermes-web-ui/ekko.db");
    web.add("both", {.role = "user", .content = "q", .created_at = "2025-01-04T14:13:20Z"});
    web.add("both", {.role = "assistant", .content = "a", .created_at = "2025-01-04T14:13:25Z"});
    web.add("users_only", {.role = "user", .content = "q"});
    web.add("no_times", {.role = "user", .content = "q", .created_at = nullptr});
    web.add("no_times", {.role = "assistant", .content = "a", .created_at = nullptr});
    EkkoDb own(tree, ".ekko/ekko.db");
    // The same id in a second database, with a later date. The listing keeps the entry from the
    // first database, otherwise "both" would sort to the front.
    own.add("both", {.role = "user", .content = "q", .created_at = "2026-01-01T00:00:00Z"});
    own.add("both", {.role = "assistant", .content = "a"});
    own.add("own", {.role = "user", .content = "q", .created_at = "2025-02-01T00:00:00Z"});
    own.add("own", {.role = "assistant", .content = "a", .created_at = "2025-02-01T00:00:00Z"});
    // Added last but dated earliest. The listing goes by the latest time, so "own" sorts above
    // "both"; going by the last row, January 1 would put it below January 4.
    own.add("own", {.role = "user", .content = "q", .created_at = "2025-01-01T00:00:00Z"});

    DiscoveryRequest request;
    request.project = "/not/used";
    request.mode = "all";
    const auto listing = ok_value(discover_sessions(tree.io(), "ekko", request));
    ASSERT_EQ(session_ids(listing), (std::vector<std::string>{"own", "both", "no_times"}));
    EXPECT_EQ(listing[0].user_message_count, 2u);
    EXPECT_EQ(listing[0].assistant_message_count, 1u);
    EXPECT_EQ(listing[0].path, own.path);
    EXPECT_EQ(listing[1].path, web.path);
    EXPECT_EQ(listing[1].updated_at, 1736000005);
    // Without times the value is 5, the row_id of the session's last row (it has rows 4 and 5),
    // which places it behind the dated sessions.
    EXPECT_EQ(listing[2].updated_at, 5);
    EXPECT_EQ(listing[2].file_modified_at, file_modified_seconds(tree.fs, web.path));

    request.session_id = "own";
    const auto one = ok_value(discover_sessions(tree.io(), "ekko", request));
    const auto imported =
        ok_value(import_session_file(tree.io(), "ekko", ParseRequest{one[0].path, false, one[0].session_id}, false));
    EXPECT_EQ(imported.messages.size(), 3u);

    // A folder given is searched for its ekko.db and .ekko/ekko.db; a missing path is only itself.
    request.session_id.reset();
    request.session_dirs = {"~/.hermes-web-ui", "~/missing", "~"};
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "ekko", request))),
              (std::vector<std::string>{"own", "both", "no_times"}));

    std::vector<std::string> candidates;
    // The repeated call adds no duplicates. A folder gives two candidates whether or not the files
    // exist, and a path that does not exist is kept as it stands.
    ekko_db_path(tree.fs, candidates, tree.temp.path());
    ekko_db_path(tree.fs, candidates, tree.temp.path());
    ekko_db_path(tree.fs, candidates, tree.file("missing"));
    EXPECT_EQ(candidates,
              (std::vector<std::string>{tree.file("ekko.db"), tree.file(".ekko/ekko.db"), tree.file("missing")}));
}

TEST(EkkoDiscovery, ReportsALockedDatabaseWithTheHint) {
    DiskSessionTree tree;
    EkkoDb db(tree, "studio/ekko.db");
    db.add("s", {.role = "user", .content = "q"});
    db.add("s", {.role = "assistant", .content = "a"});
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(db.path.c_str(), &holder), SQLITE_OK);
    // An exclusive transaction on a second connection makes other connections fail as busy until
    // it is committed.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    tree.env.set("HERMES_WEBUI_STATE_DIR", tree.file("studio"));
    DiscoveryRequest request;
    const SessionError error = error_value(discover_sessions(tree.io(), "ekko", request));
    EXPECT_EQ(error.message, "Cannot read the Ekko Agent memory database (" + db.path + ": database is busy)");
    EXPECT_EQ(error.hint, kBusyHint);
    EXPECT_FALSE(error.not_found || error.skipped);
    EXPECT_EQ(error_value(read(tree, db, "s")).message, "Failed to connect to Ekko Agent database: " + db.path);

    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // The same request succeeds once the lock is released, so the earlier failure is not
    // remembered.
    EXPECT_EQ(session_ids(ok_value(discover_sessions(tree.io(), "ekko", request))), (std::vector<std::string>{"s"}));
}

}  // namespace
}  // namespace tolv::sessions
