// The checkpoint store on a real folder: who gets the lease, when a lease is stale, what the lease
// guard gives back, what a save writes and refuses, and what a failed atomic write leaves behind.
#include "capture/checkpoint_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_context.h"
#include "capture/capture_policy.h"
#include "core/env.h"
#include "core/error.h"
#include "core/signal_give_back.h"
#include "fake_server/temp_dir.h"
#include "support/lock_held_elsewhere.h"
#include "support/process_variable.h"
#include "support/manual_clock.h"
#include "support/without_room.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void set_mtime(const fs::path& path, std::chrono::system_clock::time_point when) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

std::string first_word(const std::string& text) {
    return text.substr(0, text.find(' '));
}

struct StoreTest : ::testing::Test {
    test::TempDir temp;
    MapEnv env{{"TOLV_CLI_CONFIG_DIR", temp.file("config")}};
    // The clock is the system's now, so that the lock files' real modification times compare with it.
    test::ManualClock clock{std::chrono::system_clock::now()};
    SessionCheckpointKey key{.source = "codex",
                             .session_id = "S1",
                             .sink_id = std::string(64, 'a'),
                             .source_path = "/r/x.jsonl",
                             .space_id = std::nullopt};

    fs::path dir() const { return fs::path(temp.file("config")) / "session-sync" / "v1"; }
    fs::path lock() const { return dir() / (session_checkpoint_digest(key) + ".lock"); }
    fs::path json() const { return dir() / (session_checkpoint_digest(key) + ".json"); }
};

// The lease guard over a lock file written by hand.
struct LeaseTest : ::testing::Test {
    test::TempDir temp;
    const fs::path dir{temp.path()};
    const fs::path lock{dir / "abc123.lock"};
    void write_lock(const std::string& text) const { std::ofstream(lock, std::ios::binary) << text; }
};

