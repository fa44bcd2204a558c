// Statements on another application's database: constant SQL text, outside values only ever bound
// as parameters, and columns read by the kinds of value a reader accepts, so that a row holding
// something else is recognised and passed over instead of being read as something it is not.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"
#include "sessions/common/sqlite_readonly.h"
#include "sessions/session_io.h"

struct sqlite3_stmt;

namespace tolv::sessions {

// `open_sqlite_readonly` waiting through the io's clock.
SessionResult<SqliteConnection> open_session_database(const SessionIo& io, std::string_view path);

// A prepared statement, finalized with the object.
class SqliteStatement {
public:
    enum class Step { Row, Done, Failed };

    // The statement, or why SQLite cannot prepare it (a missing table or column).
    static SessionResult<SqliteStatement> prepare(const SqliteConnection& connection, std::string_view sql);

    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters count from 1. A text is bound whole, NUL bytes included.
    void bind_text(int index, std::string_view text);
    // NULL when there is no text.
    void bind_optional_text(int index, const std::optional<std::string>& text);
    // The value of a column of another statement's row, as it is.
    void bind_column_of(int index, const SqliteStatement& other, int column);

    Step step();
    // Ready to be run again, its parameters kept.
    void reset();

    // Column readers, columns counting from 0. Each gives false, leaving `out` alone, when the column
    // holds a kind of value it does not accept.
    // NULL as none, TEXT that is valid UTF-8 as itself.
    bool text(int column, std::optional<std::string>& out) const;
    // The same without a copy: a view of SQLite's own, valid until the next step.
    bool text_view(int column, std::optional<std::string_view>& out) const;
    // The same with NULL as the empty text.
    bool text_or_empty(int column, std::string& out) const;
    // NULL as none, INTEGER as itself.
    bool integer(int column, std::optional<std::int64_t>& out) const;
    // NULL as none, INTEGER or REAL as a number.
    bool number(int column, std::optional<double>& out) const;
    // Any value, as `sqlite_value_to_json` gives it.
    Json json(int column) const;

    // The bytes of the row's TEXT and BLOB values: what reading the row whole holds.
    std::uint64_t row_bytes() const;
    // The value of a column that names the row in a message: an integer in decimal, a text (invalid
    // UTF-8 replaced) cut to 64 characters and "...", any other value as its JSON text.
    std::string key_text(int column) const;

private:
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    sqlite3_stmt* m_statement;
};

// A statement run with ?1 bound to a session id (NULL without one), and its first step (`Row` or
// `Done`; later rows follow from `statement.step()`).
struct SqliteRun {
    SqliteStatement statement;
    SqliteStatement::Step first;
};

// Whether the row holds more than a reader keeps of one record (`io.max_line_bytes`, the line
// readers' cap, counted over `row_bytes`). Such a row is passed over unread, and the run is told
// "skipped {what}{key} of {database}: longer than 64 MiB", `key` being `key_text` of `key_column`.
bool row_over_record_cap(const SessionIo& io, const SqliteStatement& row, std::string_view database,
                         std::string_view what, int key_column);

// The rows of one session's query, "SELECT {columns} FROM {table} WHERE {filter} ORDER BY {order}"
// with ?1 the session id, in its order but without SQLite sorting them whole: a sort holds each row
// it orders several times over, and one row may be tens of megabytes. The rowids are put in order
// first, then each row is read on its own. A table without rowids (or with a column of its own so
// named) is read by the query as it is.
struct OrderedQuery {
    std::string_view columns;
    std::string_view table;
    std::string_view filter;
    std::string_view order;
};

class OrderedRows {
public:
    // Fails with SQLite's reason when the statements cannot be prepared.
    static SessionResult<OrderedRows> prepare(const SqliteConnection& connection, const OrderedQuery& query,
                                              const std::string& session_id);

    // Moves to the next row (then `row()` is on it); false at the end, or when the database failed
    // (`failed()`).
    bool next();
    const SqliteStatement& row() const { return m_row ? *m_row : m_keys; }
    bool failed() const { return m_failed; }

private:
    OrderedRows(SqliteStatement keys, std::optional<SqliteStatement> row)
        : m_keys(std::move(keys)), m_row(std::move(row)) {}
    // The ordering statement, or the whole query when there is no `m_row`.
    SqliteStatement m_keys;
    std::optional<SqliteStatement> m_row;
    bool m_failed = false;
};

// Fails with SQLite's reason (`SqliteConnection::failure_text`) when the statement cannot be prepared
// or its first step fails.
SessionResult<SqliteRun> run_statement(const SqliteConnection& connection, std::string_view sql,
                                       const std::optional<std::string>& session_id);

// The listings of the applications that keep their sessions in one database per place: runs `sql`,
// with ?1 bound to the session id (NULL without one), on each candidate that is an existing regular
// file, and hands each row to `on_row` with the database path and its modification time (epoch
// seconds, 0 when unknown). Gives "{path}: {error}" for each database that could not be opened,
// prepared or run; a failure after the first row only ends that database's rows.
using DatabaseRowHandler =
    std::function<void(const std::string& path, double modified, const SqliteStatement& row)>;
std::vector<std::string> for_each_database_row(const SessionIo& io, const std::vector<std::string>& candidates,
                                               std::string_view sql, const std::optional<std::string>& session_id,
                                               const DatabaseRowHandler& on_row);

// "{what} ({failures joined with "; "})" and the hint: the error of a listing that found nothing and
// could not read some database.
SessionError database_read_error(std::string_view what, const std::vector<std::string>& failures,
                                 std::string hint);

}  // namespace tolv::sessions
