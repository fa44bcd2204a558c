// What a run that ended early leaves behind, and how a later run clears it. Our writers name their
// temporary files (and the projection its aside entries) with the id of the process that made them;
// a kill between writing such a file and moving it into place leaves it for good. The next run that
// writes in that folder removes the ones whose process no longer runs and that nobody has modified
// for `kLeftoverAgeLimit` (or that are dated further than that ahead of its clock); a running
// process's are left alone, whatever their age.
//
// The age is what keeps another machine's or another container's write alive: a process id means
// something only in the pid namespace it was given in, so in a folder shared with one (a home on a
// network file system, a container given the same home) a live write's process looks ended, or even
// like this run itself. Such a write takes moments; a leftover lies for good. An entry's age is that
// of its own modification time, as the folder's file system keeps it: an entry renamed aside keeps
// the time its folder had, which is why the projection also sweeps its entries only under its lock.
//
// Whether a process runs is asked through a `ProcessProbe`, which tests stand in for. The sweep of a
// folder, which goes through the `FileSystem` and takes the time from the caller's clock, is
// `remove_ended_runs_entries` (file_system.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

using ProcessProbe = std::function<bool(std::int64_t pid)>;

// How long an entry whose process has ended stays untouched before a sweep takes it for a leftover.
inline constexpr std::chrono::minutes kLeftoverAgeLimit{15};

// Whether a file time that tolv judges by age (a lease, a worker lock, a leftover, a set-aside copy),
// `modified_ns` nanoseconds since the epoch, lies more than `bound` ahead of `now`. A live holder on
// this machine rewrites its file with this machine's time, and another machine's clock on a shared
// folder is off by less than the bound; a time further ahead is no live holder's (a run killed before
// its clock was set back, a clock that once read a far year), and counts as past the bound: else it
// would hold until the clock catches up with it, for years if need be.
bool is_dated_beyond_bound_ahead(std::int64_t modified_ns, std::chrono::system_clock::time_point now,
                                 std::chrono::nanoseconds bound);

// Whether an entry last modified at `modified_ns` (nanoseconds since the epoch) has lain untouched for
// `kLeftoverAgeLimit` at `now`, or is dated more than that ahead of it (`is_dated_beyond_bound_ahead`).
// A time up to the limit after `now` (the clocks of two machines disagree) counts as young.
bool is_past_leftover_age(std::int64_t modified_ns, std::chrono::system_clock::time_point now);

// A file time of `seconds` and `nanoseconds` as nanoseconds since the epoch. One beyond what 64 bits
// of nanoseconds hold (past the year 2262, or before 1677) stays at the end of the range, so that it
// is as far ahead, or behind, as a time can be.
std::int64_t file_time_ns(std::int64_t seconds, std::int64_t nanoseconds);

// Whether a process of this id runs on this machine now (one of another user's counts).
bool process_is_running(std::int64_t pid);

// The process id written as `digits` (decimal digits only, at least one); none for any other text. A
// number too large for any process reads as the largest value, which names no running process.
std::optional<std::int64_t> decimal_pid(std::string_view digits);

// Reads a folder entry's name as one of a writer's own leftovers: the process id it names, or none
// for a name that is not exactly the writer's pattern.
using LeftoverPid = std::function<std::optional<std::int64_t>(std::string_view name)>;

}  // namespace tolv
