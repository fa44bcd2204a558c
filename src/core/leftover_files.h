// What a run that ended early leaves behind, and how a later run clears it. Our writers name their
// temporary files (and the projection its aside entries) with the id of the process that made them;
// a kill between writing such a file and moving it into place leaves it for good. The next run that
// writes in that folder removes the ones whose process no longer runs; a running process's are left
// alone, whatever their age.
//
// Whether a process runs is asked through a `ProcessProbe`, which tests stand in for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

class FileSystem;

using ProcessProbe = std::function<bool(std::int64_t pid)>;

// Whether a process of this id runs on this machine now (one of another user's counts).
bool process_is_running(std::int64_t pid);

// The process id written as `digits` (decimal digits only, at least one); none for any other text. A
// number too large for any process reads as the largest value, which names no running process.
std::optional<std::int64_t> decimal_pid(std::string_view digits);

// Reads a folder entry's name as one of a writer's own leftovers: the process id it names, or none
// for a name that is not exactly the writer's pattern.
using LeftoverPid = std::function<std::optional<std::int64_t>(std::string_view name)>;

// Removes, by `remove`, each entry of `folder` that `pid_of` reads as left by a run that is over: one
// whose process `running` denies. This process runs, so its own entries stay unless the caller's
// probe knows better (a caller that holds a lock no other work of this process can be under). An
// entry whose removal fails stays for a later run, and a folder that cannot be listed is left as it
// is: nothing reads a leftover.
void remove_ended_runs_entries(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                               const ProcessProbe& running, const std::function<void(const std::string& path)>& remove);

// The same for temporary files: only a regular file is removed. A link or a folder of such a name was
// never made by a writer of ours, so it is neither followed nor removed.
void remove_ended_runs_temp_files(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                                  const ProcessProbe& running);

}  // namespace tolv
