// Where session checkpoints live (`<config dir>/session-sync/v1`, one "{digest}.json" and one
// "{digest}.lock" per key), who may advance one, and how a state file is replaced so that a crash at
// any point leaves either the old file or the new one.
//
// Processes, not threads, meet here: the lock file, created exclusively, decides who holds a
// checkpoint. A lock whose file has not been rewritten for more than 900 seconds (by the run's
// clock), or is dated more than that ahead of it, is stale and may be taken over; the takeover runs
// under a short `flock` of the checkpoint folder with the staleness tested again inside it, so two
// takers never both win. Every save tests ownership first and then renews the lease in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/session_checkpoint.h"
#include "core/leftover_files.h"

namespace tolv {

class Clock;
class Env;
struct FileInfo;

inline constexpr std::chrono::seconds kStaleLeaseAge{900};
// How often a run that waits on another's lease looks again: the capture worker at its job run, and
// that job run at a session's checkpoint lease another run holds.
inline constexpr std::chrono::seconds kLeasePollInterval{2};

// The taken lease of one session checkpoint: the lock file `{digest}.lock` beside the checkpoint,
// whose first word is the holder's token. The lease is taken by session capture; this guard owns it
// and, when it is dropped, deletes the lock file only while the file still names this holder, so a
// holder whose stale lease was taken over never deletes the new holder's lock. Until then, an ending
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) gives the lease back by the same test (signal_give_back.h).
class SessionCheckpointLease {
public:
    SessionCheckpointLease(std::filesystem::path lock_path, std::string token);
    // A lease taken on `checkpoint_path`; (device, inode) is the lock file it created, so that a
    // renewal never writes into a file another holder created at the same path.
    SessionCheckpointLease(std::filesystem::path checkpoint_path, std::filesystem::path lock_path, std::string token,
                           std::uint64_t device, std::uint64_t inode);
    SessionCheckpointLease(const SessionCheckpointLease&) = delete;
    SessionCheckpointLease& operator=(const SessionCheckpointLease&) = delete;
    SessionCheckpointLease(SessionCheckpointLease&& other) noexcept;
    SessionCheckpointLease& operator=(SessionCheckpointLease&& other) noexcept;
    // Releases the lease (`release_session_checkpoint_lease`).
    ~SessionCheckpointLease();

    const std::filesystem::path& checkpoint_path() const { return m_checkpoint_path; }
    const std::filesystem::path& lock_path() const { return m_lock_path; }
    std::uint64_t device() const { return m_device; }
    std::uint64_t inode() const { return m_inode; }
    const std::string& token() const { return m_token; }
    // False once released or moved from.
    bool held() const { return m_held; }

private:
    friend void release_session_checkpoint_lease(SessionCheckpointLease& lease) noexcept;

    std::filesystem::path m_checkpoint_path;
    std::filesystem::path m_lock_path;
    std::string m_token;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    bool m_held = true;
};

// Whether the lock file's first word (words separated by Unicode white space) is still this lease's
// token. A missing or unreadable file, a link, one longer than 4096 bytes, one that is not UTF-8, or
// one without a word gives false. Read even when the run has used up its descriptors
// (`lease_file_names`).
bool session_checkpoint_lease_is_owned(const SessionCheckpointLease& lease);

// Deletes the lock file when it still names this lease's holder and leaves it alone otherwise.
// Never fails: it runs during clean-up, when another error may be on its way. Runs once; the
// guard's destructor calls it.
void release_session_checkpoint_lease(SessionCheckpointLease& lease) noexcept;

// The name of a key's two files: SHA-256 over source, session id, sink id, the Space part and the
// path digest, separated by zero bytes; a run without a Space and a run in the Space "default" differ.
std::string session_checkpoint_digest(const SessionCheckpointKey& key);

