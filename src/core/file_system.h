// Files behind a narrow interface. Handlers, importers and state files reach the disk only through
// `FileSystem`, so tests can run them on an in-memory tree as well as on real folders.
//
// Paths are UTF-8 texts as the operating system takes them. Nothing here follows a symbolic link
// unless its name says so, and opening never blocks: a FIFO, a device or a folder is refused before a
// byte is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/leftover_files.h"
#include "core/signal_give_back.h"

namespace tolv {

enum class FileType : std::uint8_t {
    Missing,
    Regular,
    Directory,
    Symlink,
    Other,  // FIFO, socket, device
};

struct FileInfo {
    FileType type = FileType::Missing;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;  // nanoseconds since the epoch
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> born_ns;  // creation time, where the file system keeps it
    unsigned mode = 0;                     // permission bits (07777)
    // The last change of the file's text or of its entry (ctime), which no program can set back; a
    // file system that keeps no such time gives the modification time.
    std::int64_t changed_ns = 0;
    // The user and group that own it, where the file system keeps owners.
    std::optional<std::uint32_t> owner;
    std::optional<std::uint32_t> group;

    bool exists() const { return type != FileType::Missing; }
};

struct DirEntry {
    std::string name;
    FileType type = FileType::Missing;  // as the entry itself is: a link is Symlink, never its target
};

// A failed file operation. The message is the operating system's ("No such file or directory");
// callers add the path as context. `code` is the errno value (ENOENT, EISDIR, ...) or 0.
class FileError : public Error {
public:
    FileError(std::string message, int code) : Error(std::move(message)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// An open regular file, read front to back.
class ReadStream {
public:
    virtual ~ReadStream() = default;
    // Up to `size` bytes into `buffer`; 0 at the end. Throws `FileError`.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // What the file this reads is now (the disk's: fstat of its descriptor, its links followed, no
    // creation time), for a reader that checks what it read against an earlier look at the path; none
    // where the stream cannot tell.
    virtual std::optional<FileInfo> file_now() const { return std::nullopt; }
};

// An exclusive lock held on a file until `release` or destruction.
class FileLock {
public:
    virtual ~FileLock() = default;
    // Gives the lock up; a failure is reported (the file is closed either way). Throws `FileError`.
    virtual void release() = 0;
};

// Takes the lock of one of the program's own lock files on the disk (`own_lock_taker` of own_locks.h):
// who holds a lock, and how long it is waited for, are judged above this layer, which only hands it the
// path.
struct LockTaker {
    // The lock of `path`, held; none where the file system keeps no locks (`no_locks`, then set, tells
    // why). Throws `FileError`, or `Error` where another's hold outlasted the bound.
    std::function<std::unique_ptr<FileLock>(const std::string& path, int& no_locks)> on_disk;
    // Why no lock was taken where the file system keeps none (an errno value); 0 otherwise.
    int no_locks = 0;
};

// A read lease on a regular file: while it is held, another process that opens the file for writing,
// or cuts it, waits in that call until the lease is given up (or for the system's bound, 45 seconds by
// default), and the holder can tell that one came. Given up on destruction.
class ReadLease {
public:
    virtual ~ReadLease() = default;
    // Whether another process has opened the file for writing, or cut it, since the lease was taken:
    // it waits for the lease to go, and what was read meanwhile is about to be rewritten.
    virtual bool broken() const = 0;
};

// What asking for a read lease found.
struct ReadLeaseAsked {
    enum class Outcome : std::uint8_t {
        Taken,             // no other process holds the file open for writing: `lease` holds it
        WrittenElsewhere,  // another process holds it open for writing
        Unknown,           // no lease to be had: the file's times must tell
    };
    Outcome outcome = Outcome::Unknown;
    std::unique_ptr<ReadLease> lease = {};
};

// Where a rename may land.
enum class RenameMode : std::uint8_t {
    Replace,    // over whatever file is there
    NoReplace,  // only where nothing is (EEXIST otherwise)
};

// How a whole-file write puts its file in place.
struct WholeFileWrite {
    unsigned mode = 0600;                         // the permission bits of the file written
    RenameMode into_place = RenameMode::Replace;  // NoReplace: only where nothing is (EEXIST otherwise)
    // Runs once the new file is written and synced, just before the rename: what it throws leaves the
    // path as it is (the temporary file taken away) and goes on to the caller. None: nothing runs.
    std::function<void()> before_rename = {};
};

class DirHandle;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // What is at `path`, not following a final symbolic link (lstat).
    virtual FileInfo info(const std::string& path) const = 0;
    // What is at `path`, following symbolic links (stat).
    virtual FileInfo info_following(const std::string& path) const = 0;
    // The entries of a folder ("." and ".." left out), sorted by name. Throws `FileError`.
    virtual std::vector<DirEntry> list(const std::string& dir) const = 0;
    // Opens a regular file for reading (a final link is followed). Anything else, a FIFO or a
    // device among them, is refused with EINVAL without blocking; a folder with EISDIR. Throws
    // `FileError`.
    virtual std::unique_ptr<ReadStream> open(const std::string& path) const = 0;
    // As `open`, but a final link is not followed: an entry that is a link is refused with ELOOP, so
    // what is read is the entry itself, as it was when opened. The disk opens with O_NOFOLLOW; this
    // default, for twins, looks first and then opens.
    virtual std::unique_ptr<ReadStream> open_entry(const std::string& path) const;
    // The folder `dir` (a final link followed) held for a walk down it (`DirHandle`). This default, for
    // twins, reaches every entry by its whole path. Throws `FileError`.
    virtual std::unique_ptr<DirHandle> open_dir(const std::string& dir) const;
    // The canonical absolute form of an existing path (links resolved), or none.
    virtual std::optional<std::string> real_path(const std::string& path) const = 0;
    virtual std::string current_dir() const = 0;

    // Replaces `path` in one step (a fresh temporary sibling of mode 0600, synced, renamed over it,
    // the folder synced): a crash leaves the old file or the new one, and an ending signal takes the
    // temporary file away (signal_give_back.h). Throws `FileError`; where the temporary file is gone
    // by the rename (a sweep of another machine took it), its message reads "moving {temporary file}
    // into place" over the cause. The temporary siblings of `path` that killed runs left are removed
    // first (`atomic_temp_name_pid`, the rule of leftover_files.h).
    virtual void write_atomic(const std::string& path, std::string_view content) = 0;
    // The same, the new file getting the permission bits `mode` (those of a file it replaces, say). A
    // file system that keeps no modes writes as `write_atomic` does: never wider than asked.
    virtual void write_atomic_with_mode(const std::string& path, std::string_view content, unsigned mode) {
        (void)mode;
        write_atomic(path, content);
    }
    // The same, the content being what `write` puts on the stream it is handed, which goes to the file
    // as it comes: a text made of a value, several times its size, is never held whole. A failed write
    // throws after `write` returns, as `write_atomic`'s does. A file system that keeps its files in
    // memory gathers the text and writes it as `write_atomic`.
    void write_atomic_streamed(const std::string& path, const std::function<void(std::ostream&)>& write) {
        write_whole_file(path, write, WholeFileWrite{});
    }
    // `write_atomic_streamed` with the new file's permission bits and the way it is put in place; with
    // `RenameMode::NoReplace` the temporary file is linked into place only where nothing is, whatever
    // appeared there meanwhile. A file system that keeps its files in memory checks, then writes.
    virtual void write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write,
                                  const WholeFileWrite& how);
    // Writes what `write` puts on its stream into `path`, an existing file that is neither a regular file
    // nor a folder (a FIFO, a device), in place as a shell's `>` does: nothing is created, cut or
    // renamed, and a FIFO waits for its reader. A final link is not followed; a socket is refused, and
    // so is a path that became a regular file or a folder since it was looked at. Throws `FileError`; a
    // file system without such files refuses with ENOTSUP.
    virtual void write_into(const std::string& path, const std::function<void(std::ostream&)>& write);
    // Writes into this process's open descriptor `fd` as it stands (at its offset, appending where it
    // appends), whatever it is open on. What the process's own buffered streams hold goes out first.
    // Throws `FileError` (EBADF for a descriptor that is not open; ENOENT, as a shell says it, for one
    // the disk was told its caller did not hand over); ENOTSUP where there is none.
    virtual void write_into_descriptor(int fd, const std::function<void(std::ostream&)>& write);

