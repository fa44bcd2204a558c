#include "core/own_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/context_messages.h"
#include "core/error.h"
#include "core/output/quoted_literal.h"

namespace tolv {
namespace {

// A descriptor closed with its owner.
class LockFileDescriptor {
public:
    explicit LockFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~LockFileDescriptor() { reset(); }
    LockFileDescriptor(const LockFileDescriptor&) = delete;
    LockFileDescriptor& operator=(const LockFileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

// Whether `lock` failed because another holds the lock, rather than for want of locks.
bool held_by_another(int code) {
    return code == EWOULDBLOCK || code == EINTR;
}

bool same_lock_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file open as `fd` is still the one at `path`: a holder that let go may have removed it,
// or a run replaced it.
bool lock_file_still_at(int fd, const std::string& path) {
    struct stat held{};
    struct stat there{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &there) == 0 && same_lock_file(held, there);
}

// A lock file no other user can have opened since it was made as it is: this user's alone. Anything
// else (0644 as earlier builds made it, 0400 as a run marks one it is about to replace) is replaced.
bool this_users_alone(const struct stat& st) {
    return (st.st_mode & 07777) == 0600;
}

bool of_a_stranger(const std::optional<LockHolder>& holder) {
    return holder && holder->uid && *holder->uid != file_user_id() && *holder->uid != 0;
}

// A lock file open, made 0600 where it is missing; the caller judges what it found.
struct OpenedLockFile {
    LockFileDescriptor file;
    struct stat st{};
    int unopened = 0;
    // Another user's: open where it could be opened, else only looked at (`st`), the folder's sticky bit
    // refusing the open of another's file as a creation (fs.protected_regular), or the file being
    // unreadable to this user.
    bool of_another_user = false;
};

void open_lock_file(const std::string& path, OpenedLockFile& opened) {
    opened.file.reset(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (opened.file.get() < 0) {
        opened.unopened = errno;
        if (opened.unopened == EACCES && ::lstat(path.c_str(), &opened.st) == 0 && S_ISREG(opened.st.st_mode) &&
            opened.st.st_uid != file_user_id()) {
            opened.of_another_user = true;
        }
        return;
    }
    if (::fstat(opened.file.get(), &opened.st) != 0) {
        opened.unopened = errno;
        opened.file.reset();
        return;
    }
    if (!S_ISREG(opened.st.st_mode)) {
        opened.unopened = EINVAL;
        opened.file.reset();
        return;
    }
    opened.of_another_user = opened.st.st_uid != file_user_id();
}

// Why a lock file of another user that could not be replaced stops the run, and what clears it. Where
// the folder is this user's, the user may remove it; elsewhere (a configuration folder shared with the
// sticky bit, one this user may not write) only its owner, the folder's or root may: the way out that
// needs none of them is the variable that puts the lock elsewhere (`moved_by`, none: no variable does).
Error lock_file_of_another_user(const std::string& path, std::uint32_t owner, std::string_view moved_by) {
    const std::string shown = context::display_path(path);
    const std::string user = user_shown(owner);
    std::string message = "the lock file " + shown + " is owned by another user (" + user + ")";
    const std::string folder = parent_of(path);
    struct stat in{};
    const bool seen = ::stat(folder.c_str(), &in) == 0;
    if (seen && in.st_uid == file_user_id()) {
        return Error(message + " and could not be replaced: remove it once no tolv run of yours is under way (rm " +
                     shell_word(shown) + "), then try again");
    }
    message += " and cannot be replaced in " + context::display_path(folder);
    if (seen && (in.st_mode & S_ISVTX) != 0) {
        message += ", a folder with the sticky bit";
    }
    message += ": ask " + user + " to remove it";
    if (!moved_by.empty()) {
        message += ", or set " + std::string(moved_by) + " to a folder of your own";
    }
    return Error(message);
}

// Whether a failed replacement of another user's lock file was the folder's refusal.
bool refused_by_the_folder(int code) {
    return code == EACCES || code == EPERM;
}

// What a try at replacing a lock file came to.
struct Replacing {
    int fd = -1;       // the fresh file, held and in place
    int no_locks = 0;  // as `OwnLockFile`
    int unopened = 0;
};

// Puts a fresh lock file in place of the one found at `path` (`found`), unless another file is there
// by now. Replacing runs take turns on "{path}.new": the one that holds it moves it into place where
// the file found is still there, so no run ever moves a file over one that another has put in place
// (and may hold). Nothing when another run replaces it now.
Replacing replace_lock_file(const std::string& path, const struct stat& found, FileLockCall lock,
                            std::string_view moved_by) {
    const std::string fresh_path = path + ".new";
    Replacing result;
    OpenedLockFile fresh;
    open_lock_file(fresh_path, fresh);
    // Another user's turn, left as their run was cut short: theirs to remove, as only they can know
    // that no run of theirs is under way.
    if (fresh.of_another_user) {
        throw lock_file_of_another_user(fresh_path, fresh.st.st_uid, moved_by);
    }
    if (fresh.file.get() < 0) {
        result.unopened = fresh.unopened;
        return result;
    }
    if (lock(fresh.file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (!held_by_another(errno)) {
            result.no_locks = errno;
        }
        return result;
    }
    if (!lock_file_still_at(fresh.file.get(), fresh_path)) {
        // The run before moved it into place meanwhile.
        return result;
    }
    // One a run left as it was cut short, or made under a narrow umask.
    (void)::fchmod(fresh.file.get(), 0600);
    struct stat there{};
    if (::lstat(path.c_str(), &there) != 0 || !same_lock_file(there, found)) {
        (void)::unlink(fresh_path.c_str());
        return result;
    }
    if (::rename(fresh_path.c_str(), path.c_str()) != 0) {
        result.unopened = errno;
        (void)::unlink(fresh_path.c_str());
        return result;
    }
    result.fd = fresh.file.release();
    return result;
}

class OwnFileLock final : public FileLock {
public:
    explicit OwnFileLock(int fd) : m_fd(fd) {}
    ~OwnFileLock() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OwnFileLock(const OwnFileLock&) = delete;
    OwnFileLock& operator=(const OwnFileLock&) = delete;

    void release() override {
        if (m_fd < 0) {
            return;
        }
        const int fd = std::exchange(m_fd, -1);
        const bool unlocked = ::flock(fd, LOCK_UN) == 0;
        const int unlock_errno = errno;
        ::close(fd);
        if (!unlocked) {
            throw FileError(std::strerror(unlock_errno), unlock_errno);
        }
    }

private:
    int m_fd;
};

}  // namespace

std::string lock_holder_named(const std::optional<LockHolder>& holder) {
    if (held_by_this_user(holder)) {
        return "another tolv run";
    }
    if (holder && holder->uid) {
        return "process " + std::to_string(holder->pid) + " of another user (" + user_shown(*holder->uid) + ")";
    }
    if (holder) {
        return "a process this run cannot see (process " + std::to_string(holder->pid) + " took the lock)";
    }
    return "a process this run cannot see";
}

std::string lock_holder_ending(const std::optional<LockHolder>& holder) {
    return held_by_this_user(holder) ? "that run" : "it";
}

bool held_by_this_user(const std::optional<LockHolder>& holder) {
    return holder && holder->uid && *holder->uid == file_user_id();
}

std::string unseen_holder_way_out(const std::optional<LockHolder>& holder, const std::string& path) {
    if (holder && holder->uid) {
        return {};
    }
    return ", or, if no tolv run of yours is under way (one in a container included), remove the lock file (rm " +
           shell_word(context::display_path(path)) + ") and try again";
}

std::string lock_wait_shown(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 != 0) {
        return std::to_string(wait.count()) + " milliseconds";
    }
    const auto seconds = wait.count() / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

LockPauses::LockPauses(std::chrono::milliseconds bound)
    : m_bound(bound), m_deadline(std::chrono::steady_clock::now() + bound) {}

bool LockPauses::wait() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= m_deadline) {
        return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(m_pause, m_deadline - now));
    m_pause = std::min(m_pause * 2, std::chrono::milliseconds{50});
    return true;
}

OwnLockFile take_own_lock_file(const std::string& path, LockPauses& pauses, FileLockCall lock,
                               const StillHeld& still_held, std::string_view moved_by) {
    OwnLockFile result;
    std::optional<LockHolder> holder;
    // Puts a fresh file in place of the one judged; what the try came to, where it came to anything.
    const auto replaced = [&](const OpenedLockFile& judged) -> std::optional<OwnLockFile> {
        const Replacing fresh = replace_lock_file(path, judged.st, lock, moved_by);
        if (judged.of_another_user && fresh.fd < 0 && refused_by_the_folder(fresh.unopened)) {
            throw lock_file_of_another_user(path, judged.st.st_uid, moved_by);
        }
        if (fresh.fd >= 0 || fresh.no_locks != 0 || fresh.unopened != 0) {
            return OwnLockFile{fresh.fd, fresh.no_locks, fresh.unopened};
        }
        return std::nullopt;
    };
    for (;;) {
        OpenedLockFile opened;
        open_lock_file(path, opened);
        if (opened.file.get() < 0 && opened.of_another_user) {
            // Not even readable to this user, so no run of this user holds it.
            if (auto done = replaced(opened)) {
                return *done;
            }
            if (!pauses.wait()) {
                throw Error(still_held(holder));
            }
            continue;
        }
        if (opened.file.get() < 0) {
            result.unopened = opened.unopened;
            return result;
        }
        const int fd = opened.file.get();
        // Another user's file (root's, left by a run under sudo; a neighbour's) is theirs to hold as
        // long as they like, whatever its mode: it is replaced as one open to others is.
        const bool replace = !this_users_alone(opened.st) || opened.of_another_user;
        if (lock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now{};
            if (!replace && ::fstat(fd, &now) == 0 && this_users_alone(now) && lock_file_still_at(fd, path)) {
                result.fd = opened.file.release();
                return result;
            }
            if (replace) {
                // Held while it is replaced: no one else holds it meanwhile.
                if (auto done = replaced(opened)) {
                    return *done;
                }
            }
            // Replaced, or marked to be, as it was taken: the one there now is taken, within the bound.
            holder.reset();
        } else {
            const int code = errno;
            if (!held_by_another(code)) {
                result.no_locks = code;
                return result;
            }
            holder = lock_holder(fd);
            if (of_a_stranger(holder) && !replace) {
                // Opened while it was open to others. Marked first, so that no run of this user takes it from
                // now on; replaced once it is shown to be held by none of them.
                (void)::fchmod(fd, 0400);
                continue;
            }
            if (replace && !held_by_this_user(holder)) {
                if (auto done = replaced(opened)) {
                    return *done;
                }
            }
        }
        opened.file.reset();
        if (!pauses.wait()) {
            throw Error(still_held(holder));
        }
    }
}

FolderLockTaken take_folder_lock(int fd, LockPauses& pauses, FileLockCall lock, const StillHeld& still_held,
                                 int* no_locks) {
    for (;;) {
        if (lock(fd, LOCK_EX | LOCK_NB) == 0) {
            return FolderLockTaken::Held;
        }
        const int code = errno;
        if (!held_by_another(code)) {
            if (no_locks != nullptr) {
                *no_locks = code;
            }
            return FolderLockTaken::NoLocks;
        }
        const auto holder = lock_holder(fd);
        if (!held_by_this_user(holder)) {
            // One that /proc names no holder for may have been let go in the meantime.
            if (!holder && lock(fd, LOCK_EX | LOCK_NB) == 0) {
                return FolderLockTaken::Held;
            }
            return FolderLockTaken::PassedOver;
        }
        if (!pauses.wait()) {
            throw Error(still_held(holder));
        }
    }
}

LockTaker own_lock_taker(std::chrono::milliseconds bound, StillHeld still_held, std::string_view moved_by,
                         FileLockCall lock) {
    LockTaker taker;
    taker.on_disk = [bound, still_held = std::move(still_held), moved_by, lock = lock != nullptr ? lock : ::flock](
                        const std::string& path, int& no_locks) -> std::unique_ptr<FileLock> {
        LockPauses pauses(bound);
        const OwnLockFile taken = take_own_lock_file(path, pauses, lock, still_held, moved_by);
        if (taken.unopened == EINVAL) {
            throw FileError("not a regular file", EINVAL);
        }
        if (taken.unopened != 0) {
            throw FileError(std::strerror(taken.unopened), taken.unopened);
        }
        if (taken.fd < 0) {
            no_locks = taken.no_locks;
            return nullptr;
        }
        no_locks = 0;
        return std::make_unique<OwnFileLock>(taken.fd);
    };
    return taker;
}

}  // namespace tolv