// Whether a lock file last modified at `modified_ns` (nanoseconds since the epoch) is stale at `now`:
// more than 900 s before it, or more than 900 s after it (`is_dated_beyond_bound_ahead`); a time up
// to 900 s after it is not.
bool lease_file_is_stale(std::int64_t modified_ns, std::chrono::system_clock::time_point now);

// A lock file as one look saw it. Every rewrite changes it, a renewal's included, whatever the
// clocks say: the file's change time moves with each write, and a new holder's file is another file.
struct LeaseFileState {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const LeaseFileState&) const = default;
};

// The lock file at `lock_path` (never through a link) as it is now; none when it cannot be looked at.
std::optional<LeaseFileState> lease_file_state(const std::filesystem::path& lock_path);

// The holder's token: "{pid}-{nanoseconds since the epoch}" (0 before the epoch).
std::string lease_token(std::chrono::system_clock::time_point now);

// The messages of one kind of lease file, each naming the lock file and put over the operating
// system's error.
struct LeaseFileMessages {
    std::string (*acquiring)(std::string_view lock_path);
    std::string (*removing_stale)(std::string_view lock_path);
    std::string (*writing)(std::string_view lock_path);
};

// How long a taker of a stale lease waits for another run's turn on the lease's folder, which it holds
// for the few calls that remove the stale lock file and make its own.
inline constexpr std::chrono::seconds kLeaseTurnWait{10};

// The lock file a taker created: (device, inode), so that a holder never writes into a file another
// holder made at the same path.
struct TakenLeaseFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Creates `lock_path` exclusively (0600) holding `line`, whose first word is `token`. When the name is
// taken by a stale lock (by `now`), or by one still exactly in the state `unrenewed` (one a waiter saw
// nobody rewrite for the staleness bound), removes it and tries once more, under a `flock` of `dir`
// with that tested again inside it, so two takers of one stale lock never both win: a run of this
// user's that holds it is waited for at most `turn_wait`, then `messages.acquiring` over "{dir} is
// held by another tolv run, which still held it after 10 seconds; try again once that run has ended";
// a holder not shown to be this user's is passed over (own_locks.h). `before_takeover`
// runs there, once the lock is judged taken over and before it is removed: what the holder that ended
// without giving it back left half-done is cleared while nobody else can be its holder. None when
// another holder's lease is in force or its age cannot be read. A taken lease is given back should an
// ending signal end the run (signal_give_back.h); a file whose line cannot be written is removed at
// once. Throws `messages.acquiring` (creation failed for another reason than an existing file),
// `messages.removing_stale` or `messages.writing` over the cause.
std::optional<TakenLeaseFile> take_lease_file(const std::filesystem::path& dir, const std::filesystem::path& lock_path,
                                              std::string_view token, std::string_view line,
                                              std::chrono::system_clock::time_point now,
                                              const LeaseFileMessages& messages,
                                              const LeaseFileState* unrenewed = nullptr,
                                              const std::function<void()>& before_takeover = {},
                                              std::chrono::milliseconds turn_wait = kLeaseTurnWait);

// Refuses a folder or file of this user's capture state that another user owns or that group or
// others may write: another user could plant or change what this user's runs then trust and push.
// Throws "{role} {path} is owned by another user ({user})" (`owned_by_another_user`, which tells a run as
// root how to go on), "{role} {path} is writable by group or others", or
// `FileError` when the path cannot be examined (links followed).
void check_private_path(const std::filesystem::path& path, std::string_view role);
// The refusal `check_private_path` makes of a folder or file as `info` (links followed) shows it; none
// where it would pass, or where the file system keeps no owners.
std::optional<std::string> private_path_refusal(const FileInfo& info, const std::filesystem::path& path,
                                                std::string_view role);

// Nanoseconds since the epoch, never below zero (the time stamps of lease lines and job names).
std::int64_t nanos_since_epoch(std::chrono::system_clock::time_point now);