    // Writes a file to a place the user names (an output path, a backup, a download), where the name
    // points:
    // - a symbolic link, or a chain of them, stays a link: the file it leads to is replaced whole; a
    //   link that leads nowhere is refused ("{path} is a dangling symbolic link; not replacing it");
    // - a name of one of this process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a
    //   link to one) is written into that descriptor (`write_into_descriptor`, which refuses one the
    //   caller did not hand over), so a log that standard output appends to is neither cut nor replaced;
    // - a FIFO or a device is written into in place (`write_into`); a folder is refused with EISDIR;
    // - a regular file, or nothing, is written whole (`write_whole_file`), a file it replaces keeping
    //   its permission bits and a new one getting `how.mode`.
    // With `RenameMode::NoReplace` none of this applies: whatever is at `path`, a link or a device
    // included, is refused with EEXIST. Returns the descriptor written into where the name was one's
    // (1: the text went onto standard output); none for a file. Throws `FileError` or `Error`.
    std::optional<int> write_user_file(const std::string& path, const std::function<void(std::ostream&)>& write,
                                       const WholeFileWrite& how);
    std::optional<int> write_user_file(const std::string& path, std::string_view content, const WholeFileWrite& how);
    // Writes `content` as the file `name` in the folder `dir`, where the user named the folder but
    // someone else chose the name (a server's offered download name). A link the user named as `dir`,
    // or in it, is followed as in any path the user types; the name is not: only a new file is
    // created (with `mode`) or a regular file of that name replaced whole (keeping its permission
    // bits, set-id bits dropped), never through a link and never into a FIFO, a socket, a device or a
    // folder. Such an entry is left as it is and refused before anything is written or opened:
    // `Error` "{dir}/{name} is a symbolic link; not replacing it" (a directory, a FIFO, a socket, a
    // device; "is not a regular file" for an entry the file system cannot tell more of). A crash
    // leaves the old file or the new one, and a name of the longest length a file may have is saved:
    // the temporary file has a short name of its own (`offered_temp_name_pid`). What another process
    // put in place of the temporary file is never moved into place: `Error` "{dir}/{name} was not
    // saved: its temporary file {temp} was replaced before it was moved into place; what took its
    // place is now {kept}". An entry a failed write names is kept under ".tolv-kept-{pid}-{six hex
    // digits}", which no sweep takes. `name` must be one plain component (EINVAL otherwise). Throws
    // `FileError` (the operating system's message) or `Error`.
    virtual void write_offered_file(const std::string& dir, const std::string& name, std::string_view content,
                                    unsigned mode);
    // Why this user could not change the regular file at `path` (a final link followed) where it lies,
    // as a write into it would be refused: "is read-only for this user", or "belongs to another user"
    // (a file replaced by a rename would become this user's); none when they could, or when nothing is
    // there. A file system that keeps no owners looks at the owner's write permission alone.
    virtual std::optional<std::string> unwritable_reason(const std::string& path) const;
    // Asks for a read lease on the regular file at `path` (a final link followed), which tells whether
    // another process holds it open for writing. `Unknown` where none can be had: leases switched off,
    // a file system without them, a file this user may not lease (another user's), nothing there; and
    // wherever the answer would tell nothing: on the disk, on any file system but a local one (ext4,
    // xfs, btrfs, tmpfs, f2fs, a container's overlay...), whose every writer is a process of this
    // machine. A network or FUSE file system may grant a lease that a write from another machine never
    // breaks, or refuse one where nobody writes (an NFSv4 client without a delegation answers EAGAIN).
    // A file system of one process knows no other writer unless told (the twin's).
    virtual ReadLeaseAsked take_read_lease(const std::string& path) const;
    // Creates `dir` and its missing parents; folders created here get `mode`. Throws `FileError`.
    virtual void make_dirs(const std::string& dir, unsigned mode) = 0;
    // Removes a file (not a folder); false when there was none. Throws `FileError`.
    virtual bool remove(const std::string& path) = 0;