TEST_F(LeaseTest, DropDeletesTheFileThatStillNamesTheHolder) {
    write_lock("tok-1 4242 1700000000\n");
    {
        SessionCheckpointLease lease(lock, "tok-1");
        EXPECT_TRUE(session_checkpoint_lease_is_owned(lease));
    }
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(LeaseTest, OwnershipIsTheFirstWordComparedExactly) {
    struct Case {
        std::string content;
        bool owned;
    };
    const Case cases[] = {
        {"tok-1 rest", true},
        {"\n\n  \t tok-1 rest", true},
        {"\xE3\x80\x80tok-1\xE3\x80\x80rest", true},  // Unicode white space separates words too
        {"tok-1", true},
        {"tok-2 tok-1", false},
        {"tok-10 rest", false},
        {"TOK-1 rest", false},
        {"", false},
        {"   \n\t", false},
        {"tok-1 \xFF", false},  // not UTF-8
    };
    for (const auto& c : cases) {
        write_lock(c.content);
        SessionCheckpointLease lease(lock, "tok-1");
        EXPECT_EQ(session_checkpoint_lease_is_owned(lease), c.owned) << c.content;
        release_session_checkpoint_lease(lease);
        EXPECT_EQ(fs::exists(lock), !c.owned) << c.content;
        EXPECT_FALSE(lease.held());
    }
}

TEST_F(LeaseTest, LeavesAnotherHoldersLockInPlace) {
    write_lock("tok-1 first\n");
    {
        SessionCheckpointLease lease(lock, "tok-1");
        // The lease went stale and another process took it over.
        write_lock("tok-2 second\n");
    }
    ASSERT_TRUE(fs::exists(lock));
    std::ifstream file(lock);
    std::string holder;
    file >> holder;
    EXPECT_EQ(holder, "tok-2");
}

TEST_F(LeaseTest, MissingFileIsNoErrorAndMovedFromGuardsDoNothing) {
    {
        SessionCheckpointLease lease(lock, "tok-1");
        EXPECT_FALSE(session_checkpoint_lease_is_owned(lease));
    }
    EXPECT_FALSE(fs::exists(lock));

    write_lock("tok-1\n");
    SessionCheckpointLease outer(dir / "other.lock", "tok-x");
    {
        SessionCheckpointLease inner(lock, "tok-1");
        outer = std::move(inner);
        EXPECT_FALSE(inner.held());
    }
    EXPECT_TRUE(fs::exists(lock));  // the moved-from guard released nothing
    release_session_checkpoint_lease(outer);
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(StoreTest, DigestKeepsNoSpaceAndTheDefaultSpaceApart) {
    EXPECT_EQ(session_checkpoint_digest(key), "534d2db7b95104353312b35b45c4b8c36c07489f97e58baa3aafc4a2941bf221");
    key.space_id = "default";
    EXPECT_EQ(session_checkpoint_digest(key), "b98858aeffdf577462a0524ba41032967ac7464107e04716d88aec455d614814");
}

TEST_F(StoreTest, FirstTakerWinsAndTheLineNamesIt) {
    auto lease = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->checkpoint_path(), json());
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    EXPECT_EQ(read_file(lock()), lease->token() + " pid=" + std::to_string(::getpid()) +
                                     " started_at=" + std::to_string(secs) + "\n");
    EXPECT_TRUE(lease->token().starts_with(std::to_string(::getpid()) + "-"));
    EXPECT_EQ(fs::status(dir()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(acquire_session_checkpoint_lease(key, env, clock));
    release_session_checkpoint_lease(*lease);
    EXPECT_FALSE(fs::exists(lock()));
    EXPECT_TRUE(acquire_session_checkpoint_lease(key, env, clock));
}

TEST_F(StoreTest, OnlyALockOlderThan900SecondsIsTakenOver) {
    fs::create_directories(dir());
    struct Case {
        std::chrono::seconds age;
        bool taken;
    };
    const Case cases[] = {{899s, false}, {900s, false}, {901s, true}, {-60s, false}};
    for (const Case& c : cases) {
        std::ofstream(lock()) << "other-1 pid=1 started_at=0\n";
        set_mtime(lock(), clock.now() - c.age);
        auto lease = acquire_session_checkpoint_lease(key, env, clock);
        EXPECT_EQ(lease.has_value(), c.taken) << c.age.count();
        EXPECT_EQ(first_word(read_file(lock())), c.taken ? lease->token() : "other-1") << c.age.count();
    }
    // Exactly 900 s and one nanosecond is stale.
    const auto now = clock.now();
    const auto ns = [](auto t) { return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(); };
    EXPECT_FALSE(lease_file_is_stale(ns(now - 900s), now));
    EXPECT_TRUE(lease_file_is_stale(ns(now - 900s) - 1, now));
    EXPECT_TRUE(lease_file_is_stale(std::numeric_limits<std::int64_t>::min(), now));
    // Up to 900 s ahead of the clock is another machine's clock; further ahead, no live holder's.
    EXPECT_FALSE(lease_file_is_stale(ns(now + 900s), now));
    EXPECT_TRUE(lease_file_is_stale(ns(now + 900s) + 1, now));
    EXPECT_TRUE(lease_file_is_stale(std::numeric_limits<std::int64_t>::max(), now));
}

TEST_F(StoreTest, ALockDatedBeyondTheNanosecondRangeIsTakenOver) {
    fs::create_directories(dir());
    std::ofstream(lock()) << "other-1 pid=1 started_at=0\n";
    // The year 2300: more seconds than 64-bit nanoseconds can count, and far ahead of any clock.
    const struct timespec times[2] = {{10'413'792'000, 0}, {10'413'792'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lock().c_str(), times, 0), 0);
    const auto lease = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(lease);
    EXPECT_EQ(first_word(read_file(lock())), lease->token());
}

TEST_F(StoreTest, ManyProcessesRacingForOneStaleLockLeaveOneWinner) {
    fs::create_directories(dir());
    std::ofstream(lock()) << "dead-1 pid=1 started_at=0\n";
    set_mtime(lock(), clock.now() - 2000s);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 2;
            try {
                // A winner ends holding its lease (no release runs on _exit), so a late child cannot
                // win a lock that was given back.
                auto lease = acquire_session_checkpoint_lease(key, env, clock);
                ::_exit(lease ? 0 : 1);
            } catch (...) {
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    int winners = 0;
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2);
        winners += WEXITSTATUS(status) == 0 ? 1 : 0;
    }
    EXPECT_EQ(winners, 1);
}

// A run that has used up its descriptors still reads its lease as its own (a save tests that first)
// and gives it back: the next run takes it at once.
TEST_F(StoreTest, ARunWithoutADescriptorLeftGivesItsLeaseBack) {
    std::optional<SessionCheckpointLease> lease;
    EXPECT_EQ(test::error_without_descriptors([&] { lease = acquire_session_checkpoint_lease(key, env, clock); },
                                             [&] {
                                                 SessionCheckpointLease& held = lease.value();
                                                 for (int test = 0; test < 2; ++test) {
                                                     if (!session_checkpoint_lease_is_owned(held)) {
                                                         throw Error("the lease reads as another holder's");
                                                     }
                                                 }
                                                 release_session_checkpoint_lease(held);
                                             }),
              "no error");
    EXPECT_FALSE(fs::exists(lock()));
    EXPECT_TRUE(acquire_session_checkpoint_lease(key, env, clock));
}

// The same when an ending signal stops such a run: its handler lets the reserve go for the lease's
// file. (The child ends by the signal before it could tell of an error.)
TEST_F(StoreTest, ASignalEndingARunWithoutADescriptorLeftGivesItsLeaseBack) {
    std::optional<SessionCheckpointLease> lease;
    EXPECT_EQ(test::error_without_descriptors(
                  [&] {
                      install_signal_give_back();
                      lease = acquire_session_checkpoint_lease(key, env, clock);
                  },
                  [] { ::raise(SIGTERM); }),
              "");
    EXPECT_FALSE(fs::exists(lock()));
    EXPECT_TRUE(acquire_session_checkpoint_lease(key, env, clock));
}

// On a full disk the lock is made but its line cannot be written: the file goes at once, or every
// taker would stand back from a lock that names nobody until it grew stale.
TEST_F(StoreTest, ALeaseWhoseLineCannotBeWrittenLeavesNoFile) {
    EXPECT_EQ(test::error_without_room([&] { acquire_session_checkpoint_lease(key, env, clock); }),
              "writing session checkpoint lease " + lock().string() + ": File too large");
    EXPECT_TRUE(fs::is_directory(dir()));
    EXPECT_FALSE(fs::exists(lock()));
    EXPECT_TRUE(acquire_session_checkpoint_lease(key, env, clock));
}

TEST_F(StoreTest, SaveWritesTheRecordAndRenewsTheSameLeaseInPlace) {
    auto lease = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(lease);
    EXPECT_EQ(load_session_checkpoint(lease->checkpoint_path()), std::nullopt);
    const struct stat before = [&] {
        struct stat st{};
        ::stat(lock().c_str(), &st);
        return st;
    }();
    clock.advance(5000ms);
    SessionCheckpoint record = new_session_checkpoint(key, 2);
    record.committed_offset = 42;
    save_session_checkpoint(*lease, record, clock);
    EXPECT_EQ(read_file(json()), serialize_session_checkpoint(record));
    EXPECT_EQ(load_session_checkpoint(json()), record);
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    EXPECT_EQ(read_file(lock()), lease->token() + " pid=" + std::to_string(::getpid()) +
                                     " heartbeat_at=" + std::to_string(secs) + "\n");
    struct stat after{};
    ::stat(lock().c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(StoreTest, TakenOverHolderCanNeitherSaveNorReleaseTheNewLock) {
    auto old_lease = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(old_lease);
    SessionCheckpoint first = new_session_checkpoint(key, 2);
    save_session_checkpoint(*old_lease, first, clock);
    set_mtime(lock(), clock.now() - 1000s);
    clock.advance(1ms);  // another moment makes another token, as another process would have
    auto new_lease = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(new_lease);
    SessionCheckpoint second = first;
    second.committed_offset = 99;
    save_session_checkpoint(*new_lease, second, clock);

    SessionCheckpoint stale = first;
    stale.committed_offset = 7;
    try {
        save_session_checkpoint(*old_lease, stale, clock);
        ADD_FAILURE() << "saved without the lease";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "session checkpoint worker no longer owns its lease");
    }
    EXPECT_EQ(load_session_checkpoint(json())->committed_offset, 99u);
    release_session_checkpoint_lease(*old_lease);
    EXPECT_EQ(first_word(read_file(lock())), new_lease->token());
}

TEST_F(StoreTest, RenewalLeavesAFileItDidNotCreateAlone) {
    auto lease = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(lease);
    // Another file with our token at the path (a copy put back by hand, say) is not our lease file.
    const std::string copy = read_file(lock());
    std::ofstream(lock().string() + ".new") << copy;
    fs::rename(lock().string() + ".new", lock());
    save_session_checkpoint(*lease, new_session_checkpoint(key, 2), clock);
    EXPECT_EQ(read_file(lock()), copy);
}

TEST_F(StoreTest, LoadFailuresNameThePath) {
    fs::create_directories(dir());
    std::ofstream(json()) << "";
    try {
        (void)load_session_checkpoint(json());
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.messages().front(), "parsing session checkpoint " + json().string());
    }
    fs::remove(json());
    fs::create_directory(json());
    try {
        (void)load_session_checkpoint(json());
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.messages().front(), "reading session checkpoint " + json().string());
    }
}

// Another user who owns the checkpoint folder or a checkpoint, or may write to them, could steer what
// this user's runs push: both are refused as the capture queue refuses its folders.
TEST_F(StoreTest, AFolderOrCheckpointNotThisUsersAloneIsRefused) {
    const auto error_of = [](const std::function<void()>& body) {
        try {
            body();
        } catch (const Error& error) {
            return error.chain();
        }
        return std::string("<no error>");
    };
    const auto acquire = [&] { (void)acquire_session_checkpoint_lease(key, env, clock); };
    fs::create_directories(dir());
    // A shared folder with the sticky bit is never tightened, so it stays open to others.
    ::chmod(dir().c_str(), 01777);
    const std::string creating = "creating session checkpoint directory " + dir().string() + ": ";
    EXPECT_EQ(error_of(acquire),
              creating + "session checkpoint folder " + dir().string() + " is writable by group or others");
    EXPECT_FALSE(fs::exists(lock()));
    const bool root = ::geteuid() == 0;
    // A run as root that no sudo started: the way out is the variable that moves the folder.
    const test::ProcessVariable no_sudo("SUDO_UID", std::nullopt);
    if (root) {
        ::chmod(dir().c_str(), 0700);
        ASSERT_EQ(::chown(dir().c_str(), 4242, 4242), 0);
        EXPECT_EQ(error_of(acquire),
                  creating + "session checkpoint folder " + dir().string() +
                      " is owned by another user (4242): run it as that user, or set TOLV_CLI_CONFIG_DIR to a folder of your own");
        ASSERT_EQ(::chown(dir().c_str(), ::geteuid(), ::getegid()), 0);
    }
    ::chmod(dir().c_str(), 0700);

    const auto lease = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(lease);
    save_session_checkpoint(*lease, new_session_checkpoint(key, 2), clock);
    const auto load = [&] { (void)load_session_checkpoint(json()); };
    const std::string reading = "reading session checkpoint " + json().string() + ": ";
    ::chmod(json().c_str(), 0622);
    EXPECT_EQ(error_of(load),
              reading + "session checkpoint file " + json().string() + " is writable by group or others");
    ::chmod(json().c_str(), 0600);
    if (root) {
        ASSERT_EQ(::chown(json().c_str(), 4242, 4242), 0);
        EXPECT_EQ(error_of(load), reading + "session checkpoint file " + json().string() +
                                      " is owned by another user (4242): run it as that user, or set TOLV_CLI_CONFIG_DIR to a folder of your own");
    }
}

// A run as root with HOME kept as a user's (sudo keeping HOME) makes no folder of root's in that user's
// home: the user's next capture could not write there.
TEST_F(StoreTest, RootMakesNoCheckpointFolderInAUsersHome) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to meet a folder of another user";
    }
    const std::string home = temp.file("home");
    fs::create_directories(home);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    const MapEnv users{{"HOME", home}};
    const test::ProcessVariable sudo("SUDO_UID", "1000");
    try {
        (void)acquire_session_checkpoint_lease(key, users, clock);
        ADD_FAILURE() << "a lease was taken in the user's home";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "creating session checkpoint directory " + home +
                                     "/.vantorel-orvane/session-sync/v1: " + home +
                                     " is owned by another user (nobody): run it as that user, or with sudo -H");
    }
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(StoreTest, AtomicWriteCreatesTheFolderAndCleansUpAfterAFailedMove) {
    const fs::path target = fs::path(temp.path()) / "new" / "deeper" / "state.json";
    write_checkpoint_file(target, "one", clock, process_is_running);
    EXPECT_EQ(read_file(target), "one");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A folder where the file should go: the move fails, nothing else changes.
    const fs::path blocked = fs::path(temp.path()) / "blocked.json";
    fs::create_directories(blocked / "inside");
    try {
        write_checkpoint_file(blocked, "two", clock, process_is_running);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.messages().front(), "installing checkpoint " + blocked.string());
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blocked.json", "new"}));

    try {
        write_checkpoint_file("state.json", "x", clock, process_is_running);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "checkpoint path has no parent: state.json");
    }
}

