/*
 * Keeps capture jobs as files in a folder per queue and lets one lease holder at a time drain
 * them. Enqueueing writes the job first and tries for the lease second. A claim picks the newest
 * job and remembers the older ones listed with it; finishing removes exactly those files and
 * renews the lease. Release gives the lease up before it lists the folder again, so a job whose
 * writer found the lease taken is not left behind. Processes share only the folder and the lease
 * file, and claim, finish and heartbeat each begin by checking that the file still names the
 * caller's token.
 */
#include "capture/capture_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "capture/capture_context.h"
#include "capture/checkpoint_store.h"
#include "capture/record_fields.h"
#include "capture/session_checkpoint.h"
#include "core/clock.h"
#include "core/config/config_dir.h"
#include "core/context_messages.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"
#include "core/signal_give_back.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

// A name's position here is the index that read_job_field switches on and job_field_is_optional
// tests, so a field added or moved must change in all three.
constexpr std::array<std::string_view, 10> kJobFields = {
    "version",  "source_app", "session_id", "project",  "transcript_path",
    "use_sync", "all_projects", "space_id", "agent_id", "host_agent_id",
};

// Index 4 is transcript_path, and 7 to 9 are space_id, agent_id and host_agent_id: the members
// CaptureJob holds as std::optional.
constexpr bool job_field_is_optional(std::size_t index) {
    return index == 4 || index >= 7;
}

Error os_failure(int code) { return Error(std::strerror(code)); }

// The division drops the fraction: 1700000000900000000 ns with the stamp "started_at" gives
// "{token} started_at=1700000000". The token must stay first and end at a space, because a lease
// is recognised by its first word.
std::string lease_line(std::string_view token, std::string_view stamp, std::chrono::system_clock::time_point now) {
    return std::string(token) + " " + std::string(stamp) + "=" + std::to_string(nanos_since_epoch(now) / 1'000'000'000) +
           "\n";
}

// Each field of the job by its index, read strictly.
void read_job_field(const RecordFields& fields, CaptureJob& job, std::size_t index, const Json& value) {
    switch (index) {
    case 0:
        // Any number that is no u32 is the wrong type here (a checkpoint's version says "invalid value").
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
            fields.wrong_type(index, value, "u32");
        }
        job.version = static_cast<std::uint32_t>(value.get<std::uint64_t>());
        break;
    case 1: job.source_app = fields.text(index, value); break;
    case 2: job.session_id = fields.text(index, value); break;
    case 3: job.project = fields.text(index, value); break;
    case 4: job.transcript_path = fields.optional_text(index, value); break;
    case 5: job.use_sync = fields.flag(index, value); break;
    case 6: job.all_projects = fields.flag(index, value); break;
    case 7: job.space_id = fields.optional_text(index, value); break;
    case 8: job.agent_id = fields.optional_text(index, value); break;
    // Stands for index 9, the last name in kJobFields.
    default: job.host_agent_id = fields.optional_text(index, value); break;
    }
}

// An absent value becomes an explicit null, which keeps it distinct from a present but empty
// string.
Json optional_json(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The pending job files of a queue folder, in job order (by name). A folder that cannot be opened
// throws "reading capture queue {dir}" over the cause. `strict`: an entry that cannot be read fails
// the listing with the bare cause instead of being skipped.
std::vector<fs::path> pending_jobs(const CaptureQueue& queue, bool strict) {
    DIR* dir = ::opendir(queue.dir.c_str());
    if (dir == nullptr) {
        throw os_failure(errno).context(context::reading_capture_queue(queue.dir.string()));
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells the two
        // apart, so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            // Taken before closedir, which may change errno.
            const int code = errno;
            ::closedir(dir);
            // A listing that is not strict stops at the error and returns the names gathered so
            // far.
            if (code != 0 && strict) {
                throw os_failure(code);
            }
            break;
        }
        // Leaves out worker.lock, which lies in the same folder.
        if (is_capture_job_name(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    // readdir promises no order. Sorting the names as text follows their time stamps because those
    // are padded to a fixed width.
    std::sort(names.begin(), names.end());
    std::vector<fs::path> paths;
    paths.reserve(names.size());
    for (const auto& name : names) {
        paths.push_back(queue.dir / name);
    }
    return paths;
}

// Removes the finished run's job files in order (one already gone is no failure; at the first other
// failure the rest stay), then renews the lease.
void remove_finished_jobs(const CaptureQueue& queue, const std::vector<fs::path>& jobs, std::string_view token,
                          const Clock& clock) {
    for (const fs::path& path : jobs) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            throw os_failure(errno).context(context::removing_capture_queue_item(path.string()));
        }
    }
    // Reached only when no removal failed, so after a failed one the lease keeps its old stamp.
    heartbeat_capture_worker_lease(queue, token, clock);
}

}  // namespace