    // The calls of state kept in shared folders, where the order of steps is the point: each is one
    // operating-system call, so a caller composes its own crash-safe sequence. A file system that
    // lacks them refuses with ENOTSUP.

    // Writes `content` to `path` (created with `mode`, or truncated; with `exclusive` only where
    // nothing is, and a file so made that cannot be written whole is removed) and flushes it to the
    // disk before returning. Throws `FileError`.
    virtual void write_file(const std::string& path, std::string_view content, unsigned mode, bool exclusive);
    // Renames within one file system; a folder moves whole. A file system that takes no flags on a
    // rename (a network one, one served through FUSE) refuses the one of `RenameMode::NoReplace`: there
    // a look just before a plain rename stands in for it (a folder cannot be hard-linked into place, as
    // the file writers' files are). It never replaces a folder that holds anything, but what appears at
    // `to` between the look and the rename (a file, an empty folder) would be: `to` must be a name no
    // one else takes meanwhile (drawn with a stamp, or a place its other writers reach under the same
    // lock). Throws `FileError` (EEXIST where something is at `to`).
    void rename(const std::string& from, const std::string& to, RenameMode mode);
    // The one call a rename makes, as the file system takes it: one that takes no flags refuses
    // `RenameMode::NoReplace` with EINVAL (ENOSYS where the call itself is missing). Throws `FileError`.
    virtual void rename_entry(const std::string& from, const std::string& to, RenameMode mode);
    // Flushes a folder's entries (after a rename in it). Throws `FileError`.
    virtual void sync_dir(const std::string& dir);
    // Removes an empty folder; false when there was none. Throws `FileError`.
    virtual bool remove_dir(const std::string& dir);
    // The target of a symbolic link as stored, not followed. Throws `FileError`.
    virtual std::string read_link(const std::string& path) const;
    // Creates a symbolic link at `path` (where nothing is) holding `target` as given. Throws `FileError`.
    virtual void make_symlink(const std::string& target, const std::string& path);
    // An exclusive lock of the whole lock file `path` (made where missing, never truncated or written),
    // on a disk as `taker` takes it; none where the file system keeps no locks (`taker.no_locks` tells
    // why). Throws `FileError`, or the taker's `Error`.
    virtual std::unique_ptr<FileLock> lock_exclusive(const std::string& path, LockTaker& taker);