// On a full disk the temporary file is made but cannot be written: the error names it, and it goes.
TEST_F(StoreTest, ATemporaryFileThatCannotBeWrittenIsNamedAndRemoved) {
    const fs::path target = dir() / "state.json";
    const std::string error =
        test::error_without_room([&] { write_checkpoint_file(target, "one", clock, process_is_running); });
    // The process id is the child's that ran the write.
    const std::string temp_start = "writing checkpoint temp file " + dir().string() + "/.state.json.tmp.";
    const std::string temp_end = "." + std::to_string(nanos_since_epoch(clock.now())) + ": File too large";
    EXPECT_TRUE(error.starts_with(temp_start) && error.ends_with(temp_end)) << error;
    const std::string pid = error.substr(temp_start.size(), error.size() - temp_start.size() - temp_end.size());
    EXPECT_TRUE(!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir()));
}

// A holder killed in the middle of a save left its lease and its checkpoint's temporary files behind:
// the run that takes the lease over removes those, whatever their age or process, and leaves every
// other entry of the folder. A run that takes a free lease and saves leaves them all.
TEST_F(StoreTest, TakingOverALeaseRemovesTheTemporaryFilesOfItsCheckpointOnly) {
    fs::create_directories(dir());
    const std::string own = "." + json().filename().string() + ".tmp.";
    const std::string other = "." + std::string(64, 'b') + ".json.tmp.";
    const std::string moment_ago = std::to_string(nanos_since_epoch(clock.now()) - 1000);
    // A dead process's, and one just written under this process's own id (another machine's run).
    const std::vector<std::string> removed = {own + "4000001.17", own + std::to_string(::getpid()) + "." + moment_ago};
    // Another checkpoint's, look-alikes, and a folder of the pattern's name.
    const std::vector<std::string> kept = {other + "4000001.17", own + "4000001", own + "x.17",
                                           json().filename().string() + ".tmp.4000001.17", own + "4000003.17/"};
    for (const auto* names : {&removed, &kept}) {
        for (const auto& name : *names) {
            if (name.ends_with('/')) {
                fs::create_directories(dir() / name);
            } else {
                std::ofstream(dir() / name) << "half-written";
            }
        }
    }
    const auto left = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir())) {
            names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> planted = kept;
    planted.insert(planted.end(), removed.begin(), removed.end());
    planted.push_back(json().filename().string());
    std::sort(planted.begin(), planted.end());

    {
        auto lease = acquire_session_checkpoint_lease(key, env, clock);
        ASSERT_TRUE(lease);
        save_session_checkpoint(*lease, new_session_checkpoint(key, 2), clock);
    }
    EXPECT_EQ(left(), planted);

    std::ofstream(lock()) << "4000001-1 pid=4000001 started_at=1\n";
    set_mtime(lock(), clock.now() - 1000s);
    clock.advance(1ms);
    const auto taken = acquire_session_checkpoint_lease(key, env, clock);
    ASSERT_TRUE(taken);
    std::vector<std::string> expected = kept;
    expected.push_back(json().filename().string());
    expected.push_back(lock().filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left(), expected);
}

