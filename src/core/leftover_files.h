// What a run that ended early leaves behind, and how a later run clears it. Our writers name their
// temporary files (and the projection its aside entries) with the id of the process that made them;
// a kill between writing such a file and moving it into place leaves it for good. The next run that
// writes in that folder removes the ones whose process no longer runs; a running process's are left
// alone, whatever their age.
//
// Whether a process runs is asked through a `ProcessProbe`, which tests stand in for. The sweep of a
// folder, which goes through the `FileSystem`, is `remove_ended_runs_entries` (file_system.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

using ProcessProbe = std::function<bool(std::int64_t pid)>;

// Whether a process of this id runs on this machine now (one of another user's counts).
bool process_is_running(std::int64_t pid);

// The process id written as `digits` (decimal digits only, at least one); none for any other text. A
// number too large for any process reads as the largest value, which names no running process.
std::optional<std::int64_t> decimal_pid(std::string_view digits);

// Reads a folder entry's name as one of a writer's own leftovers: the process id it names, or none
// for a name that is not exactly the writer's pattern.
using LeftoverPid = std::function<std::optional<std::int64_t>(std::string_view name)>;

}  // namespace tolv
