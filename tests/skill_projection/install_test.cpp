// Skill fingerprints, the manifest, and installing a snapshot as the projection root by staging and
// swap, with every failure leaving the old root in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/install.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

// The order in which files are given has no effect, so a fingerprint does not depend on how a
// folder happened to be listed.
TEST(SkillFingerprintTest, HashesSortedPathsAndContents) {
    EXPECT_EQ(compute_skill_fingerprint({{"SKILL.md", "abc"}}),
              "f4a4a0e5f15e4de7279e1d1a8a557a3808377a345ef868c657f157727f1484b8");
    const std::string two = "b6ee730ae91fdbd3c683879cf4a8f5f33ae2ef1213d3827cc7b52132dc5c275b";
    EXPECT_EQ(compute_skill_fingerprint({{"SKILL.md", "abc"}, {"scripts/run.py", ""}}), two);
    EXPECT_EQ(compute_skill_fingerprint({{"scripts/run.py", ""}, {"SKILL.md", "abc"}}), two);
    // Only the last letter of an empty file's path differs, which shows that paths count as well
    // as contents.
    EXPECT_NE(compute_skill_fingerprint({{"SKILL.md", "abc"}, {"scripts/run.pz", ""}}), two);
}

// Folders are written in sorted order, "a-1" before "b-1" although given the other way round, so
// equal manifests give equal text. A catalog fingerprint that is not set is left out, whereas the
// map of skill fingerprints is written even when empty.
TEST(ManifestTest, WrittenFormIsExact) {
    ProjectionManifest manifest;
    manifest.skill_count = 2;
    manifest.catalog_fingerprint = "cf";
    manifest.skill_fingerprints = {{"b-1", "fb"}, {"a-1", "fa"}};
    EXPECT_EQ(serialize_projection_manifest(manifest),
              "{\n  \"version\": 1,\n  \"skill_count\": 2,\n  \"catalog_fingerprint\": \"cf\",\n"
              "  \"skill_fingerprints\": {\n    \"a-1\": \"fa\",\n    \"b-1\": \"fb\"\n  }\n}\n");
    EXPECT_EQ(serialize_projection_manifest(ProjectionManifest{}),
              "{\n  \"version\": 1,\n  \"skill_count\": 0,\n  \"skill_fingerprints\": {}\n}\n");
}

TEST(ManifestTest, ReadingRefusesWhatDoesNotMatchTheRoot) {
    test::MemoryFileSystem fs;
    // One skill folder, so a manifest fits this root only if it says skill_count 1. The manifest
    // file added beside it is not counted.
    fs.add_file("/r/a/SKILL.md", "x");
    // Unknown members, a null catalog fingerprint and a missing fingerprint map are tolerated. A
    // wrong count, a version that is missing or not 1, a repeated member, text after the object
    // and a fingerprint that is not a string each make the manifest unreadable as a whole.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"version": 1, "skill_count": 1, "catalog_fingerprint": null, "extra": 1})", true},
        {R"({"version": 1, "skill_count": 2})", false},
        {R"({"version": 2, "skill_count": 1})", false},
        {R"({"skill_count": 1})", false},
        {R"({"version": 1, "version": 1, "skill_count": 1})", false},
        {R"({"version": 1, "skill_count": 1} x)", false},
        {R"({"version": 1, "skill_count": 1, "skill_fingerprints": {"a": 1}})", false},
    };
    for (const auto& [text, valid] : cases) {
        fs.add_file("/r/.vantorel-orvane-projection.json", text);
        const auto manifest = read_projection_manifest(fs, "/r");
        EXPECT_EQ(manifest.has_value(), valid) << text;
        // A null fingerprint reads as absent, not as an empty string.
        if (manifest) {
            EXPECT_FALSE(manifest->catalog_fingerprint);
        }
    }
}

