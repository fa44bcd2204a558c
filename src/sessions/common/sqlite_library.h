// SQLite, loaded with dlopen on the first database opened: linked, its tables (hundreds of pointers
// the loader must fix up) would cost every start of the program, `tolv --version` included, while
// only the importers of a few applications read databases. The header serves types and constants.
#pragma once

#include <sqlite3.h>

#include <string>

namespace tolv::sessions {

struct SqliteLibrary {
    decltype(&::sqlite3_open_v2) open_v2;
    decltype(&::sqlite3_close_v2) close_v2;
    decltype(&::sqlite3_errmsg) errmsg;
    decltype(&::sqlite3_errstr) errstr;
    decltype(&::sqlite3_errcode) errcode;
    decltype(&::sqlite3_extended_result_codes) extended_result_codes;
    decltype(&::sqlite3_db_config) db_config;
    decltype(&::sqlite3_exec) exec;
    decltype(&::sqlite3_busy_timeout) busy_timeout;
    decltype(&::sqlite3_trace_v2) trace_v2;
    decltype(&::sqlite3_progress_handler) progress_handler;
    decltype(&::sqlite3_limit) limit;
    decltype(&::sqlite3_hard_heap_limit64) hard_heap_limit64;
    decltype(&::sqlite3_prepare_v2) prepare_v2;
    decltype(&::sqlite3_step) step;
    decltype(&::sqlite3_finalize) finalize;
    decltype(&::sqlite3_bind_text64) bind_text64;
    decltype(&::sqlite3_bind_null) bind_null;
    decltype(&::sqlite3_bind_value) bind_value;
    decltype(&::sqlite3_reset) reset;
    decltype(&::sqlite3_column_count) column_count;
    decltype(&::sqlite3_column_type) column_type;
    decltype(&::sqlite3_column_text) column_text;
    decltype(&::sqlite3_column_bytes) column_bytes;
    decltype(&::sqlite3_column_int64) column_int64;
    decltype(&::sqlite3_column_double) column_double;
    decltype(&::sqlite3_column_value) column_value;
    decltype(&::sqlite3_value_type) value_type;
    decltype(&::sqlite3_value_int64) value_int64;
    decltype(&::sqlite3_value_double) value_double;
    decltype(&::sqlite3_value_text) value_text;
    decltype(&::sqlite3_value_bytes) value_bytes;
};

inline constexpr const char* kSqliteLibraryName = "libsqlite3.so.0";

// The library, loaded once per process; null when it cannot be loaded or lacks a function, with the
// reason in `failure`.
const SqliteLibrary* load_sqlite_library(std::string& failure);

// The library a database was opened with: only for connections, statements and values, which exist
// only once it is loaded.
const SqliteLibrary& sqlite();

}  // namespace tolv::sessions