std::string serialize_capture_job(const CaptureJob& job) {
    Json object = Json::object();
    object["version"] = job.version;
    object["source_app"] = job.source_app;
    object["session_id"] = job.session_id;
    object["project"] = job.project;
    object["transcript_path"] = optional_json(job.transcript_path);
    object["use_sync"] = job.use_sync;
    object["all_projects"] = job.all_projects;
    object["space_id"] = optional_json(job.space_id);
    object["agent_id"] = optional_json(job.agent_id);
    object["host_agent_id"] = optional_json(job.host_agent_id);
    // dump throws on text that is not valid UTF-8; the library's exception is turned into the
    // Error that callers expect.
    try {
        return object.dump();
    } catch (const Json::exception& error) {
        throw Error(error.what());
    }
}

CaptureJob parse_capture_job(std::string_view bytes) {
    Json members = Json::array();
    // root serves only for the type check; the fields are read from members, the separate list
    // handed to the parser.
    const Json root = parse_outside_json(bytes, members);
    if (!root.is_object()) {
        throw Error("invalid type: " + json_value_kind(root) + ", expected struct CaptureJob" +
                    json_end_position(bytes));
    }
    // Starts from the defaults, so an optional member missing from the text stays std::nullopt.
    CaptureJob job;
    const RecordFields fields(kJobFields, bytes);
    fields.read_members(
        members, [&](std::size_t index, const Json& value) { read_job_field(fields, job, index, value); },
        job_field_is_optional);
    return job;
}

// The zero bytes keep neighbouring parts from running together: "ab" with "c" and "a" with "bc"
// would otherwise hash alike. Source "app", session "s1", destination "d" and no Space give the
// bytes app\0s1\0d\0default. The project, the transcript path, the flags and the agent ids are
// left out, so jobs that differ only in those share a queue, where one run may cover them all.
std::string capture_queue_key(const CaptureJob& job, std::string_view destination_id) {
    std::string bytes;
    bytes.append(job.source_app).push_back('\0');
    bytes.append(job.session_id).push_back('\0');
    bytes.append(destination_id).push_back('\0');
    if (!job.space_id) {
        bytes.append("default");
    } else {
        bytes.append(*job.space_id);
        // Without the extra part, a Space whose ID is "default" would yield the same bytes as no
        // Space, and the jobs of both would land in one queue.
        if (*job.space_id == "default") {
            bytes.push_back('\0');
            bytes.append("exact");
        }
    }
    return sha256_hex(bytes);
}

