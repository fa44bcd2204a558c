// One host folder brought in line with the projection root: up-to-date copies left alone, outdated
// ones replaced, new ones added, stale ones removed, the user's entries never touched, and every
// failing step rolled back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "skill_projection/apply.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/install.h"
#include "skill_projection/operations.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

// The markers seeded below record this path as the root their copies came from, and the report
// gives it back as "target".
const std::string kRoot = "/h/.vantorel-orvane/skill-projections/" + std::string(64, 'a') + "/skills-active";
const std::string kHostDir = "/h/.claude/skills";

// The name in the front matter is what reports show as skill_name, so a conflict names "Delta"
// even where the folder is called "delta-1".
std::string skill_md(const std::string& name) {
    return "---\nname: " + name + "\n---\nbody of " + name + "\n";
}

// Every entry under the host folder: path, then the file's content or the link's target.
std::map<std::string, std::string> host_state(const test::MemoryFileSystem& fs) {
    std::map<std::string, std::string> state;
    for (const auto& path : fs.paths()) {
        // The added slash leaves out the host folder itself and any sibling that merely shares its
        // prefix. Modification times are not part of the state, so a test that cares about them
        // has to ask for them separately.
        if (path.rfind(kHostDir + "/", 0) != 0) {
            continue;
        }
        const FileInfo info = fs.info(path);
        state[path] = info.type == FileType::Symlink ? "-> " + fs.read_link(path)
                      : info.type == FileType::Directory ? "<dir>"
                                                         : fs.content(path).value_or("");
    }
    return state;
}

// Without the hidden aside entries a failed commit may leave.
std::map<std::string, std::string> without_leftovers(std::map<std::string, std::string> state) {
    // The key without the host folder and its slash starts with the name of the top-level entry;
    // it cannot be empty, because host_state takes only longer paths. Both conditions are needed:
    // the host marker ".vantorel-orvane" stays because no hyphen follows it, and
    // "alpha/.vantorel-orvane-copied" stays because it does not begin with a dot.
    std::erase_if(state, [](const auto& item) {
        const std::string rest = item.first.substr(kHostDir.size() + 1);
        return rest.front() == '.' && rest.find(".vantorel-orvane-") != std::string::npos;
    });
    return state;
}

// Seeds a host folder with one entry for each way a sync can treat it: current, outdated, stale,
// and owned by the user, while Gamma is left out so that it has to be added. The seeding takes the
// file system as a parameter so that the fault tests can build the same tree afresh for every step
// they break.
class ApplyTest : public ::testing::Test {
protected:
    ApplyTest() { set_up(fs); }

    void set_up(test::MemoryFileSystem& files) {
        ProjectionIo setup{files, env, clock};
        ProjectionPaths paths;
        paths.destination_dir = path_parent(kRoot);
        paths.projection_root = kRoot;
        SnapshotOutcome outcome;
        for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"}) {
            // Lowercases the first letter and appends "-1", so "Alpha" becomes "alpha-1". These
            // folder names key the manifest's fingerprints, whereas the entries in the host folder
            // are called "alpha", "beta" and so on.
            const std::string folder = std::string(1, static_cast<char>(std::tolower(name[0]))) + std::string(name + 1) + "-1";
            outcome.snapshot.skills.push_back({folder, {{"SKILL.md", skill_md(name)}, {"ref/notes.md", name}}});
        }
        // Has to come before the markers, because alpha's marker needs the fingerprint that the
        // manifest holds once the snapshot is installed.
        install_projection_snapshot(setup, outcome, paths);
        const auto manifest = read_projection_manifest(files, kRoot);
        files.add_file(kHostDir + "/.vantorel-orvane", serialize_host_marker(kRoot, {"claude"}));
        // Up to date: its marker carries the manifest's fingerprint.
        files.add_file(kHostDir + "/alpha/SKILL.md", skill_md("Alpha"), 111);
        // This copy lacks ref/notes.md and still counts as current: the fingerprint in the marker
        // decides, not the files found. The modification time 111 given above lets a test see that
        // SKILL.md was not rewritten.
        files.add_file(kHostDir + "/alpha/.vantorel-orvane-copied",
                       serialize_copy_marker({"vantorel-orvane-client", kRoot, manifest->skill_fingerprints.at("alpha-1")}));
        // Outdated: written from an older revision.
        files.add_file(kHostDir + "/beta/SKILL.md", "old beta");
        // The fingerprint fits the old content and differs from the manifest's, so this is an
        // outdated copy that nobody has edited.
        files.add_file(kHostDir + "/beta/.vantorel-orvane-copied",
                       serialize_copy_marker({"vantorel-orvane-client", kRoot,
                                              compute_skill_fingerprint({{"SKILL.md", "old beta"}})}));
        // Stale: managed, no longer planned.
        files.add_file(kHostDir + "/retired/SKILL.md", skill_md("Retired"));
        // Written under another owner name and without a fingerprint. It is removed all the same,
        // since there is nothing recorded that could show an edit.
        files.add_file(kHostDir + "/retired/.vantorel-orvane-copied",
                       serialize_copy_marker({"vantorel-orvane-cli", kRoot, std::nullopt}));
        // The user's: a folder colliding by case with Delta's entry, and a link.
        files.add_file(kHostDir + "/DELTA/SKILL.md", "my own delta");
        files.add_file("/elsewhere/SKILL.md", skill_md("Elsewhere"));
        files.add_symlink(kHostDir + "/mine", "/elsewhere");
    }

    KnownSkillHost host() const {
        KnownSkillHost row;
        row.id = "claude";
        row.display_name = "Claude Code";
        row.root_dir = "/h/.claude";
        row.skills_dir = kHostDir;
        return row;
    }

    test::MemoryFileSystem fs;
    MapEnv env{{"HOME", "/h"}};
    test::ManualClock clock;
    // Declared last because members are initialised in declaration order and this one is built
    // from the three above.
    ProjectionIo io{fs, env, clock};
};