    // The whole content of a regular file of at most `cap` bytes; a larger file fails with EFBIG
    // ("File too large") after reading no more than `cap` + 1 bytes. Throws `FileError`.
    std::string read_all(const std::string& path, std::size_t cap) const;
    // The same, `read_from` set to what the file read is once it is read (`ReadStream::file_now`): a
    // reader that looked at the path before can tell whether the text is that file's.
    std::string read_all(const std::string& path, std::size_t cap, std::optional<FileInfo>& read_from) const;
};

// Whether a descriptor of this process was handed over by its caller (`Env::descriptor_handed_over`).
using DescriptorProbe = std::function<bool(int fd)>;

// The disk of this process. `running` tells whether the process that named a temporary file of an
// atomic write still runs; the one that no longer does left it behind. Such a file's age is measured
// by this machine's clock, the one the disk's times come from. `handed_over` tells which descriptors
// a name of one may be written into (a run's: those its caller handed over); none: any open one.
// `standard_output` is the run's, flushed through its own buffer before a file goes into a descriptor
// (so a failure to write what it held is kept where the run's end looks, streams.h); none: nothing
// is flushed.
class DiskFileSystem final : public FileSystem {
public:
    DiskFileSystem() = default;
    explicit DiskFileSystem(ProcessProbe running, DescriptorProbe handed_over = {},
                            std::ostream* standard_output = nullptr)
        : m_running(std::move(running)), m_handed_over(std::move(handed_over)), m_standard_output(standard_output) {}

    FileInfo info(const std::string& path) const override;
    FileInfo info_following(const std::string& path) const override;
    std::vector<DirEntry> list(const std::string& dir) const override;
    std::unique_ptr<ReadStream> open(const std::string& path) const override;
    std::unique_ptr<ReadStream> open_entry(const std::string& path) const override;
    std::unique_ptr<DirHandle> open_dir(const std::string& dir) const override;
    std::optional<std::string> real_path(const std::string& path) const override;
    std::string current_dir() const override;
    void write_atomic(const std::string& path, std::string_view content) override;
    void write_atomic_with_mode(const std::string& path, std::string_view content, unsigned mode) override;
    void write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write,
                          const WholeFileWrite& how) override;
    void write_into(const std::string& path, const std::function<void(std::ostream&)>& write) override;
    void write_into_descriptor(int fd, const std::function<void(std::ostream&)>& write) override;
    void write_offered_file(const std::string& dir, const std::string& name, std::string_view content,
                            unsigned mode) override;
    std::optional<std::string> unwritable_reason(const std::string& path) const override;
    ReadLeaseAsked take_read_lease(const std::string& path) const override;
    void make_dirs(const std::string& dir, unsigned mode) override;
    bool remove(const std::string& path) override;
    void write_file(const std::string& path, std::string_view content, unsigned mode, bool exclusive) override;
    void rename_entry(const std::string& from, const std::string& to, RenameMode mode) override;
    void sync_dir(const std::string& dir) override;
    bool remove_dir(const std::string& dir) override;
    std::string read_link(const std::string& path) const override;
    void make_symlink(const std::string& target, const std::string& path) override;
    std::unique_ptr<FileLock> lock_exclusive(const std::string& path, LockTaker& taker) override;

private:
    ProcessProbe m_running = process_is_running;
    DescriptorProbe m_handed_over;
    std::ostream* m_standard_output = nullptr;
};

