#include "capture/checkpoint_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "capture/capture_context.h"
#include "core/clock.h"
#include "core/config/config_dir.h"
#include "core/context_messages.h"
#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/own_locks.h"
#include "core/output/unicode_text.h"
#include "core/signal_give_back.h"

namespace tolv {
namespace {

// A checkpoint is a few hundred bytes; anything much larger is not one of ours.
constexpr std::size_t kCheckpointFileCap = std::size_t{1} << 20;
constexpr std::size_t kLockFileCap = 4096;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return m_fd; }
    // The result of close(2), for the callers that must know the data reached the file.
    int close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 ? 0 : ::close(fd);
    }

private:
    int m_fd;
};

Error checkpoint_os_failure(int code) {
    return Error(std::strerror(code));
}

std::int64_t seconds_since_epoch(std::chrono::system_clock::time_point now) {
    return nanos_since_epoch(now) / 1'000'000'000;
}

std::string checkpoint_lease_line(const std::string& token, std::string_view stamp,
                                  std::chrono::system_clock::time_point now) {
    return token + " pid=" + std::to_string(::getpid()) + " " + std::string(stamp) + "=" +
           std::to_string(seconds_since_epoch(now)) + "\n";
}

// A time stamp beyond what nanoseconds in 64 bits can hold (past the year 2262, or before 1677)
// stays at the end of the range: far ahead and far behind alike are stale.
std::int64_t modified_ns(const struct stat& st) {
    return file_time_ns(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

LeaseFileState state_of(const struct stat& st) {
    return LeaseFileState{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                          static_cast<std::int64_t>(st.st_size), modified_ns(st),
                          file_time_ns(st.st_ctim.tv_sec, st.st_ctim.tv_nsec)};
}

// Whether the lock file `st` describes may be taken over: stale by `now`, or still as a waiter saw it
// nobody renew for the bound.
bool may_take_over(const struct stat& st, std::chrono::system_clock::time_point now,
                   const LeaseFileState* unrenewed) {
    return lease_file_is_stale(modified_ns(st), now) || (unrenewed != nullptr && state_of(st) == *unrenewed);
}

// Holds an exclusive `flock` on a folder for the lifetime of the guard, a run of this user's that holds
// it waited for at most `wait`; none taken when the folder cannot be opened, the file system keeps no
// locks, or its holder is not shown to be this user's (whoever could once list the folder may hold
// it): the exclusive creation below still keeps two holders apart. Throws `Error` `{context}: {dir}
// is held by another tolv run, which still held it after {wait}; ...`.
class FolderLock {
public:
    FolderLock(const std::filesystem::path& dir, std::chrono::milliseconds wait, const std::string& context)
        : m_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd.get() < 0) {
            return;
        }
        LockPauses pauses(wait);
        const auto still_held = [&](const std::optional<LockHolder>& holder) {
            return dir.string() + " is held by " + lock_holder_named(holder) + ", which still held it after " +
                   lock_wait_shown(wait) + "; try again once " + lock_holder_ending(holder) + " has ended";
        };
        try {
            if (take_folder_lock(m_fd.get(), pauses, ::flock, still_held, nullptr) != FolderLockTaken::Held) {
                m_fd.close();
            }
        } catch (Error& error) {
            error.context(context);
            throw;
        }
    }

private:
    Fd m_fd;
};

