/*
 * Checks the selection of pending job files, of hosts whose directory exists and of tools by kind.
 * The file tests work in a scratch directory that is made before each test and removed after it.
 * The filters return pointers to the caller's elements, so the source vector must outlive the
 * result; retain_hosts_by_kind shortens the vector itself.
 */
#include "core/json/local_listings.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tolv {
namespace {

namespace fs = std::filesystem;

struct ScratchDir : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // The test's name is part of the path, so two tests of this fixture do not share a
        // directory.
        dir = fs::temp_directory_path() /
              ("tolv-listing-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left if it ended before TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so the file is written and closed when the statement ends. A
    // failure to create it is not reported.
    void touch(const std::string& name) { std::ofstream(dir / name) << "{}"; }
};

TEST_F(ScratchDir, CollectPendingJobFilesMatchesNamesExactly) {
    // Only the first name should match. The others differ in the ending, the case of the first
    // letter, the prefix, or a byte that is not valid UTF-8.
    for (const auto* name : {"pending-00000000000000000001-a.json", "pending-2.json.tmp", "Pending-3.json",
                             "worker.lock", "done-4.json", "pending-\xFF.json"}) {
        touch(name);
    }
    // A directory with a fitting name is found as well, as the expected list shows: the entry's
    // type does not exclude it.
    fs::create_directory(dir / "pending-dir.json");
    auto found = collect_pending_job_files(fs::directory_iterator(dir));
    std::vector<std::string> names;
    for (const auto& path : found) {
        names.push_back(path.filename().string());
    }
    // A directory iterator gives entries in no set order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"pending-00000000000000000001-a.json", "pending-dir.json"}));
}

struct Host {
    std::string id;
    fs::path root_dir;
};

TEST_F(ScratchDir, FilterExistingPathsFollowsLinks) {
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The target is never created. The link itself exists, but a check that follows it finds
    // nothing, so "d" is dropped while "c" is kept.
    fs::create_directory_symlink(dir / "gone", dir / "dangling");
    const std::vector<Host> hosts = {
        {"a", dir / "real"}, {"b", dir / "missing"}, {"c", dir / "link"}, {"d", dir / "dangling"}};
    std::vector<std::string> ids;
    for (const auto* host : filter_existing_paths(hosts)) {
        ids.push_back(host->id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
}

enum class Tool { Claude, Codex, Cursor };
struct ToolStatus {
    Tool kind;
};

TEST(HostsByKind, EmptySelectionKeepsAll) {
    std::vector<ToolStatus> statuses = {{Tool::Claude}, {Tool::Codex}, {Tool::Cursor}};
    EXPECT_EQ(filter_hosts_by_kind(statuses, std::vector<Tool>{}).size(), 3u);
    // The selection names Cursor first, yet the result follows the order of statuses: Claude, then
    // Cursor.
    const auto picked = filter_hosts_by_kind(statuses, std::vector<Tool>{Tool::Cursor, Tool::Claude});
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0]->kind, Tool::Claude);
    EXPECT_EQ(picked[1]->kind, Tool::Cursor);

    std::vector<ToolStatus> only_codex = {{Tool::Codex}};
    // Only an empty selection means all; one that matches nothing gives an empty result.
    EXPECT_TRUE(filter_hosts_by_kind(only_codex, std::vector<Tool>{Tool::Cursor}).empty());

    retain_hosts_by_kind(statuses, std::vector<Tool>{Tool::Codex});
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].kind, Tool::Codex);
    // An empty selection keeps what is there and does not bring back the entries removed above.
    retain_hosts_by_kind(statuses, std::vector<Tool>{});
    EXPECT_EQ(statuses.size(), 1u);
}

}  // namespace
}  // namespace tolv