// The process id of `name` when it is exactly a temporary sibling of an atomic write to a file named
// `target_name`: "{target_name}.tmp-{pid}-{six lower-case hex digits}"; none for any other name.
std::optional<std::int64_t> atomic_temp_name_pid(std::string_view target_name, std::string_view name);
// The process id of `name` when it is exactly a temporary file of `write_offered_file`:
// ".tolv-tmp-{pid}-{six lower-case hex digits}", as short whatever the target's name; none for any
// other name.
std::optional<std::int64_t> offered_temp_name_pid(std::string_view name);

// A path resolved part by part as the system resolves it, for a walk that looks at each entry on the
// way: "." and ".." are taken as they come (".." drops the part before, as the parts taken hold no
// link), and a symbolic link met is replaced by what it holds, its parts resolved in its place.
class PathResolution {
public:
    // `path` absolute, or relative to `current_dir`.
    PathResolution(std::string_view path, std::string_view current_dir);
    // Takes the next part: the path resolved so far, ending in it; none once every part is taken.
    std::optional<std::string> next();
    // The entry `next` reached is a symbolic link holding `target`: it is followed. False past the
    // system's bound of 40 links, which is taken for a loop.
    bool follow(std::string_view target);
    // Whether parts are still to come after the one reached.
    bool more() const { return !m_pending.empty(); }
    // The path resolved so far ("/" for none).
    std::string resolved() const;

private:
    std::vector<std::string> m_done;
    std::vector<std::string> m_pending;  // last part first
    int m_links = 0;
};

// Where a whole-file replacement meant for `path` must go so that a symbolic link there (a settings
// file kept in a dotfiles checkout) stays a link: the file it leads to, links resolved; `path` itself
// when it is no link. Throws `Error` "{path} is a dangling symbolic link; not replacing it" when the
// link leads nowhere, "{path} is a loop of symbolic links; not replacing it" when links lead round.
std::string replacement_target(const FileSystem& fs, const std::string& path);
// Refuses a symbolic link at `path` that leads to nothing, as a write through it would fail: "{path} is
// a dangling symbolic link; not replacing it", or for links that lead round in a loop "{path} is a loop
// of symbolic links; not replacing it". A link that leads to anything (a file, a folder, a
// descriptor's pipe) passes, as does anything that is no link. Throws `Error`.
void refuse_link_to_nothing(const FileSystem& fs, const std::string& path);

// The disk operations under `DiskFileSystem`, for the few readers that run before a run's context
// exists (the configuration file). `running` as for `DiskFileSystem`.
void replace_file_atomically(const std::string& path, std::string_view content, const ProcessProbe& running,
                             unsigned mode = 0600);