// One exclusive creation of the lock file with the holder's line in it; none when the name is taken.
// A lock that cannot be made whole is removed at once: an empty or torn one would name nobody, and
// every taker would stand back from it until it grew stale.
std::optional<TakenLeaseFile> create_lock_file(const std::filesystem::path& lock_path, std::string_view token,
                                               std::string_view line, const LeaseFileMessages& messages) {
    // A run that takes a lease can always give it back, even once it has run out of descriptors.
    keep_lease_descriptor_in_reserve();
    // Never on disk without its line and the record that an interrupt gives it back.
    SignalsDeferred deferred;
    Fd fd(::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST) {
            return std::nullopt;
        }
        throw checkpoint_os_failure(errno).context(messages.acquiring(lock_path.string()));
    }
    const auto fail = [&](int code) {
        note_lease_released(lock_path.native());
        fd.close();
        ::unlink(lock_path.c_str());
        return checkpoint_os_failure(code).context(messages.writing(lock_path.string()));
    };
    if (!write_all_to_fd(fd.get(), line)) {
        throw fail(errno);
    }
    note_lease_held(lock_path.native(), token);
    (void)::fsync(fd.get());
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
        throw fail(errno);
    }
    return TakenLeaseFile{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::filesystem::path checkpoint_dir(const Env& env) {
    const auto config = cli_config_dir(env);
    if (!config) {
        throw Error("cannot resolve home directory for session checkpoints");
    }
    return *config / "session-sync" / "v1";
}

// The heartbeat: in the very lock file this lease created, still naming this holder, the line is
// rewritten from its start and only then cut to its length, so the file never passes through an
// empty state another process could read as nobody's.
void renew_lease(const SessionCheckpointLease& lease, std::chrono::system_clock::time_point now) {
    const LeaseFileDescriptor fd(lease.lock_path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK);
    if (fd.get() < 0) {
        return;
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != lease.device() ||
        static_cast<std::uint64_t>(st.st_ino) != lease.inode()) {
        return;
    }
    std::string text(kLockFileCap, '\0');
    const ssize_t got = ::pread(fd.get(), text.data(), text.size(), 0);
    if (got < 0) {
        return;
    }
    text.resize(static_cast<std::size_t>(got));
    if (!lease_text_names(text, lease.token())) {
        return;
    }
    const std::string line = checkpoint_lease_line(lease.token(), "heartbeat_at", now);
    if (::pwrite(fd.get(), line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
        return;
    }
    (void)::ftruncate(fd.get(), static_cast<off_t>(line.size()));
    (void)::fsync(fd.get());
}

}  // namespace

void check_private_path(const std::filesystem::path& path, std::string_view role) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        throw FileError(std::strerror(errno), errno);
    }
    FileInfo info;
    info.owner = st.st_uid;
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    if (auto refusal = private_path_refusal(info, path, role)) {
        throw Error(std::move(*refusal));
    }
}

std::optional<std::string> private_path_refusal(const FileInfo& info, const std::filesystem::path& path,
                                                std::string_view role) {
    if (!info.owner) {
        return std::nullopt;
    }
    const std::string shown = std::string(role) + " " + context::display_path(path.string());
    if (*info.owner != file_user_id()) {
        return owned_by_another_user(shown, *info.owner, kCliConfigDirVariable);
    }
    if ((info.mode & (S_IWGRP | S_IWOTH)) != 0) {
        return shown + " is writable by group or others";
    }
    return std::nullopt;
}

std::int64_t nanos_since_epoch(std::chrono::system_clock::time_point now) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    return nanos < 0 ? 0 : static_cast<std::int64_t>(nanos);
}

std::string session_checkpoint_digest(const SessionCheckpointKey& key) {
    std::string bytes;
    bytes.append(key.source).push_back('\0');
    bytes.append(key.session_id).push_back('\0');
    bytes.append(key.sink_id).push_back('\0');
    if (!key.space_id) {
        bytes.append("default");
    } else if (*key.space_id == "default") {
        bytes.append("default").push_back('\0');
        bytes.append("exact");
    } else {
        bytes.append(*key.space_id);
    }
    bytes.push_back('\0');
    bytes.append(digest_source_path(key.source_path));
    return sha256_hex(bytes);
}

bool lease_file_is_stale(std::int64_t modified_ns, std::chrono::system_clock::time_point now) {
    if (is_dated_beyond_bound_ahead(modified_ns, now, kStaleLeaseAge)) {
        return true;
    }
    const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // Compared without subtracting the stamp, which may lie anywhere in the range.
    std::int64_t limit = 0;
    if (__builtin_sub_overflow(now_ns, std::chrono::nanoseconds(kStaleLeaseAge).count(), &limit)) {
        return false;
    }
    return modified_ns < limit;
}

std::string lease_token(std::chrono::system_clock::time_point now) {
    return std::to_string(::getpid()) + "-" + std::to_string(nanos_since_epoch(now));
}