// Allowing hex digits only also keeps "/" and ".." out of the name that open_capture_queue joins
// to the root.
bool is_capture_queue_key(std::string_view name) {
    return name.size() == 64 && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Only the two ends and the encoding are tested, so "pending-.json" passes as well; the stamp and
// the process id are not parsed.
bool is_capture_job_name(std::string_view name) {
    return name.starts_with("pending-") && name.ends_with(".json") && is_valid_utf8(name);
}

std::optional<fs::path> capture_queue_root(const Env& env) {
    if (const auto given = env.get("TOLV_SESSION_CAPTURE_QUEUE_DIR"); given && !given->empty()) {
        return fs::path(*given);
    }
    if (const auto config = cli_config_dir(env)) {
        return *config / "session-sync" / "v1" / "jobs";
    }
    return std::nullopt;
}

CaptureQueue open_capture_queue(std::string_view key, const Env& env) {
    if (!is_capture_queue_key(key)) {
        throw Error("invalid session capture queue key");
    }
    const auto root = capture_queue_root(env);
    if (!root) {
        throw Error("cannot resolve home directory for session capture queue");
    }
    fs::path dir = *root / std::string(key);
    fs::path lease = dir / "worker.lock";
    return CaptureQueue{std::string(key), std::move(dir), std::move(lease)};
}

void check_capture_queue_owner(const CaptureQueue& queue) {
    // The root counts too: whoever may write there can rename or replace the queue's folder,
    // whatever that folder's own mode is.
    check_private_path(queue.dir.parent_path(), "capture queue folder");
    check_private_path(queue.dir, "capture queue folder");
}

EnqueuedCaptureJob enqueue_capture_job(const CaptureJob& job, std::string_view destination_id, const Env& env,
                                       const Clock& clock, const ProcessProbe& running) {
    CaptureQueue queue = open_capture_queue(capture_queue_key(job, destination_id), env);
    with_context([&] { return context::creating_capture_queue(queue.dir.string()); },
                 [&] {
                     // The root is made before the folder inside it, and the owner check needs
                     // both to exist; it comes before any job is written.
                     create_own_private_dir(queue.dir.parent_path().string(), kCliConfigDirVariable);
                     create_own_private_dir(queue.dir.string(), kCliConfigDirVariable);
                     check_capture_queue_owner(queue);
                 });
    const auto now = clock.now();
    const std::string time = std::to_string(nanos_since_epoch(now));
    // A stamp of 1700000000000000000 has 19 digits, so process 4242 gets
    // "pending-01700000000000000000-4242.json". Stamps of unequal length would otherwise sort
    // wrongly as text. The size test keeps the unsigned subtraction from wrapping, and the process
    // id separates two processes that read the same nanosecond.
    const std::string name = "pending-" + std::string(time.size() < 20 ? 20 - time.size() : 0, '0') + time + "-" +
                             std::to_string(::getpid()) + ".json";
    const std::string text = with_context([] { return std::string("serializing capture queue item"); },
                                          [&] { return serialize_capture_job(job); });
    write_checkpoint_file(queue.dir / name, text, clock, running);
    // The job must be on disk before this attempt. If another process holds the lease, its release
    // lists the folder afterwards and finds the file; in the reverse order it could see an empty
    // queue and leave, and the job would wait without a worker.
    std::optional<std::string> token = acquire_capture_worker_lease(queue, clock);
    return EnqueuedCaptureJob{std::move(queue), std::move(token)};
}

std::optional<ClaimedCaptureJob> claim_next_capture_job(const CaptureQueue& queue, std::string_view token) {
    // A lost lease gives the same result as an empty queue, so the caller cannot tell them apart
    // from the return value.
    if (!verify_capture_worker_lease(queue, token)) {
        return std::nullopt;
    }
    // An incomplete listing does no harm to the jobs it missed: they are not in the older list, so
    // finishing this claim does not remove them.
    std::vector<fs::path> pending = pending_jobs(queue, false);
    if (pending.empty()) {
        return std::nullopt;
    }
    // With a, b and c pending, c is claimed and a and b become the older ones.
    fs::path newest = std::move(pending.back());
    pending.pop_back();
    std::string bytes;
    try {
        bytes = read_regular_file(newest.string(), kCaptureJobFileCap);
    } catch (Error& error) {
        throw error.context(context::reading_capture_queue_item(newest.string()));
    }
    CaptureJob job = with_context([&] { return context::parsing_capture_queue_item(newest.string()); },
                                  [&] { return parse_capture_job(bytes); });
    // A job of another version is refused but not removed, so its file stays in the queue.
    if (job.version != 1) {
        throw Error("unsupported session capture queue version " + std::to_string(job.version));
    }
    return ClaimedCaptureJob{std::move(newest), std::move(job), std::move(pending)};
}

void finish_capture_job(const CaptureQueue& queue, const ClaimedCaptureJob& claimed, std::string_view token,
                        const Clock& clock) {
    // The run may have outlasted the lease; a new holder may by now be working on the same files.
    if (!verify_capture_worker_lease(queue, token)) {
        throw Error("session capture worker no longer owns its lease");
    }
    // Uses the claim's list instead of a fresh listing, since a job that arrived during the run
    // was not covered by it. The claimed file goes last, so a removal that fails midway leaves the
    // newest of them queued. An acknowledged run has already removed it, which
    // remove_finished_jobs accepts.
    std::vector<fs::path> jobs = claimed.older;
    jobs.push_back(claimed.path);
    remove_finished_jobs(queue, jobs, token, clock);
}

void acknowledge_capture_job(const CaptureQueue& queue, const fs::path& path) {
    // Only the last component is kept, so the name given to unlinkat holds no slash and cannot
    // lead out of the opened folder.
    const std::string name = path.filename().native();
    if (!is_capture_job_name(name)) {
        throw Error(path.string() + " is not a capture queue item");
    }
    const auto removing = [&] { return context::removing_capture_queue_item(path.string()); };
    // The open descriptor pins the folder: comparison and removal both go through it, so a rename
    // of the path in between cannot redirect the removal.
    const LeaseFileDescriptor queue_dir(queue.dir.c_str(), O_RDONLY | O_DIRECTORY);
    const int dir = queue_dir.get();
    if (dir < 0) {
        throw os_failure(errno).context(removing());
    }
    struct stat own{};
    struct stat named{};
    // A bare file name has no parent and is taken to lie in the current directory.
    const fs::path named_dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (::fstat(dir, &own) != 0) {
        throw os_failure(errno).context(removing());
    }
    // Device and inode together identify a folder, so a relative path or one through a link still
    // matches. A folder that stat cannot reach is refused with the same message as a different
    // one.
    if (::stat(named_dir.c_str(), &named) != 0 || named.st_dev != own.st_dev || named.st_ino != own.st_ino) {
        throw Error(path.string() + " is not a capture queue item of " + queue.dir.string());
    }
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
        throw os_failure(errno).context(removing());
    }
}

