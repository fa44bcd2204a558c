// The removal of what killed runs left: which names count as an atomic write's temporary sibling,
// that only a regular file of a process that no longer runs goes, and only once it is old enough, for
// every writer that sweeps (in memory, and the disk's own writers on a real folder).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_queue.h"
#include "capture/checkpoint_store.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/leftover_files.h"
#include "skill_projection/install.h"
#include "skill_projection/paths.h"
#include "skill_projection/withdraw.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "support/planted_leftovers.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

TEST(AtomicTempNameTest, OnlyTheTargetsOwnSiblingNamesAProcess) {
    const struct {
        const char* name;
        std::optional<std::int64_t> pid;
    } cases[] = {
        {"config.json.tmp-4242-0a1b2c", 4242},
        {"config.json.tmp-1-ffffff", 1},
        {"config.json.tmp-99999999999999999999-000000", std::numeric_limits<std::int64_t>::max()},
        {"config.json.tmp-4242-0A1B2C", std::nullopt},
        {"config.json.tmp-4242-0a1b2", std::nullopt},
        {"config.json.tmp-4242-0a1b2c3", std::nullopt},
        {"config.json.tmp-4242-0a1b2g", std::nullopt},
        {"config.json.tmp--0a1b2c", std::nullopt},
        {"config.json.tmp-+42-0a1b2c", std::nullopt},
        {"config.json.tmp-4242", std::nullopt},
        {"config.json.tmp-4242-", std::nullopt},
        {"config.json.tmp.4242.0a1b2c", std::nullopt},
        {"config.json", std::nullopt},
        {"xconfig.json.tmp-4242-0a1b2c", std::nullopt},
        {"config.jso.tmp-4242-0a1b2c", std::nullopt},
        {".config.json.tmp-4242-0a1b2c", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atomic_temp_name_pid("config.json", c.name), c.pid) << c.name;
    }
    EXPECT_EQ(atomic_temp_name_pid("", ".tmp-4242-0a1b2c"), std::nullopt);
}

// The short temporary name of a file a server named, whatever that name's length.
TEST(OfferedTempNameTest, OnlyTheWritersOwnPatternNamesAProcess) {
    const struct {
        const char* name;
        std::optional<std::int64_t> pid;
    } cases[] = {
        {".tolv-tmp-4242-0a1b2c", 4242},
        {".tolv-tmp-1-ffffff", 1},
        {".tolv-tmp-4242-0A1B2C", std::nullopt},
        {".tolv-tmp-4242-0a1b2", std::nullopt},
        {".tolv-tmp-4242-0a1b2c.zip", std::nullopt},
        {".tolv-tmp--0a1b2c", std::nullopt},
        {".tolv-tmp-4242", std::nullopt},
        {"tolv-tmp-4242-0a1b2c", std::nullopt},
        {"x.tolv-tmp-4242-0a1b2c", std::nullopt},
        {"wiki.zip.tmp-4242-0a1b2c", std::nullopt},
        // What a race left where the temporary file was, kept for the user, whose run has ended.
        {".tolv-kept-4242-0a1b2c", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offered_temp_name_pid(c.name), c.pid) << c.name;
    }
}

TEST(DecimalPidTest, DigitsOnly) {
    EXPECT_EQ(decimal_pid("0042"), 42);
    EXPECT_EQ(decimal_pid("9223372036854775808"), std::numeric_limits<std::int64_t>::max());
    for (const char* text : {"", "-1", "+1", "1 ", " 1", "1a", "١"}) {
        EXPECT_EQ(decimal_pid(text), std::nullopt) << text;
    }
}

