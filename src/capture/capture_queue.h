// Automatic capture's queues: an agent's hook only drops a small job file into the queue of its
// session and returns; one detached worker per queue, the holder of the queue's `worker.lock`, runs
// the newest job and drops with it the older ones it found beside it.
//
// A queue is the folder `<root>/<key>`, the key a digest of the application, the session, the
// destination and the Space. The root is `TOLV_SESSION_CAPTURE_QUEUE_DIR` when set and not empty,
// else `<config dir>/session-sync/v1/jobs`. Job files are "pending-{20-digit nanos}-{pid}.json",
// written whole through a temporary sibling, so a reader never sees half a job. Name order is enqueue
// order only while the writers' clocks run forward: a job whose writer's clock stepped back is named
// before older ones, so what a finished run takes along is what it read, never what its name says.
// Processes meet only in these files: the lease file, created exclusively, decides who drains; its
// first word is the holder's token "{pid}-{nanos}", and one not rewritten for more than 900 s (or
// dated more than that ahead of the clock) is stale and taken over by the next taker.
//
// Every operation prints nothing and throws `Error` with a context naming the action and the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/leftover_files.h"

namespace tolv {

class Clock;
class Env;

// A job is a few hundred bytes; a reader reads no more of a job file than this, which only keeps a
// stray large file out of memory.
inline constexpr std::size_t kCaptureJobFileCap = std::size_t{1} << 20;

struct CaptureJob {
    std::uint32_t version = 1;
    std::string source_app;
    std::string session_id;
    std::string project;
    std::optional<std::string> transcript_path;
    bool use_sync = false;
    bool all_projects = false;
    std::optional<std::string> space_id;
    std::optional<std::string> agent_id;
    std::optional<std::string> host_agent_id;
    bool operator==(const CaptureJob&) const = default;
};

// One compact JSON object, the ten keys in field order, a missing value as null, no line end.
std::string serialize_capture_job(const CaptureJob& job);
// Keys in any order, unknown ones skipped, missing optional ones null. Throws `Error` on a missing
// required key, a key given twice, a value of another type (a negative or fractional version too) or
// anything but white space after the object.
CaptureJob parse_capture_job(std::string_view bytes);

// SHA-256 (lower-case hex) over the source, the session id, the destination id and the Space part,
// separated by zero bytes; the Space part is "default" without a Space, and "default\0exact" for the
// Space whose ID is literally "default".
std::string capture_queue_key(const CaptureJob& job, std::string_view destination_id);

struct CaptureQueue {
    std::string key;
    std::filesystem::path dir;
    std::filesystem::path lease_path;
};

// The folder of every queue: `TOLV_SESSION_CAPTURE_QUEUE_DIR` when set and not empty, else
// `<config dir>/session-sync/v1/jobs`; none without a configuration folder. Touches no file.
std::optional<std::filesystem::path> capture_queue_root(const Env& env);

// Checks the key (exactly 64 ASCII hex digits, either case, kept as given) and computes the paths;
// touches no file. Throws "invalid session capture queue key" or "cannot resolve home directory for
// session capture queue".
CaptureQueue open_capture_queue(std::string_view key, const Env& env);
// Whether `name` is the name of a queue's folder: 64 ASCII hex digits.
bool is_capture_queue_key(std::string_view name);
// Whether `name` is the name of a pending job file: "pending-" ... ".json", UTF-8.
bool is_capture_job_name(std::string_view name);

// Refuses a queue whose root, or whose own folder, is owned by another user or may be written by
// group or others: another user could plant jobs there that the worker would run as this user.
// Throws "capture queue folder {path} is owned by another user ({user})" / "... is writable by group
// or others", or the operating system's error.
void check_capture_queue_owner(const CaptureQueue& queue);

struct EnqueuedCaptureJob {
    CaptureQueue queue;
    // Set only when this call took the queue's worker lease: the caller must start the worker.
    std::optional<std::string> lease_token;
};

// Creates the queue folder (0700, root included), writes the job file (0600; the temporary files of
// killed writes in the folder go first, as `write_checkpoint_file` says) and then tries once to
// take the worker lease. Throws "creating capture queue {dir}" over the cause (an unsafe folder
// included), "serializing capture queue item", the errors of `write_checkpoint_file`, or those of
// `acquire_capture_worker_lease` (the job file then stays).
EnqueuedCaptureJob enqueue_capture_job(const CaptureJob& job, std::string_view destination_id, const Env& env,
                                       const Clock& clock, const ProcessProbe& running);

struct ClaimedCaptureJob {
    std::filesystem::path path;
    CaptureJob job;
    // The other pending files listed with it, in name order: its run starts after they were written,
    // so it covers them too.
    std::vector<std::filesystem::path> older;
};

// The newest pending job, which stays in the folder while it runs; none when the queue is empty or
// the lease is no longer `token`'s (then the folder is not even listed). Throws "reading capture
// queue {dir}", "reading capture queue item {path}", "parsing capture queue item {path}" over the
// cause, or "unsupported session capture queue version {n}".
std::optional<ClaimedCaptureJob> claim_next_capture_job(const CaptureQueue& queue, std::string_view token);

// Removes the claimed job's file and the older ones listed with it, then renews the lease. A job
// queued since the claim stays, whatever its name, for the run that covers it. Throws "session
// capture worker no longer owns its lease" (nothing removed), "removing capture queue item {path}",
// or the errors of `heartbeat_capture_worker_lease`.
void finish_capture_job(const CaptureQueue& queue, const ClaimedCaptureJob& claimed, std::string_view token,
                        const Clock& clock);
// A job run's word that it ran the job: the job file its worker claimed for it, named on its command
// line, is removed, so that the worker can tell a run of the capture from whatever else the program's
// path may hold by then (which exits as it likes and leaves the job queued). Only a job file of
// `queue`, the queue of the run's own session, is removed: the folder named is compared with the
// queue's as a file, however either is spelt, and the entry is removed within the folder so compared.
// One already gone is no failure. Throws "{path} is not a capture queue item" for a name of another
// kind, "{path} is not a capture queue item of {queue folder}" for a file elsewhere, or "removing
// capture queue item {path}" over the cause.
void acknowledge_capture_job(const CaptureQueue& queue, const std::filesystem::path& path);
// Whether the claimed job's file is still in the queue: its run did not acknowledge it.
bool capture_job_still_queued(const ClaimedCaptureJob& claimed);

// Takes the lease: the new token, or none while another holder's fresh lease is in place. Throws
// "acquiring capture worker lease {path}", "removing stale capture worker lease {path}" or "writing
// capture worker lease {path}" over the cause (the file it made then removed).
std::optional<std::string> acquire_capture_worker_lease(const CaptureQueue& queue, const Clock& clock);
// Whether the lease file's first word is `token`; any failure to read it is false.
bool verify_capture_worker_lease(const CaptureQueue& queue, std::string_view token);
// Rewrites the holder's line as "{token} heartbeat_at={secs}". Throws "session capture worker no
// longer owns its lease", "opening capture worker lease {path}" or "writing capture worker heartbeat
// {path}".
void heartbeat_capture_worker_lease(const CaptureQueue& queue, std::string_view token, const Clock& clock);
// Gives the lease up (when still `token`'s), then looks at the queue once more: a job that arrived
// meanwhile makes it take the lease again, and the new token comes back. Throws "reading capture
// queue {dir}" or the errors of `acquire_capture_worker_lease`.
std::optional<std::string> release_capture_worker_lease(const CaptureQueue& queue, std::string_view token,
                                                        const Clock& clock);
// Removes the lease file when it still names `token`; a failure is ignored. For the worker's way
// out and for a launch that failed.
void drop_capture_worker_lease(const CaptureQueue& queue, std::string_view token) noexcept;

// Why the worker of a queue failed last, in the queue's root beside the queue's folder
// ("{key}.failure"): one line, the worker's error as it would print it, for `doctor` to show, since
// the worker's own standard error goes nowhere. A worker that drained its queue removes it. Neither
// fails: the note only explains.
std::filesystem::path capture_worker_failure_path(const CaptureQueue& queue);
void note_capture_worker_failure(const CaptureQueue& queue, std::string_view message, const Clock& clock,
                                 const ProcessProbe& running) noexcept;
void clear_capture_worker_failure(const CaptureQueue& queue) noexcept;

// A lease this process took is given back should an ending signal end it (signal_give_back.h), from
// its taking to its release or drop. The launcher hands it to the worker it started, after which an
// interrupt of the launcher leaves it alone; the worker adopts the lease it was handed.
void hand_over_capture_worker_lease(const CaptureQueue& queue) noexcept;
void adopt_capture_worker_lease(const CaptureQueue& queue, std::string_view token) noexcept;

}  // namespace tolv
