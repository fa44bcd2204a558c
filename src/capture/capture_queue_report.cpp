#include "capture/capture_queue_report.h"

#include <algorithm>
#include <memory>

#include "capture/checkpoint_store.h"
#include "core/error.h"
#include "core/file_system.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

// The note is one line of the worker's; what lies beyond this is not shown.
constexpr std::size_t kNoteCap = 4096;

bool is_folder(const FileSystem& files, const fs::path& path, FileType type) {
    return type == FileType::Directory ||
           (type == FileType::Symlink && files.info_following(path.string()).type == FileType::Directory);
}

// Whether a worker has rewritten the lease within the silence a live one never keeps, by either
// clock's reckoning (another machine's clock may run ahead of this one).
bool runs_live_worker(const FileSystem& files, const CaptureQueue& queue, std::chrono::system_clock::time_point now) {
    const FileInfo lease = files.info(queue.lease_path.string());
    if (lease.type != FileType::Regular) {
        return false;
    }
    const std::int64_t silence = std::chrono::nanoseconds(kLiveCaptureWorkerSilence).count();
    return lease.modified_ns >= nanos_since_epoch(now) - silence &&
           !is_dated_beyond_bound_ahead(lease.modified_ns, now, kLiveCaptureWorkerSilence);
}

// The first line of the worker's note, read as the entry itself (never through a link); none where
// there is no note or it says nothing.
std::optional<std::string> failure_note(const FileSystem& files, const fs::path& path) {
    std::string text;
    try {
        const auto stream = files.open_entry(path.string());
        text.resize(kNoteCap);
        std::size_t got = 0;
        while (got < text.size()) {
            const std::size_t n = stream->read(text.data() + got, text.size() - got);
            if (n == 0) {
                break;
            }
            got += n;
        }
        text.resize(got);
    } catch (const FileError&) {
        return std::nullopt;
    }
    text.resize(std::min(text.find('\n'), text.size()));
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<CaptureJob> read_job(const FileSystem& files, const fs::path& path) {
    try {
        CaptureJob job = parse_capture_job(files.read_all(path.string(), kCaptureJobFileCap));
        if (job.version != 1) {
            return std::nullopt;
        }
        return job;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The queue as a stranded one, where it is one.
std::optional<StrandedCaptureQueue> look_at_queue(const FileSystem& files, const fs::path& root,
                                                  const CaptureQueue& queue,
                                                  std::chrono::system_clock::time_point now) {
    std::vector<DirEntry> entries;
    try {
        entries = files.list(queue.dir.string());
    } catch (const FileError&) {
        return std::nullopt;
    }
    StrandedCaptureQueue stranded;
    stranded.dir = queue.dir;
    std::optional<fs::path> newest;
    for (const DirEntry& entry : entries) {
        if (entry.type != FileType::Regular || !is_capture_job_name(entry.name)) {
            continue;
        }
        const fs::path path = queue.dir / entry.name;
        // Listed in name order, as the worker sorts them: the last is the one it runs next.
        newest = path;
        const FileInfo job = files.info(path.string());
        if (job.type != FileType::Regular || !lease_file_is_stale(job.modified_ns, now)) {
            continue;
        }
        stranded.oldest_ns = stranded.jobs == 0 ? job.modified_ns : std::min(stranded.oldest_ns, job.modified_ns);
        ++stranded.jobs;
    }
    if (stranded.jobs == 0 || runs_live_worker(files, queue, now)) {
        return std::nullopt;
    }
    stranded.newest = read_job(files, *newest);
    for (const fs::path& folder : {root, queue.dir}) {
        if (!stranded.refusal) {
            stranded.refusal =
                private_path_refusal(files.info_following(folder.string()), folder, "capture queue folder");
        }
    }
    stranded.failure = failure_note(files, capture_worker_failure_path(queue));
    return stranded;
}

}  // namespace

CaptureQueueReport report_stranded_capture_queues(const FileSystem& files, const Env& env,
                                                  std::chrono::system_clock::time_point now) {
    CaptureQueueReport report;
    const auto root = capture_queue_root(env);
    if (!root || files.info_following(root->string()).type != FileType::Directory) {
        return report;
    }
    report.root = *root;
    std::vector<DirEntry> entries;
    try {
        entries = files.list(root->string());
    } catch (const FileError& error) {
        report.unreadable_root = error.root_cause();
        return report;
    }
    for (const DirEntry& entry : entries) {
        if (!is_capture_queue_key(entry.name) || !is_folder(files, *root / entry.name, entry.type)) {
            continue;
        }
        const CaptureQueue queue = open_capture_queue(entry.name, env);
        if (auto stranded = look_at_queue(files, *root, queue, now)) {
            report.stranded.push_back(std::move(*stranded));
        }
    }
    std::stable_sort(
        report.stranded.begin(), report.stranded.end(),
        [](const StrandedCaptureQueue& a, const StrandedCaptureQueue& b) { return a.oldest_ns < b.oldest_ns; });
    return report;
}

}  // namespace tolv
