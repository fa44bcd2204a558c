#include "sessions/common/sqlite_statement.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/file_system.h"
#include "sessions/common/listing.h"
#include "core/output/unicode_text.h"
#include "sessions/common/sqlite_library.h"

namespace tolv::sessions {

SessionResult<SqliteConnection> open_session_database(const SessionIo& io, std::string_view path) {
    if (io.clock != nullptr) {
        return open_sqlite_readonly(*io.clock, path);
    }
    SystemClock clock;
    return open_sqlite_readonly(clock, path);
}

SessionResult<SqliteStatement> SqliteStatement::prepare(const SqliteConnection& connection, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite().prepare_v2(connection.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite().finalize(statement);
        return SessionError(connection.failure_text());
    }
    return SqliteStatement(statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : m_statement(other.m_statement) {
    other.m_statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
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
    sqlite().bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bind_optional_text(int index, const std::optional<std::string>& text) {
    if (text) {
        bind_text(index, *text);
    } else {
        sqlite().bind_null(m_statement, index);
    }
}

SqliteStatement::Step SqliteStatement::step() {
    switch (sqlite().step(m_statement)) {
        case SQLITE_ROW: return Step::Row;
        case SQLITE_DONE: return Step::Done;
        default: return Step::Failed;
    }
}

bool SqliteStatement::text(int column, std::optional<std::string>& out) const {
    switch (sqlite().column_type(m_statement, column)) {
        case SQLITE_NULL: out.reset(); return true;
        case SQLITE_TEXT: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite().column_text(m_statement, column));
            const std::string_view value(bytes == nullptr ? "" : bytes,
                                         static_cast<std::size_t>(sqlite().column_bytes(m_statement, column)));
            if (!is_valid_utf8(value)) {
                return false;
            }
            out = std::string(value);
            return true;
        }
        default: return false;
    }
}

bool SqliteStatement::integer(int column, std::optional<std::int64_t>& out) const {
    switch (sqlite().column_type(m_statement, column)) {
        case SQLITE_NULL: out.reset(); return true;
        case SQLITE_INTEGER: out = sqlite().column_int64(m_statement, column); return true;
        default: return false;
    }
}

bool SqliteStatement::number(int column, std::optional<double>& out) const {
    switch (sqlite().column_type(m_statement, column)) {
        case SQLITE_NULL: out.reset(); return true;
        case SQLITE_INTEGER:
            out = static_cast<double>(sqlite().column_int64(m_statement, column));
            return true;
        case SQLITE_FLOAT: out = sqlite().column_double(m_statement, column); return true;
        default: return false;
    }
}

Json SqliteStatement::json(int column) const {
    return sqlite_value_to_json(sqlite().column_value(m_statement, column));
}

SessionResult<SqliteRun> run_statement(const SqliteConnection& connection, std::string_view sql,
                                       const std::optional<std::string>& session_id) {
    auto prepared = SqliteStatement::prepare(connection, sql);
    if (auto* failure = std::get_if<SessionError>(&prepared)) {
        return std::move(*failure);
    }
    auto& statement = std::get<SqliteStatement>(prepared);
    statement.bind_optional_text(1, session_id);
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
        auto run = run_statement(connection, sql, session_id);
        if (const auto* failure = std::get_if<SessionError>(&run)) {
            failures.push_back(path + ": " + failure->message);
            continue;
        }
        auto& [statement, step] = std::get<SqliteRun>(run);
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
        message += (i == 0 ? "" : "; ") + failures[i];
    }
    message += ")";
    return SessionError(std::move(message), std::move(hint));
}

}  // namespace tolv::sessions
