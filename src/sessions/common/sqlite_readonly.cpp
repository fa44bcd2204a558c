#include "sessions/common/sqlite_readonly.h"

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
#include "core/shared_library.h"
#include "core/http/body_text.h"
#include "core/output/unicode_text.h"
#include "sessions/common/sqlite_library.h"

namespace tolv::sessions {
namespace {

// The library stays loaded for the rest of the process.
std::optional<SqliteLibrary> load(std::string& failure) {
    SqliteLibrary library{};
    SharedLibrary shared(kSqliteLibraryName);
    shared
        .bind("sqlite3_open_v2", library.open_v2)
        .bind("sqlite3_close_v2", library.close_v2)
        .bind("sqlite3_errmsg", library.errmsg)
        .bind("sqlite3_errstr", library.errstr)
        .bind("sqlite3_errcode", library.errcode)
        .bind("sqlite3_extended_result_codes", library.extended_result_codes)
        .bind("sqlite3_db_config", library.db_config)
        .bind("sqlite3_exec", library.exec)
        .bind("sqlite3_busy_timeout", library.busy_timeout)
        .bind("sqlite3_trace_v2", library.trace_v2)
        .bind("sqlite3_progress_handler", library.progress_handler)
        .bind("sqlite3_limit", library.limit)
        .bind("sqlite3_hard_heap_limit64", library.hard_heap_limit64)
        .bind("sqlite3_prepare_v2", library.prepare_v2)
        .bind("sqlite3_step", library.step)
        .bind("sqlite3_finalize", library.finalize)
        .bind("sqlite3_bind_text64", library.bind_text64)
        .bind("sqlite3_bind_null", library.bind_null)
        .bind("sqlite3_bind_value", library.bind_value)
        .bind("sqlite3_reset", library.reset)
        .bind("sqlite3_column_count", library.column_count)
        .bind("sqlite3_column_type", library.column_type)
        .bind("sqlite3_column_text", library.column_text)
        .bind("sqlite3_column_bytes", library.column_bytes)
        .bind("sqlite3_column_int64", library.column_int64)
        .bind("sqlite3_column_double", library.column_double)
        .bind("sqlite3_column_value", library.column_value)
        .bind("sqlite3_value_type", library.value_type)
        .bind("sqlite3_value_int64", library.value_int64)
        .bind("sqlite3_value_double", library.value_double)
        .bind("sqlite3_value_text", library.value_text)
        .bind("sqlite3_value_bytes", library.value_bytes);
    if (!shared.failure().empty()) {
        failure = shared.failure();
        return std::nullopt;
    }
    return library;
}

const std::optional<SqliteLibrary>& loaded_library(std::string& failure) {
    static std::string load_failure;
    static const std::optional<SqliteLibrary> library = load(load_failure);
    failure = load_failure;
    return library;
}

constexpr int kOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
// How long SQLite itself waits on another program's lock during the caller's queries; the open and
// its first read retry on their own (kWaits).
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
    std::string message = db != nullptr ? sqlite().errmsg(db) : sqlite().errstr(code);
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
    sqlite().extended_result_codes(db, 1);
    sqlite().db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite().db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite().exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    sqlite().exec(db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
}

// A cheap read of the database header, so that a database held busy shows here, inside the attempt,
// rather than at the caller's first query.
int probe_read(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite().prepare_v2(db, "PRAGMA schema_version", -1, &statement, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite().step(statement);
        if (code == SQLITE_ROW || code == SQLITE_DONE) {
            code = SQLITE_OK;
        }
    }
    sqlite().finalize(statement);
    return code;
}

// The progress handler is called every this many steps.
constexpr int kStepsPerCheck = 10000;

}  // namespace

const SqliteLibrary* load_sqlite_library(std::string& failure) {
    const std::optional<SqliteLibrary>& library = loaded_library(failure);
    return library ? &*library : nullptr;
}

const SqliteLibrary& sqlite() {
    std::string failure;
    return *loaded_library(failure);
}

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
        if (m_db != nullptr) {
            sqlite().close_v2(m_db);
        }
        m_db = other.m_db;
        m_guard = std::move(other.m_guard);
        other.m_db = nullptr;
    }
    return *this;
}

