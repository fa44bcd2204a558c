// The capture queues as `doctor` looks at them: which hold jobs that have waited past any wait of a
// working queue and that no live worker runs, and what is known of why. Only reads: it creates no
// file, not even the queue root, and changes none.
//
// A queue's jobs run within moments of their capture unless a worker runs a long job of the queue,
// and that worker rewrites its lease every 2 s. A job older than the lease's stale age (by then the
// next capture of the session takes over even the lease of a worker that died holding it) in a queue
// whose lease nobody rewrote for a minute is one no run will take until something changes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_queue.h"

namespace tolv {

class Env;
class FileSystem;

// How long a live worker goes at most without rewriting its lease.
inline constexpr std::chrono::seconds kLiveCaptureWorkerSilence{60};

struct StrandedCaptureQueue {
    std::filesystem::path dir;
    // The jobs that have waited past the bound, and when the oldest of them was queued (the time of
    // its file, nanoseconds since the epoch).
    std::size_t jobs = 0;
    std::int64_t oldest_ns = 0;
    // The job a worker would run next, where its file reads as one.
    std::optional<CaptureJob> newest;
    // Why a worker refuses the queue now (`check_capture_queue_owner`'s words), where it does.
    std::optional<std::string> refusal;
    // The first line of the note of the queue's last worker failure, where there is one.
    std::optional<std::string> failure;
};

struct CaptureQueueReport {
    // The queue whose job has waited longest first.
    std::vector<StrandedCaptureQueue> stranded;
    // The queue root is there but could not be listed: the system's words.
    std::optional<std::string> unreadable_root;
    std::filesystem::path root;
};

// The stranded queues under the queue root of `env` at `now`; nothing where there is no root. A queue
// folder or a job that cannot be looked at is passed over.
CaptureQueueReport report_stranded_capture_queues(const FileSystem& fs, const Env& env,
                                                  std::chrono::system_clock::time_point now);

}  // namespace tolv
