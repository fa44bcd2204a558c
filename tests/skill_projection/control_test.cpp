// The control file's written form and strict reading, authority decisions, the written-through
// replacement and the lock that a second process waits for.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/env.h"
#include "core/file_system.h"
#include "skill_projection/control.h"
#include "fake_server/temp_dir.h"
#include "support/lock_held_elsewhere.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "support/run_tolv.h"
#include "support/without_room.h"

namespace tolv {
namespace {

const std::string kOwner = std::string(64, 'd');

class ControlTest : public ::testing::Test {
protected:
    ControlTest() {
        paths.skills_home = "/home/me/.vantorel-orvane";
        paths.home_dir = "/home/me";
    }
    std::string control_path() const { return paths.skills_home + "/skill-projection-control.json"; }

    test::MemoryFileSystem fs;
    MapEnv env;
    test::ManualClock clock;
    ProjectionIo io{fs, env, clock};
    ProjectionPaths paths;
};

// A skills home in the folder `root` of the disk.
struct SkillsHomeOnDisk {
    explicit SkillsHomeOnDisk(const std::string& root) { paths.skills_home = root + "/home"; }

    DiskFileSystem fs;
    MapEnv env;
    SystemClock clock;
    ProjectionIo io{fs, env, clock};
    ProjectionPaths paths;
};

TEST_F(ControlTest, MissingFileReadsAsTheDefaultAndWritesNothing) {
    const auto before = fs.paths();
    EXPECT_EQ(read_projection_control(fs, paths), ProjectionControl{});
    EXPECT_EQ(fs.paths(), before);
}

TEST_F(ControlTest, WrittenFormIsExact) {
    ProjectionControl control;
    control.generation = 3;
    control.destination_id = kOwner;
    write_projection_control(io, paths.skills_home, control);
    EXPECT_EQ(fs.content(control_path()), "{\n  \"version\": 1,\n  \"generation\": 3,\n  \"suspended\": false,\n"
                                          "  \"destination_id\": \"" + kOwner + "\"\n}\n");

    control.suspended = true;
    control.pending_detach = PendingDetach{"e", {"claude", "codex"}};
    EXPECT_EQ(serialize_projection_control(control),
              "{\n  \"version\": 1,\n  \"generation\": 3,\n  \"suspended\": true,\n  \"destination_id\": \"" + kOwner +
                  "\",\n  \"pending_detach\": {\n    \"destination_id\": \"e\",\n    \"hosts\": [\n      \"claude\",\n"
                  "      \"codex\"\n    ]\n  }\n}\n");
    EXPECT_EQ(parse_projection_control(serialize_projection_control(control)), control);
    // Only the control file is left in the folder: the temporary sibling was moved over it.
    EXPECT_EQ(fs.list(paths.skills_home).size(), 1u);
}

TEST_F(ControlTest, ReadingIsStrict) {
    struct Case {
        const char* text;
        const char* error;  // empty: reads
    };
    const std::vector<Case> cases = {
        {R"({"version": 1, "generation": 2, "suspended": false, "destination_id": null, "extra": [1]})", ""},
        {R"({"version": 1, "generation": 2, "generation": 3, "suspended": false})",
         "parsing Skill projection control: duplicate field `generation`"},
        {R"({"version": 1, "suspended": false})", "parsing Skill projection control: missing field `generation`"},
        {R"({"version": 1, "generation": -1, "suspended": false})",
         "parsing Skill projection control: invalid value for `generation`: expected an unsigned integer up to "
         "18446744073709551615"},
        {R"({"version": 1, "generation": 1.5, "suspended": false})",
         "parsing Skill projection control: invalid value for `generation`: expected an unsigned integer up to "
         "18446744073709551615"},
        {R"({"version": 4294967296, "generation": 1, "suspended": false})",
         "parsing Skill projection control: invalid value for `version`: expected an unsigned integer up to "
         "4294967295"},
        {R"({"version": 1, "generation": 1, "suspended": "no"})",
         "parsing Skill projection control: invalid type for `suspended`: expected a boolean"},
        {R"({"version": 1, "generation": 1, "suspended": false, "pending_detach": {"destination_id": "e"}})",
         "parsing Skill projection control: missing field `hosts`"},
        {R"({"version": 2, "generation": 1, "suspended": false})", "unsupported Skill projection control version 2"},
    };
    for (const auto& c : cases) {
        fs.add_file(control_path(), c.text);
        try {
            const ProjectionControl control = read_projection_control(fs, paths);
            EXPECT_STREQ(c.error, "") << c.text;
            EXPECT_EQ(control.generation, 2u);
            EXPECT_FALSE(control.destination_id);
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), c.error) << c.text;
        }
    }
    fs.add_file(control_path(), R"({"version": 1, "generation": 1, "suspended": false} x)");
    EXPECT_THROW(read_projection_control(fs, paths), Error);
}

