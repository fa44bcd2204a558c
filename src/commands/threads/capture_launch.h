// How automatic capture starts its background processes: the worker that `threads capture` launches
// and each job run of that worker are the program itself, started detached with the run's server and
// key in `TOLV_API_URL` and `TOLV_API_KEY` (set even when the key is empty) and never on the command line.
// A job run is told so by one more variable: it is the session's last word until it has run, so where
// another run holds the session's checkpoint it waits for it rather than skip what that run did not read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/child_process.h"

namespace tolv {

class Context;
class Env;
class FileSystem;
struct CaptureJob;

// Set to "1" for each job run of the worker, and for nothing else the capture starts.
inline constexpr std::string_view kCaptureJobRunVariable = "TOLV_SESSION_CAPTURE_JOB_RUN";

// Whether this run is a job run of the capture worker: the variable holds exactly "1".
bool is_capture_job_run(const Env& env);

// The job run's command line, `program` first: `--json t save` (or `sync --apply`) with the job's
// values each as one "--option=value" argument; "--session-file" only for a transcript that is a
// regular file, "--session-dir" for any transcript of a sync; "--truncate" always, "--checkpointed"
// for Codex.
std::vector<std::string> capture_job_argv(const CaptureJob& job, const std::string& program, const FileSystem& fs);

// The running program's own path. Throws "resolving tolv executable" over the cause.
std::string capture_program_path(Context& context);

// The option that names a job run's claimed job file, which the run removes once it did the job
// (`acknowledge_capture_job_run`): the worker's sign that what it started was a run of the capture.
inline constexpr std::string_view kCaptureJobOption = "--capture-job";

// The job file a job run was handed, removed at the end of its successful run; nothing without one.
// Only a job file of the queue of the run's own session (`source`, `session_id`, `space_id`, and the
// destination of the run's client) is removed. Throws as `acknowledge_capture_job` does, or "{path} is
// not a capture queue item of this session" for a run that names no session.
void acknowledge_capture_job_run(Context& context, const std::optional<std::string>& job_file, std::string_view source,
                                 const std::optional<std::string>& session_id,
                                 const std::optional<std::string>& space_id);

enum class CaptureChild { Worker, JobRun };

// Starts `program` with `argv` detached, the run's client's base URL and key in its environment, and
// for a job run `kCaptureJobRunVariable`. Throws the `SpawnError` of the start.
ChildId start_capture_child(Context& context, const std::string& program, std::span<const std::string> argv,
                            CaptureChild kind);

}  // namespace tolv
