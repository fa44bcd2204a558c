// How automatic capture starts its background processes: the worker that `threads capture` launches
// and each job run of that worker are the program itself, started detached with the run's server and
// key in `TOLV_API_URL` and `TOLV_API_KEY` (set even when the key is empty) and never on the command line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/process/child_process.h"

namespace tolv {

class Context;
class FileSystem;
struct CaptureJob;

// The job run's command line, `program` first: `--json t save` (or `sync --apply`) with the job's
// values each as one "--option=value" argument; "--session-file" only for a transcript that is a
// regular file, "--session-dir" for any transcript of a sync; "--truncate" always, "--checkpointed"
// for Codex.
std::vector<std::string> capture_job_argv(const CaptureJob& job, const std::string& program, const FileSystem& fs);

// The running program's own path. Throws "resolving tolv executable" over the cause.
std::string capture_program_path(Context& context);

// Starts `program` with `argv` detached, the run's client's base URL and key in its environment.
// Throws the `SpawnError` of the start.
ChildId start_capture_child(Context& context, const std::string& program, std::span<const std::string> argv);

}  // namespace tolv
