// The program's own locks, each taken within a bound, at which the error names what can be known of
// the holder.
//
// Whoever can open a lock file can hold it as long as they like, so a lock file is this user's alone
// (0600). One found open to others (an earlier build made it 0644), one of another user (root's, left
// by an earlier build's run under sudo), or one held by a process of another user than this one and
// root (who opened it while it was open to them), is replaced by a fresh one: what they hold then locks
// a file that no run looks at. A folder can be opened by whoever could list it once, so a lock of a
// folder (earlier builds lock the configuration folder, capture takes turns on its folders) is waited
// for only where its holder is shown to be a process of this user.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_owners.h"
#include "core/file_system.h"

namespace tolv {

// The call that takes a lock of a whole file, as `flock` does (a test hands one that fails as a file
// system without locks does).
using FileLockCall = int (*)(int fd, int operation);

// What can be known of the holder of a lock, as messages name it: "another tolv run" (a process of
// this user), "process {pid} of another user ({user})", "a process this run cannot see (process
// {pid} took the lock)" (hidden by /proc's mount options, or ended after handing its descriptor on),
// or "a process this run cannot see" (of another PID namespace, or no /proc).
std::string lock_holder_named(const std::optional<LockHolder>& holder);
// "that run" for a holder shown to be this user's, else "it": what the user waits for to end.
std::string lock_holder_ending(const std::optional<LockHolder>& holder);
// Whether the holder is shown to be a process of this user.
bool held_by_this_user(const std::optional<LockHolder>& holder);
// What clears a hold of the lock file `path` by a holder this run cannot see, which a message adds
// after "try again once it has ended": one that opened the file while an earlier build left it open to
// others, or tightened it in place, holds it for as long as it lives, and is told from a run of this
// user's in another PID namespace only by the user: ", or, if no tolv run of yours is under way (one in
// a container included), remove the lock file (rm {path}) and try again". Nothing for a holder shown.
std::string unseen_holder_way_out(const std::optional<LockHolder>& holder, const std::string& path);

// A wait as messages tell it: "25 seconds", "1 second", "100 milliseconds".
std::string lock_wait_shown(std::chrono::milliseconds wait);

// The error at the bound, from what is known of the holder.
using StillHeld = std::function<std::string(const std::optional<LockHolder>& holder)>;

// The pauses of a wait for another's lock on the monotonic clock: short at first (a holder often lets
// go within milliseconds), then every 50 ms, never past the bound.
class LockPauses {
public:
    explicit LockPauses(std::chrono::milliseconds bound);
    // Waits the next pause; false once the bound is past.
    bool wait();
    std::chrono::milliseconds bound() const { return m_bound; }

private:
    std::chrono::milliseconds m_bound;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_pause{1};
};

// What taking a lock file came to: held, or none for one of two reasons.
struct OwnLockFile {
    int fd = -1;       // held, and the file at the path
    int no_locks = 0;  // the file system keeps no locks: why (the lock failed for another reason than a holder)
    int unopened = 0;  // the file can be neither opened nor made (errno; EINVAL: it is no regular file)
};

// Takes an exclusive lock of the lock file `path`, made (0600) where it is missing. One found open to
// others, one of another user (root's, left by a run under sudo), or one held by a process of another
// user than this one and root, is replaced, never one a run of this user may hold: the run that
// replaces it holds the sibling "{path}.new" (made 0600) as it moves it into place, and holds the lock
// from then on. Another's hold is waited for through `pauses`; past them throws `Error`
// `still_held(holder)`. A lock file of another user that the folder does not let this user replace (the
// sticky bit), or a "{path}.new" of another user's, throws `Error` naming what clears it: "the lock file
// {path} is owned by another user ({user}) and cannot be replaced in {folder}[, a folder with the
// sticky bit]: ask {user} to remove it[, or set {moved_by} to a folder of your own]", or, in a folder of
// this user's, "... and could not be replaced: remove it once no tolv run of yours is under way (rm
// {path}), then try again".
OwnLockFile take_own_lock_file(const std::string& path, LockPauses& pauses, FileLockCall lock,
                               const StillHeld& still_held, std::string_view moved_by = {});

// What taking the lock of a folder came to.
enum class FolderLockTaken {
    Held,
    PassedOver,  // its holder is not shown to be this user's
    NoLocks,     // the file system keeps none (`*no_locks` tells why)
};
// Takes an exclusive lock of the folder open as `fd`, waiting through `pauses` where a process of this
// user holds it; past them throws `Error` `still_held(holder)`.
FolderLockTaken take_folder_lock(int fd, LockPauses& pauses, FileLockCall lock, const StillHeld& still_held,
                                 int* no_locks);

// The disk's taker of the lock files of the program's own (`FileSystem::lock_exclusive`): waits at most
// `bound` for another's hold, and past it throws `Error` `still_held(holder)`. `moved_by` (a text that
// outlives the taker) is the variable that puts the lock elsewhere, as `take_own_lock_file` names it.
LockTaker own_lock_taker(std::chrono::milliseconds bound, StillHeld still_held, std::string_view moved_by = {},
                         FileLockCall lock = nullptr);

}  // namespace tolv