bool capture_job_still_queued(const ClaimedCaptureJob& claimed) {
    struct stat st{};
    // lstat counts a dangling link as present. An error other than ENOENT also means still queued,
    // so doubt is never taken for an acknowledgement.
    return ::lstat(claimed.path.c_str(), &st) == 0 || errno != ENOENT;
}

std::optional<std::string> acquire_capture_worker_lease(const CaptureQueue& queue, const Clock& clock) {
    static constexpr LeaseFileMessages messages{context::acquiring_capture_worker_lease,
                                                context::removing_stale_capture_worker_lease,
                                                context::writing_capture_worker_lease};
    // One clock reading serves the token, the line's stamp and take_lease_file, so they agree on
    // the time.
    const auto now = clock.now();
    std::string token = lease_token(now);
    if (!take_lease_file(queue.dir, queue.lease_path, token, lease_line(token, "started_at", now), now, messages)) {
        return std::nullopt;
    }
    return token;
}

bool verify_capture_worker_lease(const CaptureQueue& queue, std::string_view token) {
    return lease_file_names(queue.lease_path, token);
}

void heartbeat_capture_worker_lease(const CaptureQueue& queue, std::string_view token, const Clock& clock) {
    if (!verify_capture_worker_lease(queue, token)) {
        throw Error("session capture worker no longer owns its lease");
    }
    // Without O_CREAT, a lease removed since the check makes the open fail instead of bringing the
    // file back; O_NOFOLLOW refuses a link in its place.
    const LeaseFileDescriptor lease(queue.lease_path.c_str(), O_WRONLY | O_NOFOLLOW);
    const int fd = lease.get();
    if (fd < 0) {
        throw os_failure(errno).context(context::opening_capture_worker_lease(queue.lease_path.string()));
    }
    // Rewritten from its start and only then cut to length, so the file never passes through an
    // empty state that a crash could leave behind as nobody's lease.
    const std::string line = lease_line(token, "heartbeat_at", clock.now());
    // "heartbeat_at" is two characters longer than "started_at", so the first renewal outgrows the
    // original line. The token's bytes at the front are rewritten unchanged.
    const ssize_t put = ::pwrite(fd, line.data(), line.size(), 0);
    if (put != static_cast<ssize_t>(line.size()) || ::ftruncate(fd, static_cast<off_t>(line.size())) != 0) {
        // A short write sets no errno of its own.
        const int code = put >= 0 && put != static_cast<ssize_t>(line.size()) ? EIO : errno;
        throw os_failure(code).context(context::writing_capture_worker_heartbeat(queue.lease_path.string()));
    }
    (void)::fsync(fd);
}