// A run killed before its rename: the next atomic write of the same file removes that file's
// temporary siblings whose process is gone, and leaves a running process's (this one's among them),
// a link (never followed: what it leads to stays) and a folder of such a name.
TEST(LeftoverFilesTest, AnAtomicWriteRemovesOnlyRegularSiblingsOfEndedRuns) {
    const std::string dir = test::make_temp_dir();
    const std::string outside = test::make_temp_dir() + "/kept.json";
    test::write_file(outside, "the user's");
    const std::string& dead = test::kDeadPid;
    const test::PlantedLeftovers planted{
        dir,
        {"state.json.tmp-" + dead + "-000001"},
        {"state.json.tmp-" + test::kLivePid + "-000003", "state.json.tmp-" + std::to_string(::getpid()) + "-000002",
         "other.json.tmp-" + dead + "-000004"}};
    planted.plant();
    const std::string link = dir + "/state.json.tmp-" + dead + "-000005";
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
    const std::string folder = dir + "/state.json.tmp-" + dead + "-000006";
    fs::create_directories(folder + "/inside");
    // As old as the planted files: what keeps them is what they are.
    ASSERT_TRUE(test::set_modified_seconds(link, test::kLongAgoSeconds));
    ASSERT_TRUE(test::set_modified_seconds(folder, test::kLongAgoSeconds));

    DiskFileSystem disk([](std::int64_t pid) { return pid == ::getpid() || test::only_live_writer_runs(pid); });
    disk.write_atomic(dir + "/state.json", "{}");
    EXPECT_EQ(test::read_file(dir + "/state.json"), "{}");
    EXPECT_EQ(planted.remaining(), planted.kept);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::read_file(outside), "the user's");
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));

    // A folder that cannot be read is left alone; the write itself decides what happens.
    const std::string locked = test::make_temp_dir();
    ASSERT_EQ(::chmod(locked.c_str(), 0300), 0);
    EXPECT_NO_THROW(remove_ended_runs_temp_files(
        disk, locked, [](std::string_view) { return std::optional<std::int64_t>(test::kDeadWriterPid); },
        test::only_live_writer_runs, std::chrono::system_clock::now()));
    ::chmod(locked.c_str(), 0700);
}

// The limit reached is old enough; a moment short of it, or a time up to the limit ahead of the clock
// (another machine's clock runs ahead), is young; a time further ahead is no live writer's, and old.
TEST(LeftoverAgeTest, OldFromTheLimitOnAndAheadOfTheClockYoung) {
    using std::chrono::minutes;
    using std::chrono::nanoseconds;
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1768471200));
    const std::int64_t now_ns = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch()).count();
    const std::int64_t limit = nanoseconds(minutes(15)).count();
    const struct {
        std::int64_t modified_ns;
        bool old;
    } cases[] = {
        {now_ns, false},
        {now_ns - limit + 1, false},
        {now_ns - limit, true},
        {now_ns - nanoseconds(std::chrono::hours(24 * 365)).count(), true},
        {0, true},
        {std::numeric_limits<std::int64_t>::min(), true},
        {now_ns + 1, false},
        {now_ns + limit, false},
        {now_ns + limit + 1, true},
        {std::numeric_limits<std::int64_t>::max(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_past_leftover_age(c.modified_ns, now), c.old) << c.modified_ns - now_ns;
    }
    EXPECT_EQ(kLeftoverAgeLimit, minutes(15));
    // A clock before the epoch, as a wrong clock may be, makes nothing old that is not older still.
    EXPECT_FALSE(is_past_leftover_age(0, std::chrono::system_clock::time_point()));
    EXPECT_FALSE(is_past_leftover_age(
        std::numeric_limits<std::int64_t>::min(),
        std::chrono::system_clock::time_point(nanoseconds(std::numeric_limits<std::int64_t>::min()))));
}