// The moves under way follow the other members, one object each; a control without one writes none.
// Each member of a move is required and a string.
TEST_F(ControlTest, PendingMovesAreWrittenLastAndReadStrictly) {
    ProjectionControl control;
    control.generation = 3;
    control.destination_id = kOwner;
    control.pending_moves = {PendingMove{"claude", "/home/me/.claude/skills", "/alt/skills"},
                             PendingMove{"codex", "/home/me/.agents/skills", "/w \"x\"/skills"}};
    EXPECT_EQ(serialize_projection_control(control),
              "{\n  \"version\": 1,\n  \"generation\": 3,\n  \"suspended\": false,\n  \"destination_id\": \"" + kOwner +
                  "\",\n  \"pending_moves\": [\n    {\n      \"host\": \"claude\",\n      \"from\": "
                  "\"/home/me/.claude/skills\",\n      \"to\": \"/alt/skills\"\n    },\n    {\n      \"host\": "
                  "\"codex\",\n      \"from\": \"/home/me/.agents/skills\",\n      \"to\": "
                  "\"/w \\\"x\\\"/skills\"\n    }\n  ]\n}\n");
    EXPECT_EQ(parse_projection_control(serialize_projection_control(control)), control);

    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"("pending_moves": {})", "invalid type for `pending_moves`: expected an array of objects"},
        {R"("pending_moves": ["claude"])", "invalid type for `pending_moves`: expected an array of objects"},
        {R"("pending_moves": [{"host": "claude", "from": "/a"}])", "missing field `to`"},
        {R"("pending_moves": [{"host": "claude", "from": "/a", "to": 2}])", "invalid type for `to`: expected a string"},
        {R"("pending_connects": {})", "invalid type for `pending_connects`: expected an array of objects"},
        {R"("pending_connects": [{"host": "claude", "folder": "/a"}])", "missing field `run`"},
        {R"("pending_connects": [{"host": "claude", "folder": "/a", "run": "1-2-3", "former": 2}])",
         "invalid type for `former`: expected a string"},
    };
    for (const auto& [member, error] : refused) {
        fs.add_file(control_path(), R"({"version": 1, "generation": 2, "suspended": false, )" + member + "}");
        try {
            read_projection_control(fs, paths);
            ADD_FAILURE() << member;
        } catch (const Error& e) {
            EXPECT_EQ(e.chain(), "parsing Skill projection control: " + error) << member;
        }
    }
    fs.add_file(control_path(), R"({"version": 1, "generation": 2, "suspended": false, "pending_moves": null})");
    EXPECT_EQ(read_projection_control(fs, paths).pending_moves, std::vector<PendingMove>{});
}

