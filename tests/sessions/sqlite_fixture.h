// Databases of other applications built by a test from SQL text in a temp folder, and the io that
// reads them from disk with a clock that never sleeps.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/file_system.h"
#include "fake_server/temp_dir.h"
#include "sessions/session_io.h"
#include "support/manual_clock.h"

namespace tolv::sessions {

// Creates the database at `path` (and its folder) and runs `sql` on it.
inline void make_sqlite_database(const std::string& path, const std::string& sql) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << message;
}

// Runs `sql` once on the database with the values bound in order: strings as TEXT, integers as
// INTEGER, other numbers as REAL, null as NULL, anything else as its JSON text.
inline void insert_row(const std::string& path, const std::string& sql, const std::vector<Json>& values) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Json& value = values[i];
        const int index = static_cast<int>(i + 1);
        if (value.is_null()) {
            sqlite3_bind_null(statement, index);
        } else if (value.is_number_integer()) {
            sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
        } else if (value.is_number()) {
            sqlite3_bind_double(statement, index, value.get<double>());
        } else {
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    }
    const int code = sqlite3_step(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_DONE);
}

// A home folder on disk, HOME pointing at it.
struct DiskSessionTree {
    DiskSessionTree() : env{{"HOME", temp.path()}} {}
    SessionIo io() { return {fs, env, &clock}; }
    std::string file(const std::string& name) const { return temp.file(name); }

    test::TempDir temp;
    DiskFileSystem fs;
    MapEnv env;
    test::ManualClock clock;
};

}  // namespace tolv::sessions
