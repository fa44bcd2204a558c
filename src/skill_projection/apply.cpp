/*
 * Brings one host's skills folder in line with a projection and returns a JSON report. Each
 * missing or outdated skill is first copied under a staging name in that folder; an old entry is
 * renamed to a backup, and the staged copy then takes the target name. Managed entries that no
 * plan claims are renamed aside afterwards. A journal records these renames so that a failure can
 * be rolled back. Only when all are done does the commit withdraw the backups; errors from there
 * on are collected and thrown without a rollback.
 */
#include "skill_projection/apply.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/context_messages.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "core/space/space_names.h"
#include "skill_projection/control.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/install.h"
#include "skill_projection/operations.h"
#include "skill_projection/withdraw.h"

namespace tolv {
namespace {

// Limit for each file read during a copy: 64 << 20 is 67,108,864 bytes. The copy holds one whole
// file in memory at a time, so this is a limit per file and not for the tree.
constexpr std::size_t kCopyFileCap = std::size_t{64} << 20;
constexpr std::size_t kMarkerCap = std::size_t{1} << 20;

// A bare name has no parent part, so "skills" gives ".", which can still be joined and resolved as
// a folder.
std::string parent_dir(const std::string& path) {
    const std::string parent = path_parent(path);
    return parent.empty() ? "." : parent;
}

// The second test catches a symlink whose target is gone: following it finds nothing, yet the link
// still occupies the name, and a rename that must not replace would fail on it.
bool is_present(const FileSystem& fs, const std::string& path) {
    return fs.info_following(path).exists() || fs.info(path).type == FileType::Symlink;
}

// Meant for handlers that go on to report or rethrow another failure, so it swallows every
// exception, running out of memory included.
void remove_quietly(FileSystem& fs, const std::string& path) {
    try {
        remove_host_entry(fs, path);
    } catch (...) {
        // Cleaning up never changes the error being reported.
    }
}

// The claim of a live entry: its canonical parent and its lower-cased name.
std::pair<std::vector<std::string>, std::string> entry_claim_key(const FileSystem& fs, const std::string& path) {
    // Only the parent is resolved, not the entry, since a symlinked entry would otherwise be
    // identified by its target. Lower-casing makes "/h/Foo" and "/h/foo" one claim, so on a
    // case-insensitive file system an entry just written is not taken for a stale one under its
    // old spelling.
    const std::string parent = parent_dir(path);
    return {lexical_components(fs.real_path(parent).value_or(parent)), unicode_to_lower(path_file_name(path))};
}

// Two forms count as current: a symlink that resolves to the source, or a copy whose marker names
// a known owner, this projection root and the expected fingerprint. Anything unreadable or unknown
// answers false, which makes the caller build the entry anew.
bool is_up_to_date(const FileSystem& fs, const std::string& target, const std::string& source,
                   const std::string& projection_root, const std::optional<std::string>& fingerprint) {
    if (fs.info(target).type == FileType::Symlink) {
        std::string link;
        try {
            link = fs.read_link(target);
        } catch (const Error&) {
            return false;
        }
        // A relative link counts from the folder that holds it, not from the working directory:
        // "../p/a" read from /h/skills/a becomes /h/skills/../p/a before it is resolved.
        if (!link.starts_with('/')) {
            link = path_join(parent_dir(target), link);
        }
        return same_path(fs.real_path(link).value_or(link), fs.real_path(source).value_or(source));
    }
    // A copy without its SKILL.md is no skill to any host (a removal cut short by an earlier version
    // left such remains), whatever its marker says.
    if (!fingerprint || fs.info(path_join(target, "SKILL.md")).type != FileType::Regular) {
        return false;
    }
    std::string text;
    try {
        text = fs.read_all(path_join(target, kCopyMarkerName), kMarkerCap);
    } catch (const Error&) {
        return false;
    }
    const auto marker = parse_managed_copy_marker(text);
    // The fingerprint is known to be set by this point, so a marker written without one does not
    // match.
    return marker && (marker->owner == "vantorel-orvane-client" || marker->owner == "vantorel-orvane-cli") &&
           same_path(marker->projection_root, projection_root) && marker->source_fingerprint == fingerprint;
}

// A copy made under a hidden staging name and renamed into place, so a copy cut short is never taken
// for the user's own folder. The staging folder goes on any failure, running out of memory too.
void stage_copy(ProjectionIo& io, const std::string& source, const std::string& staging,
                const std::string& projection_root, const std::string& target) {
    try {
        // The marker gets the target's file name, not the staging name, because the folder is
        // renamed to the target afterwards.
        write_managed_copy(io, source, staging, projection_root, std::string(path_file_name(target)));
    } catch (...) {
        remove_quietly(io.fs, staging);
        throw;
    }
}

// No plan covers a stale copy, so the skill name comes from its own SKILL.md, or from the folder
// name when that gives none.
SkillHostProjectionIssue stale_copy_issue(const FileSystem& fs, const std::string& copy) {
    const std::string name(path_file_name(copy));
    return {read_skill_md_name(fs, copy).value_or(name), name, name, "modified_stale_copy"};
}

}  // namespace

// Walks the tree with an explicit stack, so deep nesting costs heap and not call depth. Only
// folders and regular files are copied; symlinks and other types are passed over, and files are
// written with mode 0644 whatever the source has. An error leaves the part copied so far in place
// for the caller to remove.
void copy_skill_tree(FileSystem& fs, const std::string& source, const std::string& destination) {
    std::vector<std::pair<std::string, std::string>> pending{{source, destination}};
    while (!pending.empty()) {
        // Named apart, not bound as a pair: the lambdas below capture them.
        const std::string from = std::move(pending.back().first);
        const std::string to = std::move(pending.back().second);
        // Both strings are owned by now: pop_back destroys the pair, and emplace_back below may
        // reallocate the vector.
        pending.pop_back();
        with_context([&] { return "creating " + to; }, [&] { fs.make_dirs(to, 0755); });
        const std::vector<DirEntry> entries =
            with_context([&] { return context::reading_file(from); }, [&] { return fs.list(from); });
        for (const DirEntry& entry : entries) {
            const std::string child = path_join(from, entry.name);
            const std::string target = path_join(to, entry.name);
            if (entry.type == FileType::Directory) {
                pending.emplace_back(child, target);
            } else if (entry.type == FileType::Regular) {
                const std::string content = with_context([&] { return context::reading_file(child); },
                                                         [&] { return fs.read_all(child, kCopyFileCap); });
                with_context([&] { return context::writing_file(target); },
                             [&] { fs.write_file(target, content, 0644, false); });
            }
        }
    }
}

// Copies the tree first and writes the marker last, so a fresh destination whose copy was cut
// short carries no marker of its own.
void write_managed_copy(ProjectionIo& io, const std::string& source, const std::string& destination,
                        const std::string& projection_root, const std::string& entry) {
    // A symlink at the destination has to go first, or the files would be written through it into
    // the folder it points to.
    if (io.fs.info(destination).type == FileType::Symlink) {
        with_context([&] { return "removing " + destination; }, [&] { io.fs.remove(destination); });
    }
    copy_skill_tree(io.fs, source, destination);
    // Looked up by the source folder's name. Without a manifest, without an entry in it, or with a
    // name that is not valid UTF-8, it stays unset, and is_up_to_date will then not accept the
    // copy on a later run.
    std::optional<std::string> fingerprint;
    const std::string_view name = path_file_name(source);
    if (is_valid_utf8(name)) {
        if (const auto manifest = read_projection_manifest(io.fs, projection_root)) {
            if (const auto it = manifest->skill_fingerprints.find(std::string(name));
                it != manifest->skill_fingerprints.end()) {
                fingerprint = it->second;
            }
        }
    }
    const std::string marker = serialize_copy_marker({"vantorel-orvane-client", projection_root, fingerprint, entry});
    const std::string temp = path_join(destination, ".vantorel-orvane-copied-" + hidden_name_stamp(io.clock) + ".tmp");
    write_replacing_file(io.fs, temp, marker, 0644, true, path_join(destination, kCopyMarkerName));
}

// Undoes the stale renames first, since they came last, then the replacements, then the new
// entries, each list from its end. An Error does not stop the rest: the messages are gathered and
// thrown together once everything has been tried.
void rollback_host_changes(ProjectionIo& io, const HostChangeJournal& journal, const std::string& projection_root) {
    std::vector<std::string> failures;
    for (auto it = journal.stale_entries.rbegin(); it != journal.stale_entries.rend(); ++it) {
        try {
            // If something has since taken the old name, the rename fails and is reported instead
            // of overwriting it.
            io.fs.rename(it->second, it->first, RenameMode::NoReplace);
        } catch (const Error& error) {
            failures.push_back("restoring " + it->first + ": " + error.chain());
        }
    }
    for (auto it = journal.replaced_entries.rbegin(); it != journal.replaced_entries.rend(); ++it) {
        const auto& [target, backup] = *it;
        // The replacement must leave before the backup can return, because the rename below
        // refuses an occupied name. If it cannot be removed, the backup stays under its backup
        // name.
        if (is_present(io.fs, target)) {
            try {
                discard_host_entry(io, target);
            } catch (const Error& error) {
                failures.push_back("removing replacement " + target + ": " + error.chain());
                continue;
            }
        }
        try {
            io.fs.rename(backup, target, RenameMode::NoReplace);
        } catch (const Error& error) {
            failures.push_back("restoring replacement " + target + ": " + error.chain());
        }
    }
    for (auto it = journal.new_entries.rbegin(); it != journal.new_entries.rend(); ++it) {
        // An entry that is no longer managed by this projection is not this run's to delete, so it
        // stays.
        if (!is_managed_entry(io.fs, *it, projection_root)) {
            continue;
        }
        try {
            discard_host_entry(io, *it);
        } catch (const Error& error) {
            failures.push_back("removing new entry " + *it + ": " + error.chain());
        }
    }
    if (!failures.empty()) {
        std::string text = "rolling back Skill host changes failed: ";
        for (std::size_t i = 0; i < failures.size(); ++i) {
            text += (i == 0 ? "" : "; ") + failures[i];
        }
        throw Error(text);
    }
}

Json apply_host_projection(ProjectionIo& io, const KnownSkillHost& host, const std::string& projection_root) {
    const std::string& folder = host.skills_dir;
    with_context([&] { return "creating " + folder; }, [&] { io.fs.make_dirs(folder, 0755); });
    // Counted before the leftovers are cleared, so that withdrawals made by that clearing also
    // show up in the difference taken at the end.
    const WithdrawalCounts withdrawn_before = withdrawal_counts(io);
    remove_dead_aside_entries(io, folder, host.id);
    // Listed after the clearing and before the first change, so the stale pass weighs only entries
    // that were there before this run, not its own staging copies.
    const std::vector<std::string> managed_before = list_managed_entries(io.fs, folder);
    const HostEntryPlanning plan = plan_host_folder(io.fs, folder, projection_root);
    std::vector<SkillHostProjectionIssue> issues = plan.issues;
    // Without a manifest no fingerprint is known, so existing copies are replaced on each run;
    // only symlinks can still pass as current.
    const auto manifest = read_projection_manifest(io.fs, projection_root);
    HostChangeJournal journal;
    std::vector<std::pair<std::vector<std::string>, std::string>> claimed;
    std::size_t linked_count = 0;

    // Undoes the run so far and ends it: with the rollback's own error when undoing fails.
    const auto fail = [&](const Error& error) {
        // Rolls back before throwing, so the caller sees the folder restored. It does not return,
        // and the code after each call relies on that.
        rollback_host_changes(io, journal, projection_root);
        throw error;
    };

    // The edited copies set aside as backups, an interrupt's to leave for the next run until the commit.
    std::vector<HeldAsideEntry> held_edits;
    // The entry being written until the journal holds it, for the undo of a failure that is no file
    // error (out of memory): its staging copy, and its backup once the target was moved aside.
    struct {
        // A non-empty backup means the target was moved aside and must be restored; otherwise
        // is_new tells the undo that whatever stands at the target was put there by this run.
        std::string target;
        std::string staging;
        std::string backup;
        bool is_new = false;
    } in_flight;
    try {
        for (const HostEntryPlan& entry : plan.plans) {
            const std::string source = path_join(projection_root, entry.managed_entry);
            const std::string target = path_join(folder, entry.host_entry);
            if (!is_present(io.fs, target)) {
                try {
                    const std::string staging =
                        path_join(folder, aside_name(target, kStagingInfix, aside_stamp(io.clock)));
                    // Set before the copy starts, so a failure halfway through still leaves the
                    // undo a staging name to remove.
                    in_flight = {target, staging, "", true};
                    stage_copy(io, source, staging, projection_root, target);
                    try {
                        // An entry that appeared at the target since the presence test makes this
                        // fail instead of being overwritten.
                        io.fs.rename(staging, target, RenameMode::NoReplace);
                    } catch (const Error&) {
                        remove_quietly(io.fs, staging);
                        throw;
                    }
                } catch (Error& error) {
                    fail(error.context("projecting Skill " + entry.skill_name + " into " + target));
                }
                // Journal first, then clear in_flight: if push_back throws, in_flight still names
                // the target for the undo.
                journal.new_entries.push_back(target);
                in_flight = {};
                claimed.push_back(entry_claim_key(io.fs, target));
                ++linked_count;
                continue;
            }
            // Something else holds the name, perhaps the user's own folder. It is left alone and
            // reported, neither claimed nor counted, and the run goes on with the next plan.
            if (!is_managed_entry(io.fs, target, projection_root)) {
                issues.push_back({entry.skill_name, entry.managed_entry, entry.host_entry, "path_collision"});
                continue;
            }
            std::optional<std::string> fingerprint;
            if (manifest) {
                if (const auto it = manifest->skill_fingerprints.find(entry.managed_entry);
                    it != manifest->skill_fingerprints.end()) {
                    fingerprint = it->second;
                }
            }
            // An unchanged entry is claimed as well, or the stale pass below would move it aside.
            if (is_up_to_date(io.fs, target, source, projection_root, fingerprint)) {
                claimed.push_back(entry_claim_key(io.fs, target));
                ++linked_count;
                continue;
            }
            // The new copy is complete before the old entry is touched, so a failed copy leaves
            // the working entry in place.
            const std::string staging = path_join(folder, aside_name(target, kStagingInfix, aside_stamp(io.clock)));
            in_flight = {target, staging, "", false};
            try {
                with_context([] { return std::string("staging a managed Skill replacement"); },
                             [&] { stage_copy(io, source, staging, projection_root, target); });
            } catch (Error& error) {
                fail(error);
            }
            std::string backup;
            try {
                // A copy the user edited waits under its backup name until the commit keeps it.
                const bool edited = copy_was_edited(io.fs, target);
                SetAsideEntry aside = with_context([&] { return moving_aside(target); }, [&] {
                    return set_aside(io, target, folder, edited,
                                     [&](const std::string& s) { return aside_name(target, kBackupInfix, s); });
                });
                backup = std::move(aside.path);
                // From here until the staged copy lands, nothing stands at the target; recording
                // the backup at once lets the undo put it back after any failure.
                in_flight.backup = backup;
                // The vector outlives the loop, so the hold lasts beyond this iteration and
                // through the commit.
                held_edits.push_back(std::move(aside.held));
            } catch (Error& error) {
                remove_quietly(io.fs, staging);
                fail(error.context("backing up a managed Skill entry"));
            }
            try {
                with_context([&] { return context::moving_into_place(staging); },
                             [&] { io.fs.rename(staging, target, RenameMode::NoReplace); });
            } catch (Error& install_error) {
                // This entry is not in the journal yet, so the rollback inside `fail` would not
                // restore it; it is put back here. If that fails too, the error carries both
                // causes and the old entry stays under its backup name.
                try {
                    with_context([&] { return context::moving_into_place(backup); },
                                 [&] { io.fs.rename(backup, target, RenameMode::NoReplace); });
                } catch (const Error& restore_error) {
                    remove_quietly(io.fs, staging);
                    fail(Error("installing a managed Skill replacement failed: " + install_error.chain() +
                               "; restoring the previous entry also failed: " + restore_error.chain()));
                }
                remove_quietly(io.fs, staging);
                fail(install_error.context("installing a managed Skill replacement"));
            }
            journal.replaced_entries.emplace_back(target, backup);
            in_flight = {};
            claimed.push_back(entry_claim_key(io.fs, target));
            ++linked_count;
        }

        // Runs once all plans are done, so `claimed` is complete. With a, b and c managed before
        // and a and c claimed, only b is left to handle. Keys are compared, not paths, so another
        // spelling of the same entry still counts as claimed.
        for (const std::string& entry : managed_before) {
            if (std::find(claimed.begin(), claimed.end(), entry_claim_key(io.fs, entry)) != claimed.end()) {
                continue;
            }
            // An edited copy of a skill no longer active stays where the user works on it, reported each
            // run; it is kept aside only once something would remove or replace it.
            if (copy_was_edited(io.fs, entry)) {
                issues.push_back(stale_copy_issue(io.fs, entry));
                continue;
            }
            try {
                // Renamed and not deleted, so the rollback can still bring it back; removal waits
                // for the commit.
                const std::string aside = with_context([&] { return moving_aside(entry); }, [&] {
                    return rename_aside(io, entry, parent_dir(entry),
                                        [&](const std::string& s) { return aside_name(entry, kRemovedInfix, s); });
                });
                journal.stale_entries.emplace_back(entry, aside);
            } catch (Error& error) {
                fail(error.context("staging a stale managed Skill entry"));
            }
        }
    } catch (const Error&) {
        // An Error raised through `fail` has already been rolled back; undoing again would try to
        // restore backups that are no longer there.
        throw;
    } catch (...) {
        // Out of memory, or a library's own failure: undone as an error is, the entry under way with
        // the rest, and that failure reported.
        try {
            remove_quietly(io.fs, in_flight.staging);
            // Handing the unfinished entry to the journal lets the rollback restore it like any
            // other. It copes with both states, since it tests whether a replacement already
            // stands at the target.
            if (!in_flight.backup.empty()) {
                journal.replaced_entries.emplace_back(in_flight.target, in_flight.backup);
            } else if (in_flight.is_new && is_present(io.fs, in_flight.target)) {
                journal.new_entries.push_back(in_flight.target);
            }
            rollback_host_changes(io, journal, projection_root);
        } catch (...) {
            // The first failure is the one to report.
        }
        // Rethrows the failure caught by the outer handler, not one swallowed while undoing.
        throw;
    }

    // From here on nothing is rolled back: the new copies stay even if a backup cannot be
    // withdrawn.
    std::vector<std::string> commits;
    for (const auto& [target, backup] : journal.replaced_entries) {
        commits.push_back(backup);
    }
    for (const auto& [entry, aside] : journal.stale_entries) {
        commits.push_back(aside);
    }
    // A replaced copy the user edited is kept here, not deleted (and a stale one edited since the test
    // above). The new copies are in place: one backup that cannot go stops none of the others.
    std::vector<std::string> failures;
    for (const auto& path : commits) {
        try {
            withdraw_managed_copy(io, path, host.id);
        } catch (const Error& error) {
            failures.push_back("removing committed Skill host backup " + path + ": " + error.chain());
        }
    }
    // The caller gets an error and no report, although the folder already holds the new entries.
    if (!failures.empty()) {
        std::string text;
        for (std::size_t i = 0; i < failures.size(); ++i) {
            text += (i == 0 ? "" : "; ") + failures[i];
        }
        throw Error(text);
    }
    const auto withdrawn = withdrawal_issues(io, withdrawn_before);
    issues.insert(issues.end(), withdrawn.begin(), withdrawn.end());

    // An edited copy not kept blocks no skill: it is told once, as its issue.
    Json conflicts = Json::array();
    // `conflicts` lists only skill names and leaves out the copies not kept, while
    // projection_issues below carries every issue in full.
    for (const auto& issue : issues) {
        if (!tells_copy_not_kept(issue)) {
            conflicts.push_back(issue.skill_name);
        }
    }
    Json report = Json::object();
    report["host"] = std::string(host.id);
    report["name"] = std::string(host.display_name);
    report["installed"] = true;
    report["action"] = "registered";
    // Counts entries that were new, replaced or already current. With three plans, one current,
    // one new and one colliding, it is 2, and the third appears as a "path_collision" issue.
    report["linked_count"] = linked_count;
    report["conflicts"] = std::move(conflicts);
    report["projection_issues"] = issues_json(issues);
    report["link_path"] = path_to_json_string(folder);
    report["target"] = path_to_json_string(projection_root);
    report["mode"] = "client_projection";
    return report;
}

}  // namespace tolv
