/*
 * Runs read-only queries on SQLite databases and hands their rows to session importers.
 * `SqliteStatement` owns one `sqlite3_stmt`, and the rest builds on its cycle of prepare, bind,
 * step, then read columns. `run_statement` does the first three for a single query, and
 * `for_each_database_row` repeats that over candidate files, collecting failures as text instead
 * of stopping. `OrderedRows` pairs two statements, one giving rowids in order and one fetching the
 * row for each, and falls back to a single query where that cannot work. Column readers look at
 * the stored type first, because SQLite's own getters would convert a mismatched value.
 */
#include "sessions/common/sqlite_statement.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/output/unicode_text.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/listing.h"
#include "sessions/common/sqlite_library.h"

namespace tolv::sessions {

SessionResult<SqliteConnection> open_session_database(const SessionIo& io, std::string_view path) {
    // The io may come without a clock; the system clock then serves for this call.
    if (io.clock != nullptr) {
        return open_sqlite_readonly(*io.clock, path);
    }
    SystemClock clock;
    return open_sqlite_readonly(clock, path);
}

SessionResult<SqliteStatement> SqliteStatement::prepare(const SqliteConnection& connection, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a view need not end in a NUL. With no tail pointer asked for,
    // SQLite compiles the first statement in `sql` and ignores what follows it.
    if (sqlite().prepare_v2(connection.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite().finalize(statement);
        return SessionError(connection.failure_text());
    }
    return SqliteStatement(statement);
}

// The source is left null so that its destructor does not finalize the handle a second time.
// Bindings and the current row belong to the handle, so they move with it.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : m_statement(other.m_statement) {
    other.m_statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this test a self-move would finalize the very statement it is meant to keep.
    if (this != &other) {
        if (m_statement != nullptr) {
            sqlite().finalize(m_statement);
        }
        m_statement = other.m_statement;
        other.m_statement = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    if (m_statement != nullptr) {
        sqlite().finalize(m_statement);
    }
}

void SqliteStatement::bind_text(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before the
    // statement is stepped.
    sqlite().bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bind_optional_text(int index, const std::optional<std::string>& text) {
    if (text) {
        bind_text(index, *text);
    } else {
        sqlite().bind_null(m_statement, index);
    }
}

void SqliteStatement::bind_column_of(int index, const SqliteStatement& other, int column) {
    sqlite().bind_value(m_statement, index, sqlite().column_value(other.m_statement, column));
}

void SqliteStatement::reset() {
    sqlite().reset(m_statement);
}

SqliteStatement::Step SqliteStatement::step() {
    switch (sqlite().step(m_statement)) {
        case SQLITE_ROW: return Step::Row;
        case SQLITE_DONE: return Step::Done;
        // Every other result code, a busy or corrupt database among them, becomes `Failed`; the
        // reason has to be fetched from the connection.
        default: return Step::Failed;
    }
}

bool SqliteStatement::text_view(int column, std::optional<std::string_view>& out) const {
    switch (sqlite().column_type(m_statement, column)) {
        case SQLITE_NULL: out.reset(); return true;
        case SQLITE_TEXT: {
            // The text is fetched before its byte count, the order SQLite advises, so the count
            // belongs to the form the pointer shows. The count, not a terminator, sets the length,
            // so embedded NUL bytes stay in the view.
            const auto* bytes = reinterpret_cast<const char*>(sqlite().column_text(m_statement, column));
            const std::string_view value(bytes == nullptr ? "" : bytes,
                                         static_cast<std::size_t>(sqlite().column_bytes(m_statement, column)));
            if (!is_valid_utf8(value)) {
                return false;
            }
            out = value;
            return true;
        }
        default: return false;
    }
}

bool SqliteStatement::text(int column, std::optional<std::string>& out) const {
    // Reading through a view first keeps `out` untouched when the column is refused, and copies
    // only text that has passed the UTF-8 check.
    std::optional<std::string_view> view;
    if (!text_view(column, view)) {
        return false;
    }
    if (view) {
        out.emplace(*view);
    } else {
        out.reset();
    }
    return true;
}

bool SqliteStatement::text_or_empty(int column, std::string& out) const {
    std::optional<std::string_view> view;
    if (!text_view(column, view)) {
        return false;
    }
    out.assign(view.value_or(std::string_view()));
    return true;
}

bool SqliteStatement::integer(int column, std::optional<std::int64_t>& out) const {
    switch (sqlite().column_type(m_statement, column)) {
        case SQLITE_NULL: out.reset(); return true;
        case SQLITE_INTEGER: out = sqlite().column_int64(m_statement, column); return true;
        // A REAL 3.0 or a TEXT '3' is refused here, although `column_int64` would turn either into
        // 3.
        default: return false;
    }
}

bool SqliteStatement::number(int column, std::optional<double>& out) const {
    switch (sqlite().column_type(m_statement, column)) {
        case SQLITE_NULL: out.reset(); return true;
        case SQLITE_INTEGER:
            // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold all of
            // them.
            out = static_cast<double>(sqlite().column_int64(m_statement, column));
            return true;
        case SQLITE_FLOAT: out = sqlite().column_double(m_statement, column); return true;
        default: return false;
    }
}

Json SqliteStatement::json(int column) const {
    return sqlite_value_to_json(sqlite().column_value(m_statement, column));
}

std::uint64_t SqliteStatement::row_bytes() const {
    std::uint64_t bytes = 0;
    const int columns = sqlite().column_count(m_statement);
    for (int column = 0; column < columns; ++column) {
        // Asked of texts and blobs only: of a number SQLite would make a text first.
        const int type = sqlite().column_type(m_statement, column);
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            // A row of the integer 7, a 5-byte text and a 3-byte blob counts 8; numbers and NULLs
            // add nothing.
            bytes += static_cast<std::uint64_t>(sqlite().column_bytes(m_statement, column));
        }
    }
    return bytes;
}

std::string SqliteStatement::key_text(int column) const {
    constexpr std::size_t kKeyChars = 64;
    switch (sqlite().column_type(m_statement, column)) {
        case SQLITE_INTEGER: return std::to_string(sqlite().column_int64(m_statement, column));
        case SQLITE_TEXT: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite().column_text(m_statement, column));
            const std::string_view value(bytes == nullptr ? "" : bytes,
                                         static_cast<std::size_t>(sqlite().column_bytes(m_statement, column)));
            // A character takes 4 bytes at most: the head holds the characters shown, and one more
            // when there are more.
            const std::string head = http::decode_utf8_lossy(value.substr(0, 4 * (kKeyChars + 1)));
            const std::string_view shown = first_chars(head, kKeyChars);
            // A text of 70 ASCII letters gives a head of 70 and 64 shown, so "..." is added; one
            // of exactly 64 is returned as it is.
            return shown.size() < head.size() ? std::string(shown) + "..." : head;
        }
        default: return json(column).dump();
    }
}

