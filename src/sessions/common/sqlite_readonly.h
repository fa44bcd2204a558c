// The one way the importers open another application's SQLite database: read-only, by absolute path,
// hardened against what a hostile file could make SQLite do, and retried a few times while the owning
// application holds it busy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/output/json_output.h"
#include "sessions/common/session_error.h"

struct sqlite3;
struct sqlite3_value;

namespace tolv {
class Clock;
}

namespace tolv::sessions {

// What one query of a connection may cost. A hostile file can hide an endless recursive view, or one
// of huge blobs, under a table name an importer reads: such a query is stopped instead of running
// forever or taking all memory.
struct SqliteLimits {
    // Steps of SQLite's virtual machine per statement run (a few seconds of work; reading a large
    // history takes a small part of it).
    std::uint64_t max_steps = 2'000'000'000;
    // One text or blob value.
    int max_value_bytes = 256 * 1024 * 1024;
    // All memory SQLite holds at once, in the whole process.
    std::int64_t max_heap_bytes = std::int64_t{1} << 30;
};

// An open connection, closed with the object.
class SqliteConnection {
public:
    struct QueryGuard;

    explicit SqliteConnection(sqlite3* db);
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    sqlite3* get() const { return m_db; }

    // Applies the limits to every later statement of the connection (`open_sqlite_readonly` applies
    // the defaults).
    void limit(const SqliteLimits& limits);
    // The failure of the last statement: "query stopped after {n} steps (a looping or oversized view?)"
    // when the step limit stopped it, "query needed more memory than {n} MiB" when it ran out of the
    // heap limit, else SQLite's own message.
    std::string failure_text() const;

private:
    sqlite3* m_db;
    std::unique_ptr<QueryGuard> m_guard;
};

// The connection, or a failure whose message is one line: "database is busy" when the database stayed busy
// through four attempts (waits of 0, 100, 200 and 400 ms through `clock`); SQLite's message for any
// other failure at once, followed by ": " and the path when the file cannot be opened. A name that
// exists but is no regular file (a FIFO, a device, a folder) cannot be opened either, without asking
// SQLite. A relative path is taken from the current folder, so a name beginning "file:" is always a
// plain file name; when the current folder cannot be named, that failure is the message.
// The connection refuses writes (query_only), runs no functions from the file's schema
// (trusted_schema off), is in defensive mode and waits up to 5 seconds on a busy query.
// Every query is held to `SqliteLimits` (the defaults, or the ones given).
SessionResult<SqliteConnection> open_sqlite_readonly(Clock& clock, std::string_view path);
SessionResult<SqliteConnection> open_sqlite_readonly(Clock& clock, std::string_view path, const SqliteLimits& limits);

// One column value as JSON: NULL, BLOB and non-finite REAL as null, INTEGER as a 64-bit integer, REAL
// as a number, TEXT as a string with invalid UTF-8 replaced by U+FFFD.
Json sqlite_value_to_json(sqlite3_value* value);

}  // namespace tolv::sessions