// A whole-file replacement of `path` made ready before what it will hold is known, for a caller that
// must not obtain the content (the key a one-time link gives) unless the file can take it. Making one
// does every step of `replace_file_atomically` that needs no content: the temporary siblings of killed
// runs go, the folder is opened for its sync, a file at `path` that no rename may replace (marked
// immutable or append-only) is refused with the rename's own error, and a fresh temporary sibling
// (0600) is created where the rename will happen, given back by an ending signal while this lives.
// `commit` then writes the content, syncs it and renames it over `path`; one never committed takes its
// temporary file away. `path` itself is replaced: a caller that keeps links resolves them first
// (`replacement_target`). Throws `FileError`, as `write_atomic` does.
class PreparedReplacement {
public:
    PreparedReplacement(std::string path, const ProcessProbe& running, const WholeFileWrite& how = WholeFileWrite{});
    PreparedReplacement(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(const PreparedReplacement&) = delete;
    ~PreparedReplacement();

    // Writes `content` into the temporary file and syncs it, so that a file that cannot take that many
    // bytes (a full disk, a file size limit) fails now rather than at `commit`, which writes over it.
    // Throws `FileError`; the temporary file stays, for the caller to drop.
    void rehearse(std::string_view content);
    // Puts `content` in place (once). Throws `FileError`; the temporary file is gone then.
    void commit(std::string_view content);
    // The same, the content being what `write` puts on the stream it is handed (as it comes).
    void commit_streamed(const std::function<void(std::ostream&)>& write);

    // The file this replaces (`path` as given).
    const std::string& path() const { return m_path; }
    // After a commit that failed: its temporary file, holding the content, when it could not be taken
    // away either (its folder made read-only meanwhile); empty otherwise.
    const std::string& left_behind() const { return m_left_behind; }

private:
    void place(const std::function<void(int fd)>& fill);

    std::string m_path;
    WholeFileWrite m_how;
    std::string m_temp;
    std::string m_left_behind;
    HeldTempFile m_held;
    int m_fd = -1;
    int m_dir_fd = -1;
    bool m_rehearsed = false;
};

// A whole-file replacement of `path` written ahead and put in place at a moment of the caller's choosing
// (right after a last look at another file, say), so that nothing slow stands between that look and
// the rename: the content goes at once into a fresh temporary sibling named as `write_atomic`'s (whose
// leftovers of killed runs go first), created with `mode` and synced, and an ending signal takes it
// away until it is placed. `place` renames it over `path`; `sync` then flushes the folder. One never
// placed is removed. `path` itself is replaced (a caller that keeps links resolves them first). Throws
// `FileError`.
class StagedReplacement {
public:
    StagedReplacement(FileSystem& fs, std::string path, std::string_view content, unsigned mode);
    StagedReplacement(const StagedReplacement&) = delete;
    StagedReplacement& operator=(const StagedReplacement&) = delete;
    ~StagedReplacement();

    void place();
    void sync();

private:
    FileSystem& m_fs;
    std::string m_path;
    std::string m_temp;
    HeldTempFile m_held;
};

// The folder `path` lies in: what comes before its last "/" ("/" for one straight under the root, "."
// for a bare name).
std::string parent_of(const std::string& path);

// Creates `dir` and its missing parents; the folder itself gets mode 0700 when created here, and an
// existing one owned by this user loses every permission of group and others (unless it has the
// sticky bit, as shared folders do).
void create_private_dir(const std::string& dir);
// Writes all of `bytes` to `fd`, going on after short writes and interruptions; false on any other
// failure, with errno telling which. Safe in a signal handler (it only calls write).
bool write_all_to_fd(int fd, std::string_view bytes);
// Reads a regular file of at most `cap` bytes without blocking on anything else (see `open`).
std::string read_regular_file(const std::string& path, std::size_t cap);

// Input a command holds whole in memory (a file or standard input to import, a text to store) is
// refused above this size rather than grown until memory runs out.
inline constexpr std::size_t kWholeInputCap = std::size_t{1} << 30;

// What is left of `in` (standard input), read whole when it holds at most `cap` bytes; none when it
// holds more, after reading no more than `cap` + 1 bytes. A read that failed is no end of the input:
// it throws `Error` "reading stdin: {reason}", the reason its buffer kept (streams.h).
std::optional<std::string> read_stream_capped(std::istream& in, std::size_t cap);

// The whole file as UTF-8 text. Throws `Error` "reading {path}: " and the operating system's message,
// "the file is larger than 1 GiB" (a regular file, refused from its size before reading) or "stream
// did not contain valid UTF-8".
std::string read_utf8_file(const FileSystem& fs, const std::string& path);

// The whole file at a path the user named, as `FileSystem::read_all` reads it: a path that holds no
// regular file (a folder, a FIFO, a device), which is refused without being read, is named, "reading
// {path}: Is a directory" or "reading {path}: not a regular file"; other failures as they come.
std::string read_named_file(const FileSystem& fs, const std::string& path, std::size_t cap);

// The leftovers of runs that ended early (leftover_files.h) in one folder:
//
// Removes, by `remove`, each entry of `folder` that `pid_of` reads as left by a run that is over: one
// whose process `running` denies and whose own modification time (`info`, a link's own) is past
// `kLeftoverAgeLimit` at `now`. This process runs, so its own entries stay unless the caller's probe
// knows better (a caller that holds a lock no other work of this process can be under). An entry
// whose removal fails stays for a later run, and a folder that cannot be listed is left as it is:
// nothing reads a leftover.
void remove_ended_runs_entries(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                               const ProcessProbe& running, std::chrono::system_clock::time_point now,
                               const std::function<void(const std::string& path)>& remove);

// The same for temporary files: only a regular file is removed. A link or a folder of such a name was
// never made by a writer of ours, so it is neither followed nor removed.
void remove_ended_runs_temp_files(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                                  const ProcessProbe& running, std::chrono::system_clock::time_point now);

// A folder held for a walk down it: what lies in it is reached from the folder rather than from the
// root, so a walk N levels deep costs in proportion to N, where paths looked up name by name from the
// root cost N² (and a walk down 1,500 levels took most of a second in the kernel alone). `name` is
// one entry of the folder.
//
// What is read in it is read from the folder that was entered, wherever it was moved since, never
// through a link or another folder put at its name: on the disk, from its own descriptor. Where that
// folder can no longer be reached, a call fails rather than read what took its place (ENOENT; ENOTDIR
// where a link is at its name). `FileSystem::open_dir`'s default reaches every entry by its path.
class DirHandle {
public:
    virtual ~DirHandle() = default;
    // As `FileSystem::list` of the folder. Throws `FileError`.
    virtual std::vector<DirEntry> list() const = 0;
    // As `FileSystem::info` of the entry: a link is not followed.
    virtual FileInfo info(const std::string& name) const = 0;
    // As `FileSystem::open` of the entry. Throws `FileError`.
    virtual std::unique_ptr<ReadStream> open(const std::string& name) const = 0;
    // As `FileSystem::open_entry` of the entry: a link is refused (ELOOP). Throws `FileError`.
    virtual std::unique_ptr<ReadStream> open_entry(const std::string& name) const = 0;
    // As `FileSystem::read_link` of the entry. Throws `FileError`.
    virtual std::string read_link(const std::string& name) const = 0;
    // The folder `name` as it is now, a link not followed: an entry that is a link, or anything else
    // but a folder, is refused with ENOTDIR (as the disk's open of a folder without following links
    // refuses a link). Throws `FileError`.
    virtual std::unique_ptr<DirHandle> enter(const std::string& name) const = 0;

