// The removal of what killed runs left, on a real folder: which names count as an atomic write's
// temporary sibling, and that only a regular file of a process that no longer runs goes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/leftover_files.h"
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
        test::only_live_writer_runs));
    ::chmod(locked.c_str(), 0700);
}

}  // namespace
}  // namespace tolv