// The connects under way that recorded a folder come after the moves, one object each, "former" only
// where the host had a folder; a control without one writes none. Host, folder and run are required
// (read strictly as the moves are, above).
TEST_F(ControlTest, PendingConnectsAreWrittenLastAndReadStrictly) {
    ProjectionControl control;
    control.generation = 4;
    control.pending_moves = {PendingMove{"codex", "/a/skills", "/b/skills"}};
    control.pending_connects = {PendingConnect{"claude", "/alt", std::nullopt, "41-1768471200000000000-1"},
                                PendingConnect{"codex", "~/wsl", "/old", "42-1768471200000000001-7"}};
    EXPECT_EQ(serialize_projection_control(control),
              "{\n  \"version\": 1,\n  \"generation\": 4,\n  \"suspended\": false,\n  \"pending_moves\": [\n    {\n"
              "      \"host\": \"codex\",\n      \"from\": \"/a/skills\",\n      \"to\": \"/b/skills\"\n    }\n  ],\n"
              "  \"pending_connects\": [\n    {\n      \"host\": \"claude\",\n      \"folder\": \"/alt\",\n      \"run\": "
              "\"41-1768471200000000000-1\"\n    },\n    {\n      \"host\": \"codex\",\n      \"folder\": \"~/wsl\",\n"
              "      \"former\": \"/old\",\n      \"run\": \"42-1768471200000000001-7\"\n    }\n  ]\n}\n");
    EXPECT_EQ(parse_projection_control(serialize_projection_control(control)), control);
}

TEST_F(ControlTest, AuthorityDecisionRaisesGenerationAndKeepsPendingDetach) {
    ProjectionControl control;
    control.generation = 4;
    control.suspended = true;
    control.destination_id = std::string(64, 'e');
    control.pending_detach = PendingDetach{std::string(64, 'e'), {"claude"}};
    write_projection_control(io, paths.skills_home, control);

    const ProjectionControl written = record_authority_decision(io, paths, false, kOwner);
    EXPECT_EQ(written.generation, 5u);
    EXPECT_FALSE(written.suspended);
    EXPECT_EQ(written.destination_id, kOwner);
    EXPECT_EQ(written.pending_detach, control.pending_detach);
    EXPECT_EQ(read_projection_control(fs, paths), written);
}

TEST_F(ControlTest, FailedMoveKeepsTheOldFileAndLeavesNoTemporary) {
    write_projection_control(io, paths.skills_home, ProjectionControl{});
    const auto before = fs.content(control_path());
    fs.fail_change(3);  // make_dirs, write_file, then the rename
    try {
        record_authority_decision(io, paths, false, kOwner);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "replacing Skill projection control: replacing " + control_path() +
                                     ": Input/output error");
    }
    EXPECT_EQ(fs.content(control_path()), before);
    EXPECT_EQ(fs.list(paths.skills_home).size(), 1u);
}

// Another machine writes the control file too, where the lock does not reach (a network file system
// without locks): its sweep runs between this write's temporary file and the rename, and its process
// table knows no process of this machine. A temporary file younger than the age limit by the other's
// clock stays and this write ends well; one old enough by it goes, and this write fails naming it.
TEST_F(ControlTest, ASweepElsewhereMidWriteKeepsAYoungTemporaryFile) {
    using std::chrono::minutes;
    fs.stamp_writes_with(clock);
    const struct {
        minutes other_clock_ahead;
        bool kept;
    } cases[] = {{minutes(0), true}, {minutes(14), true}, {minutes(15), false}};
    for (const auto& c : cases) {
        // A microsecond on, so that the other write's temporary file has a name of its own.
        test::ManualClock other_clock(clock.now() + c.other_clock_ahead + std::chrono::microseconds(1));
        ProjectionIo other{fs, env, other_clock, [](std::int64_t) { return false; }};
        ProjectionControl theirs;
        theirs.generation = 7;
        fs.before_change(3, [&] { write_projection_control(other, paths.skills_home, theirs); });  // at the rename
        ProjectionControl ours;
        ours.generation = 3;
        const std::string temp = paths.skills_home + "/" + hidden_temp_name(clock, ".skill-projection-control-");
        try {
            write_projection_control(io, paths.skills_home, ours);
            EXPECT_TRUE(c.kept) << c.other_clock_ahead.count();
        } catch (const Error& error) {
            EXPECT_FALSE(c.kept) << c.other_clock_ahead.count();
            EXPECT_EQ(error.chain(), "replacing Skill projection control: replacing " + control_path() + ": moving " +
                                         temp + " into place: No such file or directory");
        }
        EXPECT_EQ(read_projection_control(fs, paths).generation, c.kept ? 3u : 7u) << c.other_clock_ahead.count();
        EXPECT_EQ(fs.list(paths.skills_home).size(), 1u) << c.other_clock_ahead.count();
    }
}