bool row_over_record_cap(const SessionIo& io, const SqliteStatement& row, std::string_view database,
                         std::string_view what, int key_column) {
    // A row of exactly the cap is still accepted. The key text is built only for a row that is
    // refused.
    if (row.row_bytes() <= io.max_line_bytes) {
        return false;
    }
    tell_long_row_skipped(io, database, std::string(what) + row.key_text(key_column));
    return true;
}

namespace {

// Whether the name is of one ordinary table with rowids that no column of its own hides (a view has
// none to look a row up by; a column named "rowid" would be looked up instead, row by row through the
// whole table).
bool has_rowids(const SqliteConnection& connection, std::string_view table) {
    // The name must match exactly one entry of type 'table' that is not WITHOUT ROWID (`wr = 0`).
    // Views and virtual tables have other types, a name present in two schemas counts 2, and a
    // `table` holding an alias or a join matches nothing. Each of these gives false, as does an
    // SQLite that cannot prepare this query, and the caller then uses the whole query.
    auto prepared = SqliteStatement::prepare(
        connection, "SELECT (SELECT count(*) FROM pragma_table_list(?1) WHERE type = 'table' AND wr = 0) = 1 AND "
                    "NOT EXISTS (SELECT 1 FROM pragma_table_info(?1) WHERE name = 'rowid' COLLATE NOCASE)");
    auto* statement = std::get_if<SqliteStatement>(&prepared);
    if (statement == nullptr) {
        return false;
    }
    statement->bind_text(1, table);
    std::optional<std::int64_t> usable;
    return statement->step() == SqliteStatement::Step::Row && statement->integer(0, usable) && usable == 1;
}

}  // namespace

