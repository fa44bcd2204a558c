// Taking managed copies out of agent hosts' skills folders without losing the user's work. Every step
// that removes or replaces a managed copy (a replacement's backup, a stale copy the user left alone, a
// disconnect, the sweep of another root's copies, what a killed run left) ends here: a copy the user
// edited is moved to a kept place under the skills home and reported; any other is renamed to an
// aside name and then deleted, so that a removal cut short leaves only an entry the next run sweeps.
// A stale copy the user edited is removed by nothing, so it stays in its folder (apply.h) until one
// of those steps takes it; nor is an edited copy that could not be kept, which each run reports.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/signal_give_back.h"
#include "skill_projection/names.h"
#include "skill_projection/paths.h"

namespace tolv {

// Where edited copies are kept: "skill-projections/kept-edits" in the skills home; one folder per host
// in it, and in that one folder per kept copy, "{entry}-{UTC time}" ("alpha-20250102T030405Z"), a
// "-{n}" added when that name is taken. A copy on another file system is copied there as it is: each
// file's permission bits and each link kept; one a keep cut short had copied there already, its
// original left behind, is found there (the same files, the copy marker aside) and not copied again.
// Throws `Error` "could not resolve the local home directory".
std::string kept_edits_dir(const Env& env);

// Whether a managed copy (or an aside entry holding one) is the user's work: its files, copy marker
// left out, are no longer those its marker's `source_fingerprint` was taken of. A copy whose marker
// recorded no fingerprint cannot tell and is not; nor is one without its SKILL.md, which no host loads
// (what a removal cut short by an earlier version left). One that cannot be read whole, or holds what
// the projection never writes (a link, a file beyond a skill's limits), is.
bool copy_was_edited(const FileSystem& fs, const std::string& copy);

// Where an edited copy under its own name stays when it cannot be kept: in place, in a folder that
// stays connected, whose every run meets it; or set aside under an ended run's name, when the folder is
// left to another projection root, whose runs meet only the aside entries.
enum class UnkeptCopyStays { InPlace, SetAside };

// Takes the entry at `path` out of its folder for good: an edited copy goes to the kept place of
// `host_id` (its copy marker dropped, so that nothing takes it for a managed copy again) and is added
// to `io.kept_copies`; anything else is renamed aside, unless its name is an aside name already, and
// deleted. An edited copy that cannot be kept (the kept place cannot be written, the path is too long,
// or across file systems it holds what no copy takes: a FIFO, a socket, a file over 64 MiB) stays in
// its folder, whole, and is added to `io.unkept_copies` where it then is (its error naming it there
// too): under an aside name it takes the ended run's one (`ended_run_aside_name`), so that the next
// run tries it at once; under its own name as `stays` says. Throws `Error` when a removal fails.
void withdraw_managed_copy(ProjectionIo& io, const std::string& path, std::string_view host_id,
                           UnkeptCopyStays stays = UnkeptCopyStays::InPlace);
// Renames the entry aside (unless it has an aside name) and deletes it, without the edit test: for
// copies this run wrote itself, and for the original of an edited copy just kept (`holds_edit`: an
// interrupt before it is gone leaves it to the next run at once, as `set_aside` says). Throws `Error`.
void discard_host_entry(ProjectionIo& io, const std::string& path, bool holds_edit = false);

// An entry renamed aside by this run, and while `held` lives, what an interrupt does with it.
struct SetAsideEntry {
    std::string path;
    HeldAsideEntry held;
};
// `rename_aside` (install.h) of an entry that `holds_edit`, the user's edited copy: until `held` goes,
// a run interrupted by a signal leaves the aside entry under the name an ended run gives it
// (signal_give_back.h), so that the next run keeps the copy at once rather than once the entry is past
// the age limit. Throws `FileError`.
SetAsideEntry set_aside(ProjectionIo& io, const std::string& path, const std::string& dir, bool holds_edit,
                        const std::function<std::string(const std::string&)>& name_for);

// Withdraws what runs left in a skills folder: at once every aside entry an ended run left
// (`kEndedRunPid`), and every other of a run that is over (`runs_under_way`) once it is past the age
// limit; those of a process still running stay. The caller holds the control lock; a removal that
// fails is left for a later run, and an entry this run already failed to keep is not tried again. An
// aside entry left holding an edited copy is never removed: it is added to `io.unkept_copies` until a
// run keeps it, or, while it waits for the age limit, to `io.waiting_copies` with the time it will be
// tried (local time, by `io.clock`).
void remove_dead_aside_entries(ProjectionIo& io, const std::string& skills_dir, std::string_view host_id);

// Whether the run left an edited copy in `skills_dir` that it did not keep, or waits to keep: the
// folder then stays connected.
bool holds_copies_not_kept(const ProjectionIo& io, const std::string& skills_dir);

// Where the kept, unkept and waiting lists of a run stood, so that a step reports only what it added.
struct WithdrawalCounts {
    std::size_t kept = 0;
    std::size_t unkept = 0;
    std::size_t waiting = 0;
};
WithdrawalCounts withdrawal_counts(const ProjectionIo& io);

// The copies kept, then those not kept, then those waiting, since `from` and before `to`, as the issue
// reports show them: reason "modified_copy_kept" and the kept path; "modified_copy_not_kept", where the
// copy is ("copy_path") and why ("message"); "modified_copy_waiting", where it is and when it will be
// kept ("message").
std::vector<SkillHostProjectionIssue> withdrawal_issues(const ProjectionIo& io, const WithdrawalCounts& from,
                                                       const WithdrawalCounts& to);
// The same, up to now.
std::vector<SkillHostProjectionIssue> withdrawal_issues(const ProjectionIo& io, const WithdrawalCounts& from);
// Whether an issue tells of an edited copy not kept or waiting: the skill itself is not blocked, so it
// is no conflict of the report.
bool tells_copy_not_kept(const SkillHostProjectionIssue& issue);

}  // namespace tolv