// On a full disk the control file's temporary file is made but cannot be written: it goes at once,
// the control file stays as it was, and the next write leaves nothing beside it either.
TEST(ProjectionControlOnDiskTest, AWriteWithoutRoomLeavesNoTemporary) {
    SkillsHomeOnDisk disk(test::make_temp_dir());
    const std::string control = disk.paths.skills_home + "/skill-projection-control.json";
    record_authority_decision(disk.io, disk.paths, false, kOwner);
    const std::string before = disk.fs.read_all(control, 4096);

    EXPECT_EQ(test::error_without_room([&] { record_authority_decision(disk.io, disk.paths, true, kOwner); }),
              "replacing Skill projection control: replacing " + control + ": File too large");
    EXPECT_EQ(test::names_in(disk.paths.skills_home), std::vector<std::string>{"skill-projection-control.json"});
    EXPECT_EQ(disk.fs.read_all(control, 4096), before);

    EXPECT_TRUE(record_authority_decision(disk.io, disk.paths, true, kOwner).suspended);
    EXPECT_EQ(test::names_in(disk.paths.skills_home), std::vector<std::string>{"skill-projection-control.json"});
}

TEST_F(ControlTest, CancelledRefreshIsRecognised) {
    EXPECT_TRUE(is_projection_cancelled(ProjectionCancelledError()));
    EXPECT_FALSE(is_projection_cancelled(Error("Skill projection refresh was cancelled by a newer authority decision")));
}

// A second process waits for the lock, on a real folder.
TEST(ProjectionLockTest, SecondProcessWaitsForTheLock) {
    char pattern[] = "/tmp/tolv-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    SkillsHomeOnDisk disk(root);
    DiskFileSystem& fs = disk.fs;
    ProjectionIo& io = disk.io;
    const ProjectionPaths& paths = disk.paths;
    fs.make_dirs(paths.skills_home, 0755);
    // This user's alone: one open to others would be replaced by a fresh one.
    fs.write_file(paths.skills_home + "/skill-projection-control.lock", "kept", 0600, true);
    const std::string entered = root + "/entered";

    auto held = std::make_unique<ProjectionLock>(io, paths);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            with_projection_lock(io, paths, [&] { fs.write_file(entered, "", 0644, true); });
            ::_exit(0);
        } catch (...) {
            ::_exit(3);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs.info(entered).exists()) << "the second process ran while the lock was held";
    held->finish();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs.info(entered).exists());
    // The lock file is never truncated or written.
    EXPECT_EQ(fs.read_all(paths.skills_home + "/skill-projection-control.lock", 100), "kept");
    std::filesystem::remove_all(root);
}

// A hold that outlasts the wait fails the step, naming what can be known of the holder: here a
// process of this user that handed its descriptor on and ended, whose child /proc cannot name, on a
// lock file that is this user's alone (0600, as an earlier build tightened it where it was). What the
// message says clears it does: the lock file removed, the next step goes on while the holder lives.
TEST(ProjectionLockTest, AHoldPastTheWaitNamesItsHolder) {
    const test::TempDir temp;
    SkillsHomeOnDisk disk(temp.path());
    disk.io.lock_wait = std::chrono::milliseconds(200);
    disk.fs.make_dirs(disk.paths.skills_home, 0700);
    const std::string lock = disk.paths.skills_home + "/skill-projection-control.lock";
    disk.fs.write_file(lock, "", 0600, true);
    const test::LockHeldElsewhere holder(lock, ::geteuid(), true);
    ASSERT_TRUE(holder.held());
    try {
        with_projection_lock(disk.io, disk.paths, [] { ADD_FAILURE() << "ran while another process held the lock"; });
        ADD_FAILURE() << "the lock was taken while another process held it";
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "locking " + lock + ": a process this run cannot see (process " +
                                     std::to_string(holder.pid()) +
                                     " took the lock) still held it after 200 milliseconds; try again once it has "
                                     "ended, or, if no tolv run of yours is under way (one in a container included), "
                                     "remove the lock file (rm " + lock + ") and try again");
    }
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    bool ran = false;
    with_projection_lock(disk.io, disk.paths, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tolv
