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

#include "core/error.h"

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
};

void open_lock_file(const std::string& path, OpenedLockFile& opened) {
    opened.file.reset(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (opened.file.get() < 0) {
        opened.unopened = errno;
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
    if (opened.st.st_uid != file_user_id()) {
        throw Error(owned_by_another_user("the lock file " + path, opened.st.st_uid));
    }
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
Replacing replace_lock_file(const std::string& path, const struct stat& found, FileLockCall lock) {
    const std::string fresh_path = path + ".new";
    Replacing result;
    OpenedLockFile fresh;
    open_lock_file(fresh_path, fresh);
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
                               const StillHeld& still_held) {
    OwnLockFile result;
    std::optional<LockHolder> holder;
    for (;;) {
        OpenedLockFile opened;
        open_lock_file(path, opened);
        if (opened.file.get() < 0) {
            result.unopened = opened.unopened;
            return result;
        }
        const int fd = opened.file.get();
        const bool replace = !this_users_alone(opened.st);
        if (lock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now{};
            if (!replace && ::fstat(fd, &now) == 0 && this_users_alone(now) && lock_file_still_at(fd, path)) {
                result.fd = opened.file.release();
                return result;
            }
            if (replace) {
                // Held while it is replaced: no one else holds it meanwhile.
                const Replacing replaced = replace_lock_file(path, opened.st, lock);
                if (replaced.fd >= 0 || replaced.no_locks != 0 || replaced.unopened != 0) {
                    return OwnLockFile{replaced.fd, replaced.no_locks, replaced.unopened};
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
                // OpenedLockFile while it was open to others. Marked first, so that no run of this user takes it
                // from now on; replaced once it is shown to be held by none of them.
                (void)::fchmod(fd, 0400);
                continue;
            }
            if (replace && !held_by_this_user(holder)) {
                const Replacing replaced = replace_lock_file(path, opened.st, lock);
                if (replaced.fd >= 0 || replaced.no_locks != 0 || replaced.unopened != 0) {
                    return OwnLockFile{replaced.fd, replaced.no_locks, replaced.unopened};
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
            return FolderLockTaken::PassedOver;
        }
        if (!pauses.wait()) {
            throw Error(still_held(holder));
        }
    }
}

LockTaker own_lock_taker(std::chrono::milliseconds bound, StillHeld still_held, FileLockCall lock) {
    LockTaker taker;
    taker.on_disk = [bound, still_held = std::move(still_held), lock = lock != nullptr ? lock : ::flock](
                        const std::string& path, int& no_locks) -> std::unique_ptr<FileLock> {
        LockPauses pauses(bound);
        const OwnLockFile taken = take_own_lock_file(path, pauses, lock, still_held);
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
