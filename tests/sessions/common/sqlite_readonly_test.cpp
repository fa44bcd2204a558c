/*
 * Exercises opening SQLite databases for reading, from path checks through busy retries to the
 * limits on queries, and the conversion of SQLite values to JSON. Databases are written with plain
 * SQLite calls and closed, then reopened through the function under test, which returns either a
 * connection or an error with a message. Waiting goes through a clock passed in, so retries are
 * seen as recorded durations. Child processes hold locks or run opens that could block or that
 * need a different current folder.
 */
#include "sessions/common/sqlite_readonly.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "fake_server/temp_dir.h"
#include "support/manual_clock.h"

namespace tolv::sessions {
namespace {

using std::chrono::milliseconds;

// Leaves one table with the single row 7, which later queries look for. The ASSERT macros need a
// function returning void, and a failure here leaves this helper, not the test that called it.
void make_database(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (7);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The first column of the first row of `sql`, or SQLite's error message.
std::string query(sqlite3* db, const char* sql) {
    // Stays null when preparing fails, so the early return has nothing to finalize.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db);
    }
    const int step = sqlite3_step(statement);
    // The text belongs to the statement and is copied before finalizing frees it. The first column
    // must not be NULL, because a string cannot be built from a null pointer. A statement without
    // rows gives empty text, which is how callers tell a successful write from an error.
    std::string result = step == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                         : step == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return result;
}

// Another process that holds an exclusive lock on a database until released.
class LockHolder {
public:
    // Returns once the child has reported on its lock, so a test that sees locked() knows the file
    // is held. The two pipes carry one byte at a time: the child's report, the order to let go,
    // and the confirmation.
    explicit LockHolder(const std::string& path) {
        if (::pipe(m_to_child) != 0 || ::pipe(m_from_child) != 0) {
            throw std::runtime_error("pipe");
        }
        // A separate process makes the opening code meet a real file lock, as it would with
        // another program using the database.
        m_pid = ::fork();
        if (m_pid == 0) {
            sqlite3* db = nullptr;
            char byte = 0;
            // With the default rollback journal, an exclusive transaction keeps out readers as
            // well as writers.
            const bool locked = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                                sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
            // After reporting, the child blocks on its read until the parent calls release().
            byte = locked ? 'L' : 'F';
            (void)!::write(m_from_child[1], &byte, 1);
            (void)!::read(m_to_child[0], &byte, 1);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            // Sent after the commit and the close, so the parent learns of the release when the
            // lock is really gone. The child then leaves through _exit, which skips the exit
            // handlers and buffers inherited from the test process.
            byte = 'R';
            (void)!::write(m_from_child[1], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        // A failed read or the byte F leaves the holder unlocked, which the tests check before
        // going on.
        m_locked = ::read(m_from_child[0], &byte, 1) == 1 && byte == 'L';
    }
    ~LockHolder() {
        // Must come before the pipes are closed, because releasing still talks to the child
        // through them.
        release();
        for (int fd : {m_to_child[0], m_to_child[1], m_from_child[0], m_from_child[1]}) {
            ::close(fd);
        }
    }
    bool locked() const { return m_locked; }
    // Can be called repeatedly: the clock calls it during a wait and the destructor calls it
    // again.
    void release() {
        if (m_pid <= 0) {
            return;
        }
        // The byte wakes the child, and the read that follows waits for its confirmation. Without
        // that wait the next open attempt could still find the database locked.
        char byte = 'x';
        (void)!::write(m_to_child[1], &byte, 1);
        (void)!::read(m_from_child[0], &byte, 1);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Marks the child as collected, so a later call returns at once instead of writing to a
        // process that has ended.
        m_pid = -1;
    }

private:
    int m_to_child[2] = {-1, -1};
    int m_from_child[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_locked = false;
};

// A clock whose first wait is when the other process lets go.
class ReleasingClock final : public Clock {
public:
    explicit ReleasingClock(LockHolder& holder) : m_holder(holder) {}
    // Both clocks stand still, so time seems not to pass and the recorded sleeps are the sole
    // trace of waiting.
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point steady_now() const override { return {}; }
    void sleep_for(milliseconds duration) override {
        // Recorded before the release, so the list shows how many waits were asked for; releasing
        // again on a later wait does nothing.
        sleeps.push_back(duration);
        m_holder.release();
    }
    std::vector<milliseconds> sleeps;

private:
    // Not owned: the holder has to be declared before the clock so that it outlives it.
    LockHolder& m_holder;
};

// Runs a test body in another current folder.
class InFolder {
public:
    // The old folder is read in the initializer, before the body changes it. The current folder
    // belongs to the whole process, so the destructor must put it back for the tests that follow.
    explicit InFolder(const std::string& dir) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// The failure text of opening `path` in a child process after `prepare` ran there (false: it could not),
// so that changing the current folder never touches this process, and an open that blocks ends at the
// child's alarm instead of holding the suite.
std::string failure_in_child(const std::function<bool()>& prepare, const std::string& path) {
    int fds[2] = {-1, -1};
    if (::pipe(fds) != 0) {
        return "<no pipe>";
    }
    const pid_t pid = ::fork();
    // The child closes the end it does not use and sets a ten-second alarm, whose default action
    // kills the process.
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(10);
        std::string text = "<not prepared>";
        // The texts in angle brackets mark outcomes other than an error message, so a failed
        // preparation or an unexpected success shows up plainly in the comparison.
        if (prepare()) {
            test::ManualClock clock;
            auto opened = open_sqlite_readonly(clock, path);
            text = std::holds_alternative<SessionError>(opened) ? std::get<SessionError>(opened).message : "<opened>";
        }
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    // Reads to the end of the pipe, which arrives when the child exits. That works because the
    // parent has closed its own writing end just before; with it open, this loop would never
    // finish.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An open that blocked past the alarm ends up here and is reported as a signal, replacing
    // whatever text was read.
    if (WIFSIGNALED(status)) {
        return "<child ended by signal " + std::to_string(WTERMSIG(status)) + ">";
    }
    return text;
}

TEST(OpenSqliteReadonly, ANameThatIsNoRegularFileFailsAtOnceAsUnopenable) {
    test::TempDir temp;
    // Opening a FIFO for reading normally blocks until a writer appears, which is why these opens
    // run in a child. The link checks that its target is examined, while the message still names
    // the path as given.
    const std::string fifo = temp.file("pipe.db");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, temp.file("link.db"));
    std::filesystem::create_directory(temp.file("folder.db"));
    for (const std::string& path : {fifo, temp.file("link.db"), temp.file("folder.db")}) {
        EXPECT_EQ(failure_in_child([] { return true; }, path), "unable to open database file: " + path);
    }
}

TEST(OpenSqliteReadonly, ARelativePathFailsWhenTheCurrentFolderIsGone) {
    test::TempDir temp;
    const std::string gone = temp.file("gone");
    // Runs in the child. Once the folder is removed, the current folder has no path left, so
    // app.db cannot be made absolute and the system's reason appears in the message.
    const auto enter_removed_folder = [&] {
        return ::mkdir(gone.c_str(), 0700) == 0 && ::chdir(gone.c_str()) == 0 && ::rmdir(gone.c_str()) == 0;
    };
    EXPECT_EQ(failure_in_child(enter_removed_folder, "app.db"),
              "cannot resolve database path app.db: No such file or directory");
}

TEST(OpenSqliteReadonly, MissingFileFailsAtOnceNamingThePathAndCreatesNothing) {
    test::TempDir temp;
    test::ManualClock clock;
    const std::string path = temp.file("missing.db");
    auto opened = open_sqlite_readonly(clock, path);
    ASSERT_TRUE(std::holds_alternative<SessionError>(opened));
    EXPECT_EQ(std::get<SessionError>(opened).message, "unable to open database file: " + path);
    // No waits: a missing file is a final failure and not something to retry like a lock.
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OpenSqliteReadonly, ReadsButNeverWrites) {
    test::TempDir temp;
    test::ManualClock clock;
    make_database(temp.file("app.db"));
    auto opened = open_sqlite_readonly(clock, temp.file("app.db"));
    // The message after << is evaluated only when the assertion fails, so taking the error out of
    // the variant there does not throw on success.
    ASSERT_TRUE(std::holds_alternative<SqliteConnection>(opened)) << std::get<SessionError>(opened).message;
    // Borrowed from the connection inside opened, which must stay alive while db is used.
    sqlite3* db = std::get<SqliteConnection>(opened).get();
    EXPECT_EQ(query(db, "SELECT x FROM t"), "7");
    EXPECT_EQ(query(db, "PRAGMA query_only"), "1");
    EXPECT_EQ(query(db, "PRAGMA trusted_schema"), "0");
    // A successful insert would give empty text, so other text means an error. The count that
    // follows confirms that the table is unchanged.
    EXPECT_NE(query(db, "INSERT INTO t VALUES (8)"), "");
    EXPECT_EQ(query(db, "SELECT count(*) FROM t"), "1");
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(OpenSqliteReadonly, ANameBeginningWithFileIsAPlainPath) {
    test::TempDir temp;
    test::ManualClock clock;
    make_database(temp.file("file:x.db"));
    // Declared after temp, so it is destroyed first and the process has left the folder before
    // temp goes. The relative name matters: an absolute path would not begin with file:.
    const InFolder in_temp(temp.path());
    auto opened = open_sqlite_readonly(clock, "file:x.db");
    ASSERT_TRUE(std::holds_alternative<SqliteConnection>(opened)) << std::get<SessionError>(opened).message;
    EXPECT_EQ(query(std::get<SqliteConnection>(opened).get(), "SELECT x FROM t"), "7");

    // Read as a URI, mode=rwc would create y.db. The error quotes the whole name, and the folder
    // still has just the one entry made above.
    auto uri = open_sqlite_readonly(clock, "file:y.db?mode=rwc");
    ASSERT_TRUE(std::holds_alternative<SessionError>(uri));
    EXPECT_EQ(std::get<SessionError>(uri).message, "unable to open database file: file:y.db?mode=rwc");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 1);
}

TEST(OpenSqliteReadonly, AFileThatIsNoDatabaseFailsAtTheFirstQuery) {
    test::TempDir temp;
    test::ManualClock clock;
    // The stream is a temporary, destroyed at the end of this statement, so the text is on disk
    // before the open.
    std::ofstream(temp.file("notes.db")) << "just some text, certainly not a database header, long enough to read\n";
    auto opened = open_sqlite_readonly(clock, temp.file("notes.db"));
    // Opening succeeds on purpose: a caller must expect this failure from its first query as well
    // as from the open.
    ASSERT_TRUE(std::holds_alternative<SqliteConnection>(opened));
    EXPECT_EQ(query(std::get<SqliteConnection>(opened).get(), "SELECT 1 FROM sqlite_master"), "file is not a database");
}

TEST(OpenSqliteReadonly, PathsThatAreNoText) {
    test::ManualClock clock;
    // The explicit length of 11 bytes carries the NUL and what follows it; built from the literal
    // alone, the view would stop after /tmp/a.
    auto nul = open_sqlite_readonly(clock, std::string_view("/tmp/a\0b.db", 11));
    EXPECT_EQ(std::get<SessionError>(nul).message, "database path contains a NUL character");
    auto invalid = open_sqlite_readonly(clock, "/tmp/\xff.db");
    // The invalid byte appears as U+FFFD, so the message itself remains valid text.
    EXPECT_EQ(std::get<SessionError>(invalid).message, "database path is not valid text: /tmp/\uFFFD.db");
}

TEST(OpenSqliteReadonly, ABusyDatabaseIsRetriedThenReportedBusy) {
    test::TempDir temp;
    make_database(temp.file("busy.db"));
    LockHolder holder(temp.file("busy.db"));
    ASSERT_TRUE(holder.locked());
    test::ManualClock clock;
    auto opened = open_sqlite_readonly(clock, temp.file("busy.db"));
    ASSERT_TRUE(std::holds_alternative<SessionError>(opened));
    EXPECT_EQ(std::get<SessionError>(opened).message, "database is busy");
    // The lock is never released during the open, so the waits run through the full schedule,
    // doubling each time: 100, 200 and 400 ms, 700 ms together.
    EXPECT_EQ(clock.sleeps(), (std::vector<milliseconds>{milliseconds(100), milliseconds(200), milliseconds(400)}));
}

TEST(OpenSqliteReadonly, ADatabaseFreedAfterTheFirstAttemptOpensAfterOneWait) {
    test::TempDir temp;
    make_database(temp.file("busy.db"));
    LockHolder holder(temp.file("busy.db"));
    ASSERT_TRUE(holder.locked());
    // Lets go of the lock during the first wait, so the attempt after it finds the database free.
    ReleasingClock clock(holder);
    auto opened = open_sqlite_readonly(clock, temp.file("busy.db"));
    ASSERT_TRUE(std::holds_alternative<SqliteConnection>(opened)) << std::get<SessionError>(opened).message;
    EXPECT_EQ(query(std::get<SqliteConnection>(opened).get(), "SELECT x FROM t"), "7");
    EXPECT_EQ(clock.sleeps, (std::vector<milliseconds>{milliseconds(100)}));
}

TEST(SqliteValueToJson, ByStorageClass) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // One column for each case: 1e999 overflows to infinity in both signs, the cast makes a text
    // with an invalid second byte, and x'0001' is a blob.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT NULL, -5, 1.5, 1e999, -1e999, CAST(x'66ff' AS TEXT), x'0001', 'plain'", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    std::vector<Json> values;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // Converted while the statement is still on its row, since the column values belong to it
        // and end with the finalize below. Finalizing in turn precedes the close, which SQLite
        // refuses while statements are open.
        values.push_back(sqlite_value_to_json(sqlite3_column_value(statement, i)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Infinities have no form in JSON and become null, as does the blob. The bytes EF BF BD are
    // U+FFFD in UTF-8, put in place of the invalid byte; the raw string is split so that they can
    // be written as escapes.
    EXPECT_EQ(Json(values).dump(), R"([null,-5,1.5,null,null,"f)" "\xEF\xBF\xBD" R"(",null,"plain"])");
    // Checks the stored type: the integer must not have gone through a floating-point number.
    EXPECT_TRUE(values[1].is_number_integer());
}

// A hostile file can hide an endless recursive view or one of huge values under a table name an
// importer reads: the query is stopped with a clear failure, and the connection still answers.
TEST(OpenSqliteReadonly, QueriesAreBoundInStepsAndValueSize) {
    test::TempDir temp;
    const std::string path = temp.file("hostile.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The recursion behind messages has no end condition, and max needs its last row, so the query
    // cannot finish by itself. The single value in blobs is 100,000,000 bytes, ten times the bound
    // set below.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t(x); INSERT INTO t VALUES (7);"
                           "CREATE VIEW messages AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) "
                           "SELECT max(n) FROM c;"
                           "CREATE VIEW blobs AS SELECT zeroblob(100000000) AS b;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    test::ManualClock clock;
    SqliteLimits limits;
    limits.max_steps = 5'000'000;
    limits.max_value_bytes = 10'000'000;
    auto opened = open_sqlite_readonly(clock, path, limits);
    ASSERT_TRUE(std::holds_alternative<SqliteConnection>(opened)) << std::get<SessionError>(opened).message;
    auto& connection = std::get<SqliteConnection>(opened);

    // SQLite itself says no more than interrupted; the connection's failure_text() adds that the
    // step limit was the cause.
    EXPECT_EQ(query(connection.get(), "SELECT * FROM messages"), "interrupted");
    EXPECT_EQ(connection.failure_text(), "query stopped after 5000000 steps (a looping or oversized view?)");
    EXPECT_EQ(query(connection.get(), "SELECT x FROM t"), "7") << "a later query starts a new count";
    EXPECT_EQ(query(connection.get(), "SELECT length(b) FROM blobs"), "string or blob too big");
    // The earlier step-limit reason must not linger: this failure has another cause, and the text
    // is SQLite's own.
    EXPECT_EQ(connection.failure_text(), "string or blob too big");
}

// A view that builds one huge value within the value bound still meets the bound on all memory the
// library holds: the query fails with the reason, and the limit is the process's, so it is put back.
TEST(OpenSqliteReadonly, QueriesAreBoundInHeapMemory) {
    test::TempDir temp;
    const std::string path = temp.file("greedy.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The view joins 100,000 numbers, each padded to 500 digits, so the value needs about
    // 50,000,000 bytes, far above the 8 MiB allowed below.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE VIEW sessions AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                           "LIMIT 100000) SELECT group_concat(printf('%0500d', n)) AS s FROM c;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // A negative argument reads the current limit without changing it. It has to be read before
    // the open, which sets a new one.
    const sqlite3_int64 before = sqlite3_hard_heap_limit64(-1);
    test::ManualClock clock;
    SqliteLimits limits;
    limits.max_heap_bytes = 8 * 1024 * 1024;
    auto opened = open_sqlite_readonly(clock, path, limits);
    ASSERT_TRUE(std::holds_alternative<SqliteConnection>(opened)) << std::get<SessionError>(opened).message;
    auto& connection = std::get<SqliteConnection>(opened);
    EXPECT_EQ(query(connection.get(), "SELECT length(s) FROM sessions"), "out of memory");
    // SQLite reports plain lack of memory; the connection names the limit, with 8 * 1024 * 1024
    // bytes written as 8 MiB.
    EXPECT_EQ(connection.failure_text(), "query needed more memory than 8 MiB");
    sqlite3_hard_heap_limit64(before);
}

}  // namespace
}  // namespace tolv::sessions