    // As `FileSystem::read_all` of the entry.
    std::string read_all(const std::string& name, std::size_t cap) const;
    // The same, a final link not followed (`open_entry`).
    std::string read_entry(const std::string& name, std::size_t cap) const;
};

// Writing a file that must not exist yet, for files named by the user where replacing one that
// appeared since the check would destroy someone's data: writes `content` to a fresh temporary sibling (0600), syncs it, then links it into place only when
// nothing is at `path` (EEXIST otherwise, whatever appeared there meanwhile), and syncs the folder. A
// failure leaves no temporary file behind; those of killed runs (whose process `running` denies, by
// the rule of leftover_files.h) are removed first. Throws `FileError`, named as `write_atomic`'s.
void create_file_atomically(const std::string& path, std::string_view content, const ProcessProbe& running);

// Creates the temporary file `path` of a write exclusively for writing (mode 0600, close-on-exec, and
// `flags` such as O_NOFOLLOW) and, in the same step, hands it to `held`, so that no interrupt falls
// between the two: an ending signal then takes it away until `held` lets it go, once it is in place
// or removed. The descriptor, or -1 with errno set.
int create_held_temp_file(const std::string& path, int flags, HeldTempFile& held);

// Renames the written temporary file `temp` of a write over `path`. Throws `FileError`; where `temp`
// is gone by then (a sweep of another machine took it), its message reads "moving {temp} into place"
// over the cause, as `write_atomic`'s does.
void rename_temp_into_place(FileSystem& fs, const std::string& temp, const std::string& path);

// What only the disk's own streams know: moving a freshly opened `ReadStream` to a byte offset, for
// readers that resume inside a large file, and what the file was when opened.
//
// What the file was when the disk's file system opened it (fstat: its links followed; no creation
// time), so that a reader of thousands of files need not stat each again; none for a stream of any
// other kind.
std::optional<FileInfo> opened_file_info(const ReadStream& stream);

// Moves `stream`, from which nothing has been read yet, to `offset` bytes from its start: a file of
// the disk moves there at once; any other stream reads its way there (an offset beyond the end leaves
// it at the end). Throws `FileError`.
void seek_read_stream(ReadStream& stream, std::uint64_t offset);

}  // namespace tolv