// Installs into a destination folder in memory. The root is a direct child of that folder, and so
// are the staged snapshot and the old root moved aside, which is why listing the destination shows
// leftovers.
class InstallTest : public ::testing::Test {
protected:
    InstallTest() {
        paths.skills_home = "/h/.vantorel-orvane";
        paths.destination_dir = "/h/.vantorel-orvane/skill-projections/" + std::string(64, 'a');
        paths.projection_root = paths.destination_dir + "/skills-active";
    }
    SnapshotOutcome snapshot(std::vector<ProjectedSkill> skills) {
        SnapshotOutcome outcome;
        outcome.snapshot.skills = std::move(skills);
        outcome.snapshot.catalog_fingerprint = "cf";
        return outcome;
    }
    // A finished install should leave exactly "skills-active" here. A forgotten snapshot or backup
    // would appear as a second name.
    std::vector<std::string> destination_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs.list(paths.destination_dir)) {
            names.push_back(entry.name);
        }
        return names;
    }
    // Gives the error text, or "<installed>" when nothing was thrown.
    std::string install_error(const SnapshotOutcome& outcome) {
        try {
            install_projection_snapshot(io, outcome, paths);
        } catch (const Error& error) {
            return error.chain();
        }
        return "<installed>";
    }

    test::MemoryFileSystem fs;
    MapEnv env;
    test::ManualClock clock;
    // Must stay below fs, env and clock, which it is built from, because members are initialised
    // in declaration order.
    ProjectionIo io{fs, env, clock};
    ProjectionPaths paths;
};

// Having no skills is a valid state: the root is still created, and its manifest with count 0
// reads back as matching a root without skill folders.
TEST_F(InstallTest, EmptySnapshotInstallsOnlyTheManifest) {
    install_projection_snapshot(io, snapshot({}), paths);
    EXPECT_EQ(fs.list(paths.projection_root).size(), 1u);
    EXPECT_EQ(fs.content(paths.projection_root + "/.vantorel-orvane-projection.json"),
              "{\n  \"version\": 1,\n  \"skill_count\": 0,\n  \"catalog_fingerprint\": \"cf\",\n"
              "  \"skill_fingerprints\": {}\n}\n");
    EXPECT_TRUE(read_projection_manifest(fs, paths.projection_root));
    EXPECT_EQ(destination_names(), (std::vector<std::string>{"skills-active"}));
}

TEST_F(InstallTest, ReplacesTheRootWhole) {
    install_projection_snapshot(io, snapshot({{"old-1", {{"SKILL.md", "old"}}}}), paths);
    install_projection_snapshot(io, snapshot({{"new-1", {{"SKILL.md", "abc"}, {"scripts/run.py", ""}}}}), paths);
    // The old skill is gone because the root is exchanged, not merged into. The manifest also lies
    // in this folder, but list_dir_sorted does not return it.
    EXPECT_EQ(list_dir_sorted(fs, paths.projection_root), (std::vector<std::string>{paths.projection_root + "/new-1"}));
    // An empty file has to be written too: the expected value is empty text, which differs from
    // the missing value of an absent file.
    EXPECT_EQ(fs.content(paths.projection_root + "/new-1/scripts/run.py"), "");
    const auto manifest = read_projection_manifest(fs, paths.projection_root);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->skill_fingerprints.at("new-1"),
              "b6ee730ae91fdbd3c683879cf4a8f5f33ae2ef1213d3827cc7b52132dc5c275b");
    EXPECT_EQ(destination_names(), (std::vector<std::string>{"skills-active"}));
}

// The two skills differ in content, so picking either would silently lose the other. The refusal
// must come before the swap, with the old root untouched and nothing staged left behind.
TEST_F(InstallTest, DuplicateFolderNamesLeaveTheOldRoot) {
    install_projection_snapshot(io, snapshot({{"old-1", {{"SKILL.md", "old"}}}}), paths);
    EXPECT_EQ(install_error(snapshot({{"same", {{"SKILL.md", "a"}}}, {"same", {{"SKILL.md", "b"}}}})),
              "two active skills map to the same local directory: same");
    EXPECT_EQ(fs.content(paths.projection_root + "/old-1/SKILL.md"), "old");
    EXPECT_EQ(destination_names(), (std::vector<std::string>{"skills-active"}));
}