// Every writer's leftover under a process table that knows no process, as a run in another pid
// namespace sees a live write: fresh, a moment short of the limit or dated up to the limit ahead of
// the clock it stays; at the limit, or dated further ahead, it goes. A folder's age is its own
// modification time.
TEST(LeftoverAgeTest, EveryWritersLeftoverGoesOnlyOnceOldEnough) {
    const ProcessProbe every_pid_ended = [](std::int64_t) { return false; };
    const std::string checkpoints = "/h/.config/tolv/session-sync/v1";
    const std::string skills = "/h/.claude/skills";
    const std::string destination = "/h/.vantorel-orvane/skill-projections/" + std::string(64, 'd');
    const struct {
        const char* writer;
        std::string folder;
        std::string name;  // of the entry left by process 1, the first process of a container
        bool is_folder;
        std::function<void(ProjectionIo& io, const std::string& folder)> sweep;
    } writers[] = {
        {"config.json", "/h/.config/tolv", "config.json.tmp-1-0a1b2c", false,
         [](ProjectionIo& io, const std::string& folder) {
             remove_ended_runs_temp_files(
                 io.fs, folder, [](std::string_view name) { return atomic_temp_name_pid("config.json", name); },
                 io.process_running, io.clock.now());
         }},
        {"checkpoint", checkpoints, "." + std::string(64, 'a') + ".json.tmp.1.17", false,
         [](ProjectionIo& io, const std::string& folder) {
             remove_ended_runs_temp_files(io.fs, folder, checkpoint_temp_name_pid, io.process_running, io.clock.now());
         }},
        {"control file", "/h/.vantorel-orvane", ".skill-projection-control-1-17.tmp", false,
         [](ProjectionIo& io, const std::string& folder) {
             remove_dead_hidden_temps(io, folder, ".skill-projection-control-");
         }},
        {"desktop settings", "/h/.config/vantorel", ".app-settings-1-17.tmp", false,
         [](ProjectionIo& io, const std::string& folder) { remove_dead_hidden_temps(io, folder, ".app-settings-"); }},
        {"host marker", skills, ".vantorel-orvane-marker-1-17.tmp", false,
         [](ProjectionIo& io, const std::string& folder) {
             remove_dead_hidden_temps(io, folder, ".vantorel-orvane-marker-");
         }},
        {"staging copy", skills, ".alpha.vantorel-orvane-staging-1-17", true,
         [](ProjectionIo& io, const std::string& folder) { remove_dead_aside_entries(io, folder, "claude"); }},
        {"copy moved aside", skills, ".alpha.vantorel-orvane-removed-1-17", true,
         [](ProjectionIo& io, const std::string& folder) { remove_dead_aside_entries(io, folder, "claude"); }},
        {"projection backup", destination, ".skills-active-backup-1-17", true,
         [](ProjectionIo& io, const std::string& folder) { remove_dead_projection_leftovers(io, folder); }},
    };
    test::ManualClock clock;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count();
    const std::int64_t limit = std::chrono::duration_cast<std::chrono::nanoseconds>(kLeftoverAgeLimit).count();
    const struct {
        const char* age;
        std::int64_t modified_ns;
        bool stays;
    } ages[] = {
        {"fresh", now, true},
        {"a moment short of the limit", now - limit + 1, true},
        {"the limit ahead of the clock", now + limit, true},
        {"an hour ahead of the clock", now + 3'600 * kSecond, false},
        {"at the limit", now - limit, false},
    };
    for (const auto& writer : writers) {
        test::MemoryFileSystem fs;
        MapEnv env{{"HOME", "/h"}};
        ProjectionIo io{fs, env, clock, every_pid_ended};
        const std::string path = writer.folder + "/" + writer.name;
        for (const auto& age : ages) {
            if (writer.is_folder) {
                fs.add_file(path + "/SKILL.md", "---\nname: Alpha\n---\n");
            } else {
                fs.add_file(path, "half-written");
            }
            fs.set_modified(path, age.modified_ns);
            writer.sweep(io, writer.folder);
            EXPECT_EQ(fs.info(path).exists(), age.stays) << writer.writer << ", " << age.age;
        }
        EXPECT_FALSE(fs.content(path + "/SKILL.md")) << writer.writer;
    }
}

// The writers that sweep the disk as they write, the atomic write of the disk's file system and a
// checkpoint's write, under a process table that knows no process: an ended run's sibling written
// just now stays, the same file last modified past the limit goes.
TEST(LeftoverAgeTest, TheDisksWritersKeepAYoungSiblingAndRemoveAnOldOne) {
    const ProcessProbe every_pid_ended = [](std::int64_t) { return false; };
    test::ManualClock clock(std::chrono::system_clock::now());
    const struct {
        const char* writer;
        std::string name;
        std::function<void(const std::string& dir)> write;
    } writers[] = {
        {"atomic write", "state.json.tmp-1-0a1b2c",
         [&](const std::string& dir) { DiskFileSystem(every_pid_ended).write_atomic(dir + "/state.json", "{}"); }},
        {"checkpoint", ".state.json.tmp.1.17",
         [&](const std::string& dir) { write_checkpoint_file(dir + "/state.json", "{}", clock, every_pid_ended); }},
    };
    for (const auto& writer : writers) {
        const std::string dir = test::make_temp_dir();
        const std::string sibling = dir + "/" + writer.name;
        test::write_file(sibling, "half-written");
        writer.write(dir);
        EXPECT_EQ(test::read_file(dir + "/state.json"), "{}") << writer.writer;
        EXPECT_TRUE(fs::exists(sibling)) << writer.writer;
        // Past the limit by the clock that lags most: the twin stands still while the test runs.
        const std::int64_t lagging_now = std::min<std::int64_t>(
            std::time(nullptr), std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
        const std::int64_t past_the_limit = lagging_now - 15 * 60 - 1;
        ASSERT_TRUE(test::set_modified_seconds(sibling, past_the_limit));
        writer.write(dir);
        EXPECT_FALSE(fs::exists(sibling)) << writer.writer;
        // The year 2300, beyond what nanoseconds in 64 bits count: as far ahead as a time can be.
        test::write_file(sibling, "half-written");
        ASSERT_TRUE(test::set_modified_seconds(sibling, 10'413'792'000));
        writer.write(dir);
        EXPECT_FALSE(fs::exists(sibling)) << writer.writer;
    }
}

// Every judge of a file's age on the clock twin, a checkpoint lease and a worker lock on a real folder
// (the takers look at the disk), a leftover and a set-aside copy in memory: a time past the bound
// behind the clock, or more than the bound ahead of it, is past it: so far ahead lies no live
// holder's file, which renews it with this machine's time, but a run's killed before the clock was
// set back. Up to the bound ahead is another machine's clock, and young.
TEST(FileDatedAheadTest, EveryJudgeOfAnAgeTakesAFileFarAheadOfTheClockForPastTheBound) {
    using namespace std::chrono_literals;
    test::ManualClock clock;
    const ProcessProbe every_pid_ended = [](std::int64_t) { return false; };
    const auto at = [](std::chrono::system_clock::time_point time) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    };
    const struct {
        const char* date;
        std::int64_t modified_ns;
        bool past;
    } dates[] = {
        {"901 s ago", at(clock.now() - 901s), true},
        {"899 s ago", at(clock.now() - 899s), false},
        {"60 s ahead", at(clock.now() + 60s), false},
        {"2 h ahead", at(clock.now() + 2h), true},
        {"in 2100", 4'102'444'800 * kSecond, true},
    };
    const std::string temp = test::make_temp_dir();
    const MapEnv env{{"TOLV_CLI_CONFIG_DIR", temp + "/config"}, {"TOLV_SESSION_CAPTURE_QUEUE_DIR", temp + "/queues"}};
    const auto date_file = [](const std::string& path, std::int64_t modified_ns) {
        const struct timespec times[2] = {{modified_ns / kSecond, modified_ns % kSecond},
                                          {modified_ns / kSecond, modified_ns % kSecond}};
        return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const struct {
        const char* judge;
        // Plants a dead holder's file dated `modified_ns` and says whether this run took it.
        std::function<bool(std::int64_t modified_ns)> takes;
    } judges[] = {
        {"checkpoint lease",
         [&](std::int64_t modified_ns) {
             const SessionCheckpointKey key{.source = "codex",
                                            .session_id = "S1",
                                            .sink_id = std::string(64, 'a'),
                                            .source_path = "/r/x.jsonl",
                                            .space_id = std::nullopt};
             const std::string dir = temp + "/config/session-sync/v1";
             const std::string lock = dir + "/" + session_checkpoint_digest(key) + ".lock";
             fs::create_directories(dir);
             test::write_file(lock, "4000001-1 pid=4000001 started_at=1\n");
             EXPECT_TRUE(date_file(lock, modified_ns));
             const bool taken = acquire_session_checkpoint_lease(key, env, clock).has_value();
             fs::remove(lock);
             return taken;
         }},
        {"worker lock",
         [&](std::int64_t modified_ns) {
             const CaptureQueue queue = open_capture_queue(std::string(64, 'b'), env);
             fs::create_directories(queue.dir);
             test::write_file(queue.lease_path.string(), "4000001-1 started_at=1\n");
             EXPECT_TRUE(date_file(queue.lease_path.string(), modified_ns));
             const bool taken = acquire_capture_worker_lease(queue, clock).has_value();
             fs::remove(queue.lease_path);
             return taken;
         }},
        {"leftover",
         [&](std::int64_t modified_ns) {
             test::MemoryFileSystem memory;
             const std::string leftover = "/h/.config/tolv/session-sync/v1/." + std::string(64, 'a') + ".json.tmp.1.17";
             memory.add_file(leftover, "half-written", modified_ns);
             remove_ended_runs_temp_files(memory, path_parent(leftover), checkpoint_temp_name_pid, every_pid_ended,
                                          clock.now());
             return !memory.info(leftover).exists();
         }},
        {"set-aside copy",
         [&](std::int64_t modified_ns) {
             test::MemoryFileSystem memory;
             const MapEnv home{{"HOME", "/h"}};
             ProjectionIo io{memory, home, clock, every_pid_ended};
             const std::string aside = "/h/.claude/skills/.alpha.vantorel-orvane-removed-1-17";
             memory.add_file(aside + "/SKILL.md", "---\nname: Alpha\n---\n");
             memory.set_modified(aside, modified_ns);
             remove_dead_aside_entries(io, path_parent(aside), "claude");
             return !memory.info(aside).exists();
         }},
    };
    for (const auto& judge : judges) {
        for (const auto& date : dates) {
            EXPECT_EQ(judge.takes(date.modified_ns), date.past) << judge.judge << ", " << date.date;
        }
    }
}

}  // namespace
}  // namespace tolv