TEST_F(ApplyTest, ReportAndFolderAfterOneRun) {
    const auto before = host_state(fs);
    // The count of 3 is made up of alpha, which was kept, beta, which was replaced, and gamma,
    // which was added. Delta is not counted, because the user's DELTA occupies its path when case
    // is ignored.
    const Json report = apply_host_projection(io, host(), kRoot);
    EXPECT_EQ(report.dump(),
              R"({"host":"claude","name":"Claude Code","installed":true,"action":"registered","linked_count":3,)"
              R"("conflicts":["Delta"],"projection_issues":[{"skill_name":"Delta","managed_entry":"delta-1",)"
              R"("existing_entry":"DELTA","reason":"path_collision"}],"link_path":")" + kHostDir +
                  R"(","target":")" + kRoot + R"(","mode":"client_projection"})");
    const auto after = host_state(fs);
    std::vector<std::string> names;
    for (const auto& entry : fs.list(kHostDir)) {
        names.push_back(entry.name);
    }
    // Also shows what is gone: no "retired", no "delta", and no hidden staging or backup entry.
    EXPECT_EQ(names, (std::vector<std::string>{".vantorel-orvane", "DELTA", "alpha", "beta", "gamma", "mine"}));
    EXPECT_EQ(after.at(kHostDir + "/DELTA/SKILL.md"), "my own delta");
    EXPECT_EQ(after.at(kHostDir + "/mine"), "-> /elsewhere");
    EXPECT_EQ(fs.info(kHostDir + "/alpha/SKILL.md").modified_ns, 111);
    EXPECT_EQ(after.at(kHostDir + "/beta/SKILL.md"), skill_md("Beta"));
    EXPECT_EQ(after.at(kHostDir + "/gamma/ref/notes.md"), "Gamma");
    const auto marker = parse_managed_copy_marker(after.at(kHostDir + "/gamma/.vantorel-orvane-copied"));
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->owner, "vantorel-orvane-client");
    EXPECT_EQ(marker->source_fingerprint, read_projection_manifest(fs, kRoot)->skill_fingerprints.at("gamma-1"));
    EXPECT_EQ(before.at(kHostDir + "/DELTA/SKILL.md"), after.at(kHostDir + "/DELTA/SKILL.md"));

    // A second run changes nothing.
    const std::size_t changes = fs.changes();
    // The count is still 3 although nothing is written: it covers entries that are in place, not
    // entries changed by this run.
    EXPECT_EQ(apply_host_projection(io, host(), kRoot)["linked_count"], 3);
    EXPECT_EQ(host_state(fs), after);
    EXPECT_EQ(fs.changes(), changes + 1);  // creating the (existing) folder
}

