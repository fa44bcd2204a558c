#include "sessions/common/sqlite_readonly.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http/body_text.h"
#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
constexpr int kBusyTimeoutMs = 5000;
constexpr std::chrono::milliseconds kWaits[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(100),
                                                std::chrono::milliseconds(200), std::chrono::milliseconds(400)};

bool is_busy(int code) {
    return (code & 0xFF) == SQLITE_BUSY;
}

// `path` taken from the current folder. When that folder cannot be named (it was removed, say),
// none, with the reason in `failure`: "/" + path would be some other file.
std::optional<std::string> absolute_path(std::string_view path, std::string& failure) {
    if (!path.empty() && path.front() == '/') {
        return std::string(path);
    }
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
        failure = "cannot resolve database path " + std::string(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string absolute = cwd;
    std::free(cwd);
    absolute += "/";
    absolute.append(path);
    return absolute;
}

// SQLite's text for a failed open; a file it cannot open is named.
std::string open_failure(sqlite3* db, int code, std::string_view path) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if ((code & 0xFF) == SQLITE_CANTOPEN) {
        message += ": " + std::string(path);
    }
    return message;
}

// A FIFO, a device or a folder that exists under the name (links followed, as SQLite follows them).
// SQLite's read-only open of a FIFO waits for a writer that may never come.
bool names_other_than_regular_file(const std::string& file_name) {
    struct stat info {};
    return ::stat(file_name.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Settings that hold for the connection's whole life; a failure here is not fatal to reading.
void harden(sqlite3* db) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
}

// A cheap read of the database header, so that a database held busy shows here, inside the attempt,
// rather than at the caller's first query.
int probe_read(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW || code == SQLITE_DONE) {
            code = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return code;
}

// The progress handler is called every this many steps.
constexpr int kStepsPerCheck = 10000;

}  // namespace

// Counts the steps of the statement running; a statement that starts running starts a new count.
struct SqliteConnection::QueryGuard {
    std::uint64_t max_steps = 0;
    std::uint64_t steps = 0;
    std::int64_t max_heap_bytes = 0;
    bool stopped = false;

    static int on_trace(unsigned, void* self, void*, void*) {
        auto& guard = *static_cast<QueryGuard*>(self);
        guard.steps = 0;
        guard.stopped = false;
        return 0;
    }
    static int on_progress(void* self) {
        auto& guard = *static_cast<QueryGuard*>(self);
        guard.steps += kStepsPerCheck;
        if (guard.steps > guard.max_steps) {
            guard.stopped = true;
            return 1;
        }
        return 0;
    }
};

SqliteConnection::SqliteConnection(sqlite3* db) : m_db(db) {}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_db(other.m_db), m_guard(std::move(other.m_guard)) {
    other.m_db = nullptr;
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(m_db);
        m_db = other.m_db;
        m_guard = std::move(other.m_guard);
        other.m_db = nullptr;
    }
    return *this;
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(m_db);
}

void SqliteConnection::limit(const SqliteLimits& limits) {
    if (m_db == nullptr) {
        return;
    }
    if (!m_guard) {
        m_guard = std::make_unique<QueryGuard>();
    }
    m_guard->max_steps = limits.max_steps;
    m_guard->max_heap_bytes = limits.max_heap_bytes;
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &QueryGuard::on_trace, m_guard.get());
    sqlite3_progress_handler(m_db, kStepsPerCheck, &QueryGuard::on_progress, m_guard.get());
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, limits.max_value_bytes);
    sqlite3_hard_heap_limit64(limits.max_heap_bytes);
}

std::string SqliteConnection::failure_text() const {
    if (m_db == nullptr) {
        return "no database";
    }
    if (m_guard && m_guard->stopped && (sqlite3_errcode(m_db) & 0xFF) == SQLITE_INTERRUPT) {
        return "query stopped after " + std::to_string(m_guard->max_steps) +
               " steps (a looping or oversized view?)";
    }
    if (m_guard && (sqlite3_errcode(m_db) & 0xFF) == SQLITE_NOMEM) {
        return "query needed more memory than " + std::to_string(m_guard->max_heap_bytes / (1024 * 1024)) + " MiB";
    }
    return sqlite3_errmsg(m_db);
}

std::variant<SqliteConnection, std::string> open_sqlite_readonly(Clock& clock, std::string_view path) {
    return open_sqlite_readonly(clock, path, SqliteLimits{});
}

std::variant<SqliteConnection, std::string> open_sqlite_readonly(Clock& clock, std::string_view path,
                                                                 const SqliteLimits& limits) {
    if (path.find('\0') != std::string_view::npos) {
        return std::string("database path contains a NUL character");
    }
    if (!is_valid_utf8(path)) {
        return "database path is not valid text: " + http::decode_utf8_lossy(path);
    }
    std::string failure;
    const std::optional<std::string> absolute = absolute_path(path, failure);
    if (!absolute) {
        return failure;
    }
    const std::string& file_name = *absolute;
    if (names_other_than_regular_file(file_name)) {
        return open_failure(nullptr, SQLITE_CANTOPEN, path);
    }
    for (const auto wait : kWaits) {
        if (wait.count() > 0) {
            clock.sleep_for(wait);
        }
        sqlite3* raw = nullptr;
        int code = sqlite3_open_v2(file_name.c_str(), &raw, kOpenFlags, nullptr);
        SqliteConnection connection(raw);
        if (code == SQLITE_OK) {
            harden(raw);
            connection.limit(limits);
            // Busy is what the retries are for; waiting out the 5-second timeout here would defeat them.
            sqlite3_busy_timeout(raw, 0);
            code = probe_read(raw);
            if (!is_busy(code)) {
                // Other failures of the read (a file that is no database) show at the caller's query.
                sqlite3_busy_timeout(raw, kBusyTimeoutMs);
                return connection;
            }
        }
        if (is_busy(code)) {
            continue;
        }
        return open_failure(raw, code, path);
    }
    return std::string("database is busy");
}

Json sqlite_value_to_json(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_value_int64(value));
        case SQLITE_FLOAT: {
            const double number = sqlite3_value_double(value);
            return std::isfinite(number) ? Json(number) : Json(nullptr);
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int size = sqlite3_value_bytes(value);
            return http::decode_utf8_lossy(std::string_view(text, static_cast<std::size_t>(size)));
        }
        default: return nullptr;
    }
}

}  // namespace tolv::sessions