// Every failing step leaves the old root whole (or, past the swap, the new one) and no snapshot.
TEST_F(InstallTest, FailureSweep) {
    const auto old_outcome = snapshot({{"old-1", {{"SKILL.md", "old"}}}});
    const auto new_outcome = snapshot({{"new-1", {{"SKILL.md", "new"}, {"a/b.md", "b"}}}});
    install_projection_snapshot(io, old_outcome, paths);
    // A complete run first counts the changes that replacing the old root takes. Each of them is
    // then made to fail once in the loop below.
    const std::size_t start = fs.changes();
    install_projection_snapshot(io, new_outcome, paths);
    const std::size_t steps = fs.changes() - start;
    // Guards the sweep itself: with hardly any steps counted, the loop would check almost nothing
    // and still pass.
    ASSERT_GT(steps, 5u);
    std::vector<std::string> errors;
    for (std::size_t n = 1; n <= steps; ++n) {
        // Each step gets its own file system holding only the old root, so the damage of one
        // failure cannot carry over into the next.
        test::MemoryFileSystem sweep;
        ProjectionIo sweep_io{sweep, env, clock};
        install_projection_snapshot(sweep_io, old_outcome, paths);
        // Set after the old root is installed, so that n counts the changes of the replacement
        // alone.
        sweep.fail_change(n);
        // Stays as it is when the failing change did not make the install throw. The last check of
        // this test accepts that outcome.
        std::string error = "<installed>";
        try {
            install_projection_snapshot(sweep_io, new_outcome, paths);
        } catch (const Error& e) {
            error = e.chain();
        }
        errors.push_back(error);
        const auto old_file = sweep.content(paths.projection_root + "/old-1/SKILL.md");
        const auto new_file = sweep.content(paths.projection_root + "/new-1/SKILL.md");
        // Between two booleans != is an exclusive or: the step fails the test if both skills are
        // there and also if neither is.
        EXPECT_TRUE((old_file == "old") != (new_file == "new")) << "step " << n << ": " << error;
        // Only staged snapshots are ruled out here. An old root that was moved aside and could not
        // be removed would not fail this check.
        for (const auto& entry : sweep.list(paths.destination_dir)) {
            EXPECT_EQ(entry.name.rfind(".skills-active-snapshot-", 0), std::string::npos) << "step " << n;
        }
    }
    // Every step names what it failed on: the move aside the old root's path, the move in the install
    // and the snapshot's.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "moving " + paths.projection_root + " aside: Input/output error"),
              errors.end());
    // The snapshot's name continues with a part the test does not fix, so the message is matched
    // by its start and its end.
    const std::string move_in =
        "installing the local Skill projection: moving " + paths.destination_dir + "/.skills-active-snapshot-";
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& error) {
        return error.starts_with(move_in) && error.ends_with(" into place: Input/output error");
    })) << testing::PrintToString(errors);
    // Whatever step failed, the message must contain a path within the destination folder, so that
    // the user can tell where it went wrong.
    for (const std::string& error : errors) {
        EXPECT_TRUE(error == "<installed>" || error.find(paths.destination_dir) != std::string::npos) << error;
    }
}

// Both the place and the name decide. The live root lacks the leading dot, the second path has a
// fitting name in another folder, and the third stops short of the full prefix. All three are
// refused although they exist.
TEST_F(InstallTest, RemovalIsLimitedToOwnAsideFolders) {
    fs.add_dir(paths.projection_root);
    fs.add_dir("/other/.skills-active-x");
    fs.add_dir(paths.destination_dir + "/.skills-activ");
    for (const std::string& path : {paths.projection_root, std::string("/other/.skills-active-x"),
                                    paths.destination_dir + "/.skills-activ"}) {
        try {
            remove_owned_projection_path(fs, path, paths.destination_dir);
            ADD_FAILURE() << path;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "refusing to remove an unowned projection path: " + path);
        }
    }
    // This folder was never created: removing an owned path that is already gone is not an error.
    remove_owned_projection_path(fs, paths.destination_dir + "/.skills-active-backup-1-2", paths.destination_dir);
    // An owned name that links to the live root. Only the link may go, since following it would
    // delete the installed projection.
    fs.add_symlink(paths.destination_dir + "/.skills-active-backup-3-4", paths.projection_root);
    remove_owned_projection_path(fs, paths.destination_dir + "/.skills-active-backup-3-4", paths.destination_dir);
    EXPECT_TRUE(fs.info(paths.projection_root).exists());
    EXPECT_FALSE(fs.info(paths.destination_dir + "/.skills-active-backup-3-4").exists());
}

}  // namespace
}  // namespace tolv