std::optional<LeaseFileState> lease_file_state(const std::filesystem::path& lock_path) {
    struct stat st{};
    if (::lstat(lock_path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return state_of(st);
}

namespace {

// The lease file of the checkpoint whose digest is `digest`, beside it in the checkpoint folder `dir`.
std::filesystem::path checkpoint_lock_path(const std::filesystem::path& dir, const std::string& digest) {
    return dir / (digest + ".lock");
}

// Removes the temporary files of the writes of `target_name` in `dir` (regular files named as
// `write_checkpoint_file` names them), whatever their age or process. One that cannot be removed, or a
// folder that cannot be listed, stays for the next takeover: nothing reads a temporary file.
void remove_temp_files_of(const std::filesystem::path& dir, const std::string& target_name) {
    const std::string prefix = "." + target_name + ".tmp.";
    std::vector<DirEntry> entries;
    try {
        entries = DiskFileSystem().list(dir.string());
    } catch (const Error&) {
        return;
    }
    for (const DirEntry& entry : entries) {
        if (entry.type == FileType::Regular && entry.name.starts_with(prefix) && checkpoint_temp_name_pid(entry.name)) {
            (void)::unlink((dir / entry.name).c_str());
        }
    }
}

std::optional<SessionCheckpointLease> take_session_checkpoint_lease(const SessionCheckpointKey& key, const Env& env,
                                                                    const Clock& clock,
                                                                    const LeaseFileState* unrenewed) {
    const std::filesystem::path dir = checkpoint_dir(env);
    with_context([&] { return context::creating_session_checkpoint_directory(dir.string()); },
                 [&] {
                     create_own_private_dir(dir.string(), kCliConfigDirVariable);
                     check_private_path(dir, "session checkpoint folder");
                 });
    const std::string digest = session_checkpoint_digest(key);
    std::filesystem::path checkpoint_path = dir / (digest + ".json");
    std::filesystem::path lock_path = checkpoint_lock_path(dir, digest);
    const std::string token = lease_token(clock.now());

    static constexpr LeaseFileMessages messages{context::acquiring_session_checkpoint_lease,
                                                context::removing_stale_session_checkpoint_lease,
                                                context::writing_session_checkpoint_lease};
    // A save is the only writer of the checkpoint's temporary files, and only under the lease: those
    // a holder left that ended without giving it back lie nowhere else, and are its last.
    const auto made = take_lease_file(dir, lock_path, token, checkpoint_lease_line(token, "started_at", clock.now()),
                                      clock.now(), messages, unrenewed,
                                      [&] { remove_temp_files_of(dir, checkpoint_path.filename().string()); });
    if (!made) {
        return std::nullopt;
    }
    return SessionCheckpointLease(checkpoint_path, lock_path, token, made->device, made->inode);
}

}  // namespace

std::optional<SessionCheckpointLease> acquire_session_checkpoint_lease(const SessionCheckpointKey& key,
                                                                       const Env& env, const Clock& clock) {
    return take_session_checkpoint_lease(key, env, clock, nullptr);
}

SessionCheckpointLease wait_for_session_checkpoint_lease(const SessionCheckpointKey& key, const Env& env,
                                                         Clock& clock) {
    // The file's date is not trusted here: a holder killed before the clock was set back left one
    // that would hold for as long as the clock was off. What bounds the wait is how long this run has
    // seen the file stay as it is, on the clock no one sets.
    const std::filesystem::path lock_path = checkpoint_lock_path(checkpoint_dir(env), session_checkpoint_digest(key));
    std::optional<LeaseFileState> seen;
    std::chrono::steady_clock::time_point seen_since{};
    for (;;) {
        const bool unrenewed = seen && clock.steady_now() - seen_since > kStaleLeaseAge;
        if (auto lease = take_session_checkpoint_lease(key, env, clock, unrenewed ? &*seen : nullptr)) {
            return std::move(*lease);
        }
        const auto state = lease_file_state(lock_path);
        if (state != seen) {
            seen = state;
            seen_since = clock.steady_now();
        }
        clock.sleep_for(kLeasePollInterval);
    }
}

SessionCheckpointLease::SessionCheckpointLease(std::filesystem::path lock_path, std::string token)
    : m_lock_path(std::move(lock_path)), m_token(std::move(token)) {}

SessionCheckpointLease::SessionCheckpointLease(std::filesystem::path checkpoint_path, std::filesystem::path lock_path,
                                               std::string token, std::uint64_t device, std::uint64_t inode)
    : m_checkpoint_path(std::move(checkpoint_path)),
      m_lock_path(std::move(lock_path)),
      m_token(std::move(token)),
      m_device(device),
      m_inode(inode) {}

SessionCheckpointLease::SessionCheckpointLease(SessionCheckpointLease&& other) noexcept
    : m_checkpoint_path(std::move(other.m_checkpoint_path)),
      m_lock_path(std::move(other.m_lock_path)),
      m_token(std::move(other.m_token)),
      m_device(other.m_device),
      m_inode(other.m_inode),
      m_held(other.m_held) {
    other.m_held = false;
}

SessionCheckpointLease& SessionCheckpointLease::operator=(SessionCheckpointLease&& other) noexcept {
    if (this != &other) {
        release_session_checkpoint_lease(*this);
        m_checkpoint_path = std::move(other.m_checkpoint_path);
        m_lock_path = std::move(other.m_lock_path);
        m_token = std::move(other.m_token);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_held = other.m_held;
        other.m_held = false;
    }
    return *this;
}

SessionCheckpointLease::~SessionCheckpointLease() {
    release_session_checkpoint_lease(*this);
}

bool session_checkpoint_lease_is_owned(const SessionCheckpointLease& lease) {
    return lease_file_names(lease.lock_path(), lease.token());
}

void release_session_checkpoint_lease(SessionCheckpointLease& lease) noexcept {
    if (!lease.m_held) {
        return;
    }
    lease.m_held = false;
    try {
        if (session_checkpoint_lease_is_owned(lease)) {
            std::error_code ignored;
            std::filesystem::remove(lease.m_lock_path, ignored);
        }
    } catch (...) {
        // Clean-up must not replace the error that may be on its way; a lock left behind goes stale.
    }
    note_lease_released(lease.m_lock_path.native());
    lease.m_lock_path.clear();
    lease.m_token.clear();
}

bool lease_text_names(std::string_view text, std::string_view token) {
    if (!is_valid_utf8(text)) {
        return false;
    }
    const auto words = split_white_space(text);
    return !words.empty() && words.front() == token;
}

bool lease_file_names(const std::filesystem::path& lock_path, std::string_view token) {
    const LeaseFileDescriptor fd(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd.get() < 0) {
        return false;
    }
    // One byte past the cap tells a file too long to be a lease line.
    std::string text(kLockFileCap + 1, '\0');
    const ssize_t size = read_regular_file_start(fd.get(), text.data(), text.size());
    return size >= 0 && static_cast<std::size_t>(size) <= kLockFileCap &&
           lease_text_names(std::string_view(text).substr(0, static_cast<std::size_t>(size)), token);
}

std::optional<TakenLeaseFile> take_lease_file(const std::filesystem::path& dir, const std::filesystem::path& lock_path,
                                              std::string_view token, std::string_view line,
                                              std::chrono::system_clock::time_point now,
                                              const LeaseFileMessages& messages, const LeaseFileState* unrenewed,
                                              const std::function<void()>& before_takeover,
                                              std::chrono::milliseconds turn_wait) {
    if (auto made = create_lock_file(lock_path, token, line, messages)) {
        return made;
    }
    struct stat st{};
    if (::lstat(lock_path.c_str(), &st) != 0 || !may_take_over(st, now, unrenewed)) {
        return std::nullopt;
    }
    // Two processes may find the same stale lock; the folder lock makes them take turns, and the
    // second one finds the first one's fresh lock and stands back.
    const FolderLock turn(dir, turn_wait, messages.acquiring(lock_path.string()));
    if (::lstat(lock_path.c_str(), &st) == 0) {
        if (!may_take_over(st, now, unrenewed)) {
            return std::nullopt;
        }
        if (before_takeover) {
            before_takeover();
        }
        if (::unlink(lock_path.c_str()) != 0 && errno != ENOENT) {
            throw checkpoint_os_failure(errno).context(messages.removing_stale(lock_path.string()));
        }
    }
    return create_lock_file(lock_path, token, line, messages);
}

std::optional<SessionCheckpoint> load_session_checkpoint(const std::filesystem::path& path) {
    std::string bytes;
    try {
        check_private_path(path, "session checkpoint file");
        bytes = read_regular_file(path.string(), kCheckpointFileCap);
    } catch (const FileError& error) {
        if (error.code() == ENOENT) {
            return std::nullopt;
        }
        throw Error(error).context(context::reading_session_checkpoint(path.string()));
    } catch (const Error& error) {
        throw Error(error).context(context::reading_session_checkpoint(path.string()));
    }
    return with_context([&] { return context::parsing_session_checkpoint(path.string()); },
                        [&] { return parse_session_checkpoint(bytes); });
}

namespace {

// The folder of `target`, made (0700) when missing.
std::filesystem::path checkpoint_parent(const std::filesystem::path& target) {
    std::filesystem::path parent = target.parent_path();
    if (parent.empty()) {
        throw Error("checkpoint path has no parent: " + context::display_path(target.string()));
    }
    with_context([&] { return context::creating_checkpoint_parent(parent.string()); },
                 [&] { create_own_private_dir(parent.string(), kCliConfigDirVariable); });
    return parent;
}

// `write_checkpoint_file` once its folder `parent` is there and swept, if it is to be.
void write_through_temp_file(const std::filesystem::path& target, const std::filesystem::path& parent,
                             std::string_view bytes, const Clock& clock) {
    std::string name = target.filename().string();
    if (name.empty() || !is_valid_utf8(name)) {
        name = "checkpoint.json";
    }
    const std::filesystem::path temp = parent / ("." + name + ".tmp." + std::to_string(::getpid()) + "." +
                                                 std::to_string(nanos_since_epoch(clock.now())));
    HeldTempFile held;
    Fd fd(create_held_temp_file(temp.native(), O_NOFOLLOW, held));
    if (fd.get() < 0) {
        throw checkpoint_os_failure(errno).context(context::creating_checkpoint_temp_file(temp.string()));
    }
    // Whatever fails from here on, the half-made temporary file goes with it.
    auto fail = [&](int code, std::string (*outer)(std::string_view path)) {
        fd.close();
        ::unlink(temp.c_str());
        return checkpoint_os_failure(code).context(outer(temp.string()));
    };
    if (!write_all_to_fd(fd.get(), bytes)) {
        throw fail(errno, context::writing_checkpoint_temp_file);
    }
    if (::fsync(fd.get()) != 0) {
        throw fail(errno, context::syncing_checkpoint_temp_file);
    }
    if (fd.close() != 0) {
        throw fail(errno, context::writing_checkpoint_temp_file);
    }
    DiskFileSystem disk;
    try {
        rename_temp_into_place(disk, temp.string(), target.string());
    } catch (Error& error) {
        ::unlink(temp.c_str());
        error.context(context::installing_checkpoint(target.string()));
        throw;
    }
    // The rename is durable only once the folder that holds the new name has reached the disk.
    Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) {
        throw checkpoint_os_failure(errno).context(context::installing_checkpoint(target.string()));
    }
}

}  // namespace

void save_session_checkpoint(const SessionCheckpointLease& lease, const SessionCheckpoint& checkpoint,
                             const Clock& clock) {
    if (!session_checkpoint_lease_is_owned(lease)) {
        throw Error("session checkpoint worker no longer owns its lease");
    }
    const std::string text = with_context([] { return std::string("serializing session checkpoint"); },
                                          [&] { return serialize_session_checkpoint(checkpoint); });
    // The lease's folder, made and checked when the lease was taken, holds the lease file still.
    write_through_temp_file(lease.checkpoint_path(), lease.checkpoint_path().parent_path(), text, clock);
    renew_lease(lease, clock.now());
}

std::optional<std::int64_t> checkpoint_temp_name_pid(std::string_view name) {
    static constexpr std::string_view kInfix = ".tmp.";
    const auto at = name.rfind(kInfix);
    // A dot and at least one character of the target's name come first.
    if (!name.starts_with('.') || at == std::string_view::npos || at < 2) {
        return std::nullopt;
    }
    const std::string_view stamp = name.substr(at + kInfix.size());
    const auto dot = stamp.find('.');
    if (dot == std::string_view::npos || !decimal_pid(stamp.substr(dot + 1))) {
        return std::nullopt;
    }
    return decimal_pid(stamp.substr(0, dot));
}

void write_checkpoint_file(const std::filesystem::path& target, std::string_view bytes, const Clock& clock,
                           const ProcessProbe& running) {
    const std::filesystem::path parent = checkpoint_parent(target);
    DiskFileSystem disk;
    remove_ended_runs_temp_files(disk, parent.string(), checkpoint_temp_name_pid, running, clock.now());
    write_through_temp_file(target, parent, bytes, clock);
}

}  // namespace tolv