// `cp -r gamma gamma-custom` and an edit: the copy carries gamma's marker, which names gamma. It is the
// user's skill from then on: it survives a sync (where its name blocks the managed one, as any skill
// of the user's does) and a disconnect.
TEST_F(ApplyTest, ACopyOfAManagedFolderIsTheUsers) {
    apply_host_projection(io, host(), kRoot);
    // Copies the marker along with the files, so the new folder differs from a managed one only in
    // that its marker names another entry.
    for (const char* file : {"/SKILL.md", "/ref/notes.md", "/.vantorel-orvane-copied"}) {
        fs.add_file(kHostDir + "/gamma-custom" + file, *fs.content(kHostDir + "/gamma" + file));
    }
    // The front matter still says Gamma, and this shared name is what blocks the managed skill in
    // the next run.
    fs.add_file(kHostDir + "/gamma-custom/SKILL.md", skill_md("Gamma") + "my own step\n");
    const auto custom = [&] {
        std::map<std::string, std::string> files;
        for (const auto& [path, content] : host_state(fs)) {
            if (path.starts_with(kHostDir + "/gamma-custom")) {
                files[path] = content;
            }
        }
        return files;
    };
    const auto before = custom();

    const Json report = apply_host_projection(io, host(), kRoot);
    EXPECT_EQ(custom(), before);
    // Index 1, because Delta's path collision is reported first.
    EXPECT_EQ(report["projection_issues"][1].dump(),
              R"({"skill_name":"Gamma","managed_entry":"gamma-1","existing_entry":"gamma-custom",)"
              R"("reason":"name_collision"})");
    // The managed folder is withdrawn once a user's skill carries the same name, which is why the
    // disconnect below finds just two entries to remove.
    EXPECT_FALSE(fs.info(kHostDir + "/gamma").exists());

    const Json disconnected = disconnect_host(io, host(), {host()});
    EXPECT_EQ(disconnected["removed"], 2);  // alpha and beta
    EXPECT_EQ(custom(), before);
}

// A stale copy whose files are no longer those the projection wrote (by the fingerprint its marker
// recorded) holds the user's work: it stays and is reported. One that cannot tell stays as before.
TEST_F(ApplyTest, AStaleCopyTheUserEditedIsKept) {
    const SkillBundle written = {{"SKILL.md", skill_md("Old")}, {"ref/notes.md", "notes"}};
    const std::string fingerprint = compute_skill_fingerprint(written);
    // SKILL.md has to be the first of the files, since the checks below take the expected content
    // and the reported skill name from the front.
    struct Case {
        std::string entry;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> recorded;  // the marker's fingerprint
        std::optional<std::string> marker_entry;
        bool kept;
    };
    // The set of files counts as much as their content: an added empty file or a missing one makes
    // a copy edited. The marker itself is left out of the comparison, or "as-written" could not
    // match a fingerprint computed from two files.
    const std::vector<Case> cases = {
        {"as-written", {{"SKILL.md", skill_md("Old")}, {"ref/notes.md", "notes"}}, fingerprint, "as-written", false},
        {"edited", {{"SKILL.md", skill_md("Old") + "mine\n"}, {"ref/notes.md", "notes"}}, fingerprint, "edited", true},
        {"file-added", {{"SKILL.md", skill_md("Old")}, {"ref/notes.md", "notes"}, {"mine.md", ""}}, fingerprint,
         "file-added", true},
        {"file-gone", {{"SKILL.md", skill_md("Old")}}, fingerprint, "file-gone", true},
        // Markers written before the entry was recorded read as before.
        {"older-marker", {{"SKILL.md", skill_md("Old")}, {"ref/notes.md", "notes"}}, fingerprint, std::nullopt, false},
        {"older-edited", {{"SKILL.md", "mine"}, {"ref/notes.md", "notes"}}, fingerprint, std::nullopt, true},
        // No fingerprint recorded: nothing to compare with.
        {"unrecorded", {{"SKILL.md", "mine"}}, std::nullopt, "unrecorded", false},
    };
    for (const auto& c : cases) {
        for (const auto& [file, content] : c.files) {
            fs.add_file(kHostDir + "/" + c.entry + "/" + file, content);
        }
        fs.add_file(kHostDir + "/" + c.entry + "/.vantorel-orvane-copied",
                    serialize_copy_marker({"vantorel-orvane-client", kRoot, c.recorded, c.marker_entry}));
    }
    const Json report = apply_host_projection(io, host(), kRoot);
    Json kept = Json::array();
    for (const auto& c : cases) {
        EXPECT_EQ(fs.info(kHostDir + "/" + c.entry).exists(), c.kept) << c.entry;
        if (c.kept) {
            EXPECT_EQ(fs.content(kHostDir + "/" + c.entry + "/SKILL.md"), c.files.front().second) << c.entry;
            // Copies whose SKILL.md has front matter are reported as "Old"; plain "mine" has no
            // name in it, so the entry's own name is used instead.
            kept.push_back(Json{{"skill_name", c.files.front().second == "mine" ? c.entry : "Old"},
                                {"managed_entry", c.entry},
                                {"existing_entry", c.entry},
                                {"reason", "modified_stale_copy"}});
        }
    }
    EXPECT_EQ(report["linked_count"], 3);
    Json issues = report["projection_issues"];
    issues.erase(issues.begin());  // Delta's collision
    // An ordered comparison, so the report has to list edited, file-added, file-gone and
    // older-edited in that sequence.
    EXPECT_EQ(issues, kept);
    // Names are not merged: "Old" appears three times, once for each kept folder that carries it.
    EXPECT_EQ(report["conflicts"], (Json{"Delta", "Old", "Old", "Old", "older-edited"}));
    EXPECT_FALSE(fs.info(kHostDir + "/retired").exists());
    // Holds only if the run left no hidden aside entries, as removing them would otherwise change
    // the map.
    EXPECT_EQ(without_leftovers(host_state(fs)), host_state(fs));
}

