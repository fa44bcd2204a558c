/*
 * Exercises the SQLite reading helpers against real database files. Each test writes a database
 * with make_sqlite_database, opens it through open_session_database and then reads it with
 * OrderedRows or run_statement. Failures are compared by their message text, so a change of
 * wording breaks these tests as surely as a change of behaviour.
 */
#include "sessions/common/sqlite_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sessions/session_test_support.h"
#include "sessions/sqlite_fixture.h"

namespace tolv::sessions {
namespace {

// ADD_FAILURE records the message but does not return. When the open failed, the std::get below
// then throws std::bad_variant_access, so the test ends there instead of going on without a
// connection.
SqliteConnection open_test_database(DiskSessionTree& tree, const std::string& path) {
    auto opened = open_session_database(tree.io(), path);
    if (auto* failure = std::get_if<SessionError>(&opened)) {
        ADD_FAILURE() << failure->message;
    }
    return std::move(std::get<SqliteConnection>(opened));
}

// The third argument of prepare is bound to ?1. The id breaks ties in t: 'a' and 'b' both have t =
// 1, and without it their order would be left open.
constexpr OrderedQuery kOrderedMessages{
    .columns = "id, body", .table = "messages", .filter = "session_id = ?1", .order = "t ASC, id ASC"};

// The rows come in the order of the query as SQLite would sort it, the session's only, whether the
// table's rows are put in order by their rowids or (without usable rowids) read by the whole query.
TEST(OrderedRows, ReadsTheRowsInTheQuerysOrderWhateverTheTable) {
    // Inserted out of order on purpose. SQLite sorts NULL before numbers and numbers before text,
    // so t runs NULL, 1, 1, 2, 'text'. Row 'x' has t = 0 and would land between "zeroth" and
    // "first" if the session filter were lost.
    const std::string rows =
        "INSERT INTO messages(id, session_id, t, body) VALUES('c', 's', 2, 'third'), ('a', 's', 1, 'first'), "
        "('x', 'other', 0, 'not read'), ('b', 's', 1, 'second'), ('d', 's', NULL, 'zeroth'), ('e', 's', 'text', "
        "'last');";
    // In turn: a table with rowids, one without, one whose own column takes the name rowid (SQLite
    // ignores case in names), and a view.
    const std::string tables[] = {
        "CREATE TABLE messages(id, session_id, t, body);",
        "CREATE TABLE messages(id PRIMARY KEY, session_id, t, body) WITHOUT ROWID;",
        "CREATE TABLE messages(id, session_id, t, body, RowId);",
        "CREATE TABLE m(id, session_id, t, body); CREATE VIEW messages AS SELECT * FROM m;",
    };
    for (const std::string& table : tables) {
        DiskSessionTree tree;
        const std::string path = tree.file("rows.db");
        std::string sql = table + rows;
        // SQLite refuses a plain insert into a view, so the same rows go into the table m beneath
        // it.
        if (table.find("VIEW") != std::string::npos) {
            sql = table + "INSERT INTO m" + rows.substr(std::string("INSERT INTO messages").size());
        }
        make_sqlite_database(path, sql);
        const SqliteConnection connection = open_test_database(tree, path);
        auto prepared = OrderedRows::prepare(connection, kOrderedMessages, "s");
        ASSERT_TRUE(std::holds_alternative<OrderedRows>(prepared)) << std::get<SessionError>(prepared).message;
        auto& ordered = std::get<OrderedRows>(prepared);
        std::vector<std::string> bodies;
        while (ordered.next()) {
            std::optional<std::string> body;
            ASSERT_TRUE(ordered.row().text(1, body));
            bodies.push_back(body.value_or("NULL"));
        }
        // Asked after the loop, so that a read broken off by an error is not taken for the end of
        // the rows.
        EXPECT_FALSE(ordered.failed());
        EXPECT_EQ(bodies, (std::vector<std::string>{"zeroth", "first", "second", "third", "last"})) << table;
    }
}

TEST(OrderedRows, FailsWithSqlitesReasonWhenTheQueryCannotBePrepared) {
    DiskSessionTree tree;
    const std::string path = tree.file("rows.db");
    make_sqlite_database(path, "CREATE TABLE messages(id, session_id, t); CREATE TABLE other(x);");
    const SqliteConnection connection = open_test_database(tree, path);
    const auto missing_column = OrderedRows::prepare(connection, kOrderedMessages, "s");
    EXPECT_EQ(error_value(missing_column).message, "no such column: body");
    const auto missing_table = OrderedRows::prepare(
        connection, {.columns = "x", .table = "nowhere", .filter = "session_id = ?1", .order = "x"}, "s");
    EXPECT_EQ(error_value(missing_table).message, "no such table: nowhere");
}

// What a row holds, counted over its texts and blobs, and how a warning names a row by a column.
TEST(SqliteStatement, RowBytesAndKeyText) {
    DiskSessionTree tree;
    const std::string path = tree.file("values.db");
    make_sqlite_database(path, "CREATE TABLE v(a, b, c, d, e, f, g);"
                               "INSERT INTO v VALUES(42, 'text', x'00ff00', 1.5, NULL, '" +
                                   std::string(70, 'k') + "', CAST(x'41ff42' AS TEXT));");
    const SqliteConnection connection = open_test_database(tree, path);
    auto run = run_statement(connection, "SELECT a, b, c, d, e, f, g FROM v", std::nullopt);
    ASSERT_TRUE(std::holds_alternative<SqliteRun>(run));
    // A reference into run, which must outlive it. The values are read without a further step, so
    // run_statement has already placed the statement on the first row.
    const SqliteStatement& row = std::get<SqliteRun>(run).statement;
    // 'text' gives 4, the blob 3, the run of k 70 and the cast text 3, which makes 80; the two
    // numbers and the NULL add nothing.
    EXPECT_EQ(row.row_bytes(), 4u + 3u + 70u + 3u);
    EXPECT_EQ(row.key_text(0), "42");
    EXPECT_EQ(row.key_text(1), "text");
    EXPECT_EQ(row.key_text(3), "1.5");
    EXPECT_EQ(row.key_text(4), "null");
    EXPECT_EQ(row.key_text(5), std::string(64, 'k') + "...");
    // The byte ff is not valid UTF-8 and becomes U+FFFD, three bytes long. The literal is split
    // because "\xbdB" would read the B as another hex digit.
    EXPECT_EQ(row.key_text(6), "A\xef\xbf\xbd" "B");
}

}  // namespace
}  // namespace tolv::sessions