SessionResult<OrderedRows> OrderedRows::prepare(const SqliteConnection& connection, const OrderedQuery& query,
                                                const std::string& session_id) {
    const std::string from = " FROM " + std::string(query.table) + " WHERE ";
    const std::string ordered = std::string(query.filter) + " ORDER BY " + std::string(query.order);
    if (has_rowids(connection, query.table)) {
        // An order that leans on an alias from the column list cannot be prepared here, since only
        // the rowid is selected; that is no error, and the whole query below is tried.
        auto keys = SqliteStatement::prepare(connection, "SELECT rowid" + from + ordered);
        if (auto* ordering = std::get_if<SqliteStatement>(&keys)) {
            // For columns "body", table "message" and filter "a = ?1 OR b = ?1" this reads "SELECT
            // body FROM message WHERE rowid = ?2 AND (a = ?1 OR b = ?1)". Without the parentheses
            // the OR would let in rows of other rowids. Repeating the filter drops a row that
            // stopped matching after the rowids were ordered.
            auto row = SqliteStatement::prepare(connection, "SELECT " + std::string(query.columns) + from +
                                                                "rowid = ?2 AND (" + std::string(query.filter) + ")");
            if (auto* failure = std::get_if<SessionError>(&row)) {
                return std::move(*failure);
            }
            ordering->bind_text(1, session_id);
            std::get<SqliteStatement>(row).bind_text(1, session_id);
            return OrderedRows(std::move(*ordering), std::move(std::get<SqliteStatement>(row)));
        }
    }
    auto whole = SqliteStatement::prepare(connection, "SELECT " + std::string(query.columns) + from + ordered);
    if (auto* failure = std::get_if<SessionError>(&whole)) {
        return std::move(*failure);
    }
    std::get<SqliteStatement>(whole).bind_text(1, session_id);
    return OrderedRows(std::move(std::get<SqliteStatement>(whole)), std::nullopt);
}

bool OrderedRows::next() {
    for (;;) {
        const SqliteStatement::Step key = m_keys.step();
        if (key != SqliteStatement::Step::Row) {
            m_failed = key == SqliteStatement::Step::Failed;
            return false;
        }
        // Without a second statement `m_keys` is the whole query and already stands on the row
        // that `row()` returns.
        if (!m_row) {
            return true;
        }
        // SQLite refuses to bind to a statement that has been stepped and not reset. The reset
        // keeps ?1, the session id, so only the rowid in ?2 is bound anew for each row.
        m_row->reset();
        m_row->bind_column_of(2, m_keys, 0);
        switch (m_row->step()) {
            case SqliteStatement::Step::Row: return true;
            // Gone since it was ordered (the application writes while we read): passed over.
            case SqliteStatement::Step::Done: continue;
            case SqliteStatement::Step::Failed: m_failed = true; return false;
        }
    }
}

SessionResult<SqliteRun> run_statement(const SqliteConnection& connection, std::string_view sql,
                                       const std::optional<std::string>& session_id) {
    auto prepared = SqliteStatement::prepare(connection, sql);
    if (auto* failure = std::get_if<SessionError>(&prepared)) {
        return std::move(*failure);
    }
    auto& statement = std::get<SqliteStatement>(prepared);
    statement.bind_optional_text(1, session_id);
    // SQLite does its work on stepping, so a query that prepares well can still fail here. Taking
    // the first step now lets that be reported as an error, with the connection's message read
    // straight away.
    const SqliteStatement::Step first = statement.step();
    if (first == SqliteStatement::Step::Failed) {
        return SessionError(connection.failure_text());
    }
    return SqliteRun{std::move(statement), first};
}

std::vector<std::string> for_each_database_row(const SessionIo& io, const std::vector<std::string>& candidates,
                                               std::string_view sql, const std::optional<std::string>& session_id,
                                               const DatabaseRowHandler& on_row) {
    std::vector<std::string> failures;
    for (const std::string& path : candidates) {
        // A missing path or a directory is passed over without a failure, since candidates are
        // only places where a database may be.
        if (io.fs.info_following(path).type != FileType::Regular) {
            continue;
        }
        auto opened = open_session_database(io, path);
        if (const auto* failure = std::get_if<SessionError>(&opened)) {
            failures.push_back(path + ": " + failure->message);
            continue;
        }
        const SqliteConnection& connection = std::get<SqliteConnection>(opened);
        const double modified = file_modified_seconds(io.fs, path);
        // `run` is declared after `opened`, so on every pass the statement is finalized before the
        // connection is destroyed.
        auto run = run_statement(connection, sql, session_id);
        if (const auto* failure = std::get_if<SessionError>(&run)) {
            failures.push_back(path + ": " + failure->message);
            continue;
        }
        auto& [statement, step] = std::get<SqliteRun>(run);
        // `step` starts as the step `run_statement` already took, so the first row is handed over
        // before stepping again. Views the handler takes from the row end with the next step, so
        // it must copy what it keeps.
        for (; step == SqliteStatement::Step::Row; step = statement.step()) {
            on_row(path, modified, statement);
        }
    }
    return failures;
}

SessionError database_read_error(std::string_view what, const std::vector<std::string>& failures,
                                 std::string hint) {
    std::string message(what);
    message += " (";
    for (std::size_t i = 0; i < failures.size(); ++i) {
        // The separator goes before every failure but the first: "a" and "b" give "(a; b)", and an
        // empty list gives "()".
        message += (i == 0 ? "" : "; ") + failures[i];
    }
    message += ")";
    return SessionError(std::move(message), std::move(hint));
}

}  // namespace tolv::sessions