TEST_F(ApplyTest, FaultSweepRollsBackOrCommits) {
    const auto pre = host_state(fs);
    const std::size_t start = fs.changes();
    // An undisturbed run gives both the number of changes to break one by one and the final state
    // to expect.
    apply_host_projection(io, host(), kRoot);
    const std::size_t steps = fs.changes() - start;
    const auto post = host_state(fs);
    // Keeps the sweep from passing with next to nothing to break.
    ASSERT_GT(steps, 10u);
    for (std::size_t n = 1; n <= steps; ++n) {
        test::MemoryFileSystem sweep;
        set_up(sweep);
        ProjectionIo sweep_io{sweep, env, clock};
        // Set after the seeding, so n counts the changes of the sync and not those that built the
        // tree.
        sweep.fail_change(n);
        bool failed = false;
        try {
            apply_host_projection(sweep_io, host(), kRoot);
        } catch (const Error&) {
            failed = true;
        }
        // Each failed change has to reach the caller as an Error; a step that swallowed its
        // failure would stop the test here.
        ASSERT_TRUE(failed) << "step " << n;
        const auto state = host_state(sweep);
        EXPECT_EQ(state.at(kHostDir + "/DELTA/SKILL.md"), "my own delta") << "step " << n;
        EXPECT_EQ(state.at(kHostDir + "/mine"), "-> /elsewhere") << "step " << n;
        // A rollback has to restore the old state exactly, with no leftovers. The new state may
        // still contain aside entries, for a failure that comes after the commit, while the old
        // copies are being cleared away.
        EXPECT_TRUE(state == pre || without_leftovers(state) == post) << "step " << n;
        // Runs on the same tree without a further fault. It has to reach the final state from
        // either outcome, and since nothing is filtered here, it must also clear any leftovers.
        apply_host_projection(sweep_io, host(), kRoot);
        EXPECT_EQ(host_state(sweep), post) << "step " << n;
    }
}

TEST_F(ApplyTest, FailedBackupRenameNamesTheStep) {
    // Gives gamma a managed copy with a fingerprint that cannot match, so that it is replaced, and
    // therefore backed up, instead of simply added. This tree only supplies the state to compare
    // with; each attempt below builds its own.
    fs.add_file(kHostDir + "/gamma/SKILL.md", "old gamma");
    fs.add_file(kHostDir + "/gamma/.vantorel-orvane-copied",
                serialize_copy_marker({"vantorel-orvane-client", kRoot, std::string("old")}));
    const auto pre = host_state(fs);
    // The changes of one replacement: the staging copy (folders, files, marker through its temporary
    // file), then the rename of the target to its backup. Fail the first backup rename.
    for (std::size_t n = 1;; ++n) {
        test::MemoryFileSystem sweep;
        set_up(sweep);
        sweep.add_file(kHostDir + "/gamma/SKILL.md", "old gamma");
        sweep.add_file(kHostDir + "/gamma/.vantorel-orvane-copied",
                       serialize_copy_marker({"vantorel-orvane-client", kRoot, std::string("old")}));
        ProjectionIo sweep_io{sweep, env, clock};
        sweep.fail_change(n);
        try {
            apply_host_projection(sweep_io, host(), kRoot);
            // Reached when n has gone past the last change of the run without the expected message
            // having turned up.
            FAIL() << "no step named the backup";
        } catch (const Error& error) {
            // The position of the rename is not fixed in the test: errors from other steps fall
            // through, and the next n is tried until the text names gamma's backup.
            if (error.chain() ==
                "backing up a managed Skill entry: moving " + kHostDir + "/gamma aside: Input/output error") {
                // Compared without filtering, so the staging copy must be gone and any entry
                // replaced earlier in the run must be back.
                EXPECT_EQ(host_state(sweep), pre);
                return;
            }
        }
        // Ends the search if the expected message never comes and the runs keep failing.
        ASSERT_LT(n, 200u);
    }
}

}  // namespace
}  // namespace tolv