// Whether the first word of a lock file's text (words split at Unicode white space) is `token`. A
// text that is not UTF-8, or holds no word, names nobody.
bool lease_text_names(std::string_view text, std::string_view token);
// Whether the lock file at `lock_path` (a regular file, never through a link, of at most 4096 bytes)
// names `token` (`lease_text_names`); any failure to read it is false. Opened even when the run is
// out of descriptors (`LeaseFileDescriptor`), so that a holder can always test and give back its lease.
bool lease_file_names(const std::filesystem::path& lock_path, std::string_view token);

// Takes the checkpoint's lease, creating the checkpoint folder when missing and refusing one that is
// not this user's alone (`check_private_path`). None, without waiting, when another holder's lease is
// in force. Taking over a lease whose holder ended without giving it back removes the temporary files
// of this checkpoint's writes that the folder holds, whatever their age or process: only a holder of
// the lease writes them, and the one that made them has lost it. That is the one look at the folder a
// save can cause, so the cost of a save stays that of its own files however many checkpoints lie
// beside it. Throws `Error` ("cannot resolve home directory for session checkpoints", "creating
// session checkpoint directory {path}", "acquiring session checkpoint lease {path}", "removing stale
// session checkpoint lease {path}", "writing session checkpoint lease {path}").
std::optional<SessionCheckpointLease> acquire_session_checkpoint_lease(const SessionCheckpointKey& key,
                                                                       const Env& env, const Clock& clock);

// Takes the checkpoint's lease as `acquire_session_checkpoint_lease` does, waiting while another
// holder's is in force: it looks again every `kLeasePollInterval`, and takes the lease over once it is
// stale, or once nobody has rewritten it for more than `kStaleLeaseAge` by the monotonic clock since
// this wait saw it change last, whatever date the file bears. Throws as the taking does.
SessionCheckpointLease wait_for_session_checkpoint_lease(const SessionCheckpointKey& key, const Env& env,
                                                         Clock& clock);

// The stored record, none when the file does not exist. Throws "reading session checkpoint {path}" or
// "parsing session checkpoint {path}" over the cause (a file not this user's alone included).
std::optional<SessionCheckpoint> load_session_checkpoint(const std::filesystem::path& path);

// Replaces the checkpoint file with `checkpoint` while the lease is still ours, then rewrites the
// lock line as a heartbeat (in place, never truncated first, and only in the very file this lease
// created). The folder is not swept: what a killed save left goes when its lease is taken over
// (`acquire_session_checkpoint_lease`). Throws "session checkpoint worker no longer owns its lease"
// (nothing written), "serializing session checkpoint", or the errors of `write_checkpoint_file` but
// its sweep's.
void save_session_checkpoint(const SessionCheckpointLease& lease, const SessionCheckpoint& checkpoint,
                             const Clock& clock);

// Puts exactly `bytes` at `target` through a temporary sibling ".{name}.tmp.{pid}.{nanos}" (0600),
// written, synced, renamed over the target; then the folder is synced. The parent folder is created
// (0700) when missing. A failed write removes its temporary file and leaves the target untouched.
// Every temporary sibling in the folder that a killed write left (of any target: each queued job has
// a name of its own) is removed first, unless `running` says its process still runs or the file is
// younger than the age limit by `clock` (leftover_files.h).
// Throws "checkpoint path has no parent: {path}", "creating checkpoint parent {path}", "creating
// checkpoint temp file {temp}", "writing checkpoint temp file {temp}", "syncing checkpoint temp file
// {temp}" or "installing checkpoint {path}" over the cause (over "moving {temp} into place" where the
// temporary file was gone).
void write_checkpoint_file(const std::filesystem::path& target, std::string_view bytes, const Clock& clock,
                           const ProcessProbe& running);

// The process id of `name` when it is exactly a temporary file of `write_checkpoint_file`:
// ".{name}.tmp.{pid}.{nanos}", the name not empty; none for any other name.
std::optional<std::int64_t> checkpoint_temp_name_pid(std::string_view name);

}  // namespace tolv
