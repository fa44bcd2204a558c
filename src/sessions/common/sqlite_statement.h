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

    Step step();

    // Column readers, columns counting from 0. Each gives false, leaving `out` alone, when the column
    // holds a kind of value it does not accept.
    // NULL as none, TEXT that is valid UTF-8 as itself.
    bool text(int column, std::optional<std::string>& out) const;
    // NULL as none, INTEGER as itself.
    bool integer(int column, std::optional<std::int64_t>& out) const;
    // NULL as none, INTEGER or REAL as a number.
    bool number(int column, std::optional<double>& out) const;
    // Any value, as `sqlite_value_to_json` gives it.
    Json json(int column) const;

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