TEST(CheckpointTempNameTest, OnlyTheWritersOwnPatternNamesAProcess) {
    const struct {
        const char* name;
        std::optional<std::int64_t> pid;
    } cases[] = {
        {".state.json.tmp.4242.17", 4242},
        {".pending-00000000000000000017-9.json.tmp.9.0", 9},
        {".a.tmp.1.2.tmp.3.4", 3},
        {"state.json.tmp.4242.17", std::nullopt},
        {"..tmp.4242.17", std::nullopt},
        {".state.json.tmp.4242", std::nullopt},
        {".state.json.tmp.4242.", std::nullopt},
        {".state.json.tmp..17", std::nullopt},
        {".state.json.tmp.4242.17x", std::nullopt},
        {".state.json.tmp.4242.17.bak", std::nullopt},
        {".state.json.tmp-4242-17", std::nullopt},
        {".state.json.TMP.4242.17", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkpoint_temp_name_pid(c.name), c.pid) << c.name;
    }
}

TEST_F(StoreTest, NoConfigFolderIsAnError) {
    const MapEnv bare;
    try {
        (void)acquire_session_checkpoint_lease(key, bare, clock);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "cannot resolve home directory for session checkpoints");
    }
}

TEST(CapturePolicyTest, MarkerOfAFileOrFolderTurnsCaptureOff) {
    test::TempDir temp;
    const fs::path policy = capture_policy_dir(temp.path());
    EXPECT_EQ(policy, fs::path(temp.path()) / "session-sync" / "v1" / "policy");
    const std::string id(64, 'c');
    EXPECT_TRUE(is_automatic_capture_enabled(policy, id));
    EXPECT_FALSE(fs::exists(policy));  // asking creates nothing

    fs::create_directories(policy / id);
    std::ofstream(policy / id / "automatic-capture.disabled").close();
    EXPECT_FALSE(is_automatic_capture_enabled(policy, id));
    EXPECT_FALSE(is_automatic_capture_enabled(policy, std::string(64, 'C')));  // upper case: the same marker
    fs::remove(policy / id / "automatic-capture.disabled");
    fs::create_directory(policy / id / "automatic-capture.disabled");
    EXPECT_FALSE(is_automatic_capture_enabled(policy, id));

    // A test that cannot be made names the marker it asked of.
    fs::create_directory_symlink("loop", policy / "loop");
    const fs::path looped = policy / "loop" / "policy";
    try {
        (void)is_automatic_capture_enabled(looped, id);
        ADD_FAILURE() << "a folder that leads round in a loop was read";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "reading automatic capture policy " + (looped / id / "automatic-capture.disabled").string() +
                                     ": Too many levels of symbolic links");
    }

    for (const std::string& bad : {std::string(63, 'c'), std::string(65, 'c'), std::string(63, 'c') + "g",
                                  std::string(62, 'c') + "/."}) {
        try {
            (void)is_automatic_capture_enabled(policy, bad);
            ADD_FAILURE() << bad;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "invalid automatic capture destination id");
        }
    }
}

