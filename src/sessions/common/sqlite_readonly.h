// The one way the importers open another application's SQLite database: read-only, by absolute path,
// hardened against what a hostile file could make SQLite do, and retried a few times while the owning
// application holds it busy.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/output/json_output.h"

struct sqlite3;
struct sqlite3_value;

namespace tolv {
class Clock;
}

namespace tolv::sessions {

// An open connection, closed with the object.
class SqliteConnection {
public:
    explicit SqliteConnection(sqlite3* db) : m_db(db) {}
    SqliteConnection(SqliteConnection&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db;
};

// The connection, or a one-line failure text: "database is busy" when the database stayed busy
// through four attempts (waits of 0, 100, 200 and 400 ms through `clock`); SQLite's message for any
// other failure at once, followed by ": " and the path when the file cannot be opened. A name that
// exists but is no regular file (a FIFO, a device, a folder) cannot be opened either, without asking
// SQLite. A relative path is taken from the current folder, so a name beginning "file:" is always a
// plain file name; when the current folder cannot be named, that failure is the text.
// The connection refuses writes (query_only), runs no functions from the file's schema
// (trusted_schema off), is in defensive mode and waits up to 5 seconds on a busy query.
std::variant<SqliteConnection, std::string> open_sqlite_readonly(Clock& clock, std::string_view path);

// One column value as JSON: NULL, BLOB and non-finite REAL as null, INTEGER as a 64-bit integer, REAL
// as a number, TEXT as a string with invalid UTF-8 replaced by U+FFFD.
Json sqlite_value_to_json(sqlite3_value* value);

}  // namespace tolv::sessions