SqliteConnection::~SqliteConnection() {
    if (m_db != nullptr) {
        sqlite().close_v2(m_db);
    }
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
    sqlite().trace_v2(m_db, SQLITE_TRACE_STMT, &QueryGuard::on_trace, m_guard.get());
    sqlite().progress_handler(m_db, kStepsPerCheck, &QueryGuard::on_progress, m_guard.get());
    sqlite().limit(m_db, SQLITE_LIMIT_LENGTH, limits.max_value_bytes);
    sqlite().hard_heap_limit64(limits.max_heap_bytes);
}

std::string SqliteConnection::failure_text() const {
    if (m_db == nullptr) {
        return "no database";
    }
    if (m_guard && m_guard->stopped && (sqlite().errcode(m_db) & 0xFF) == SQLITE_INTERRUPT) {
        return "query stopped after " + std::to_string(m_guard->max_steps) +
               " steps (a looping or oversized view?)";
    }
    if (m_guard && (sqlite().errcode(m_db) & 0xFF) == SQLITE_NOMEM) {
        return "query needed more memory than " + std::to_string(m_guard->max_heap_bytes / (1024 * 1024)) + " MiB";
    }
    return sqlite().errmsg(m_db);
}

SessionResult<SqliteConnection> open_sqlite_readonly(Clock& clock, std::string_view path) {
    return open_sqlite_readonly(clock, path, SqliteLimits{});
}

SessionResult<SqliteConnection> open_sqlite_readonly(Clock& clock, std::string_view path, const SqliteLimits& limits) {
    if (path.find('\0') != std::string_view::npos) {
        return SessionError("database path contains a NUL character");
    }
    if (!is_valid_utf8(path)) {
        return SessionError("database path is not valid text: " + http::decode_utf8_lossy(path));
    }
    std::string failure;
    const std::optional<std::string> absolute = absolute_path(path, failure);
    if (!absolute) {
        return SessionError(std::move(failure));
    }
    const std::string& file_name = *absolute;
    if (load_sqlite_library(failure) == nullptr) {
        return SessionError(std::move(failure));
    }
    if (names_other_than_regular_file(file_name)) {
        return SessionError(open_failure(nullptr, SQLITE_CANTOPEN, path));
    }
    for (const auto wait : kWaits) {
        if (wait.count() > 0) {
            clock.sleep_for(wait);
        }
        sqlite3* raw = nullptr;
        int code = sqlite().open_v2(file_name.c_str(), &raw, kOpenFlags, nullptr);
        SqliteConnection connection(raw);
        if (code == SQLITE_OK) {
            harden(raw);
            connection.limit(limits);
            // Busy is what the retries are for; waiting out the 5-second timeout here would defeat them.
            sqlite().busy_timeout(raw, 0);
            code = probe_read(raw);
            if (!is_busy(code)) {
                // Other failures of the read (a file that is no database) show at the caller's query.
                sqlite().busy_timeout(raw, kBusyTimeoutMs);
                return connection;
            }
        }
        if (is_busy(code)) {
            continue;
        }
        return SessionError(open_failure(raw, code, path));
    }
    return SessionError("database is busy");
}

Json sqlite_value_to_json(sqlite3_value* value) {
    switch (sqlite().value_type(value)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite().value_int64(value));
        case SQLITE_FLOAT: {
            const double number = sqlite().value_double(value);
            return std::isfinite(number) ? Json(number) : Json(nullptr);
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite().value_text(value));
            const int size = sqlite().value_bytes(value);
            return http::decode_utf8_lossy(std::string_view(text, static_cast<std::size_t>(size)));
        }
        default: return nullptr;
    }
}

}  // namespace tolv::sessions