// Two takers of one stale lease take turns on its folder: a run of this user that holds the turn is
// waited for within a bound, at which the taker names it; a holder not shown to be this user's (here
// one whose process that took it ended, its child seen nowhere) holds nobody's turn.
TEST(LeaseTurnTest, ATurnIsWaitedForOnlyWhereItsHolderIsThisUsers) {
    const test::TempDir temp;
    const std::filesystem::path dir = temp.path();
    const std::filesystem::path lock = dir / "x.lock";
    const auto later = std::chrono::system_clock::now() + 1h;
    static constexpr LeaseFileMessages messages{context::acquiring_session_checkpoint_lease,
                                                context::removing_stale_session_checkpoint_lease,
                                                context::writing_session_checkpoint_lease};
    {
        std::ofstream(lock) << "ended 1\n";
        const test::LockHeldElsewhere turn(dir.string(), ::geteuid());
        ASSERT_TRUE(turn.held());
        try {
            (void)take_lease_file(dir, lock, "mine", "mine 1\n", later, messages, nullptr, {}, 200ms);
            ADD_FAILURE() << "the lease was taken over during another run's turn";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), context::acquiring_session_checkpoint_lease(lock.string()) + ": " + dir.string() +
                                         " is held by another tolv run, which still held it after 200 "
                                         "milliseconds; try again once that run has ended");
        }
        EXPECT_EQ(read_file(lock), "ended 1\n");
    }
    const test::LockHeldElsewhere turn(dir.string(), ::geteuid(), true);
    ASSERT_TRUE(turn.held());
    EXPECT_TRUE(take_lease_file(dir, lock, "mine", "mine 1\n", later, messages, nullptr, {}, 200ms).has_value());
    EXPECT_EQ(read_file(lock), "mine 1\n");
    note_lease_released(lock.native());
}

}  // namespace
}  // namespace tolv