std::optional<std::string> release_capture_worker_lease(const CaptureQueue& queue, std::string_view token,
                                                        const Clock& clock) {
    // The drop must come before the listing: a job written earlier is then seen below, and the
    // writer of a later one finds the lease free and takes it.
    drop_capture_worker_lease(queue, token);
    // Strict, because a broken listing mistaken for an empty queue would leave jobs with no worker
    // once the lease is gone.
    const std::vector<fs::path> pending = pending_jobs(queue, true);
    if (pending.empty()) {
        return std::nullopt;
    }
    // This may give none although jobs are pending: another process has taken the lease in between
    // and the draining is now its task.
    return acquire_capture_worker_lease(queue, clock);
}

void drop_capture_worker_lease(const CaptureQueue& queue, std::string_view token) noexcept {
    if (verify_capture_worker_lease(queue, token)) {
        (void)::unlink(queue.lease_path.c_str());
    }
    // Done even when the file names another holder or the unlink failed, because this process is
    // finished with the lease. It follows the unlink, so the lease stays noted until the removal
    // has been tried.
    note_lease_released(queue.lease_path.native());
}

fs::path capture_worker_failure_path(const CaptureQueue& queue) {
    // The suffix makes the name longer than 64 characters, so is_capture_queue_key does not take
    // the note for a queue's folder.
    return queue.dir.parent_path() / (queue.key + ".failure");
}

void note_capture_worker_failure(const CaptureQueue& queue, std::string_view message, const Clock& clock,
                                 const ProcessProbe& running) noexcept {
    // The string work is inside as well, since an exception leaving a noexcept function would end
    // the program.
    try {
        // "a\nb" is cut to "a"; without a line break find returns npos and substr keeps the whole
        // message.
        std::string line(message.substr(0, message.find('\n')));
        line.push_back('\n');
        write_checkpoint_file(capture_worker_failure_path(queue), line, clock, running);
    } catch (...) {
        // The note only explains; the worker's failure is what it ends with.
    }
}

void clear_capture_worker_failure(const CaptureQueue& queue) noexcept {
    (void)::unlink(capture_worker_failure_path(queue).c_str());
}

// Clears only this process's own record; the lease file stays, and its token remains good for the
// worker.
void hand_over_capture_worker_lease(const CaptureQueue& queue) noexcept {
    note_lease_released(queue.lease_path.native());
}

// The token is noted as given, without comparing it with the file; the next claim or heartbeat
// makes that check.
void adopt_capture_worker_lease(const CaptureQueue& queue, std::string_view token) noexcept {
    note_lease_held(queue.lease_path.native(), token);
}

}  // namespace tolv
