// The file-system twin: a tree held in memory with files, folders, symbolic links and "other" entries
// (standing for FIFOs and devices), so readers and writers can be tested without touching the disk.
//
//     MemoryFileSystem fs;
//     fs.add_file("/home/me/.codex/sessions/a.jsonl", "{...}\n", 1'700'000'000'000'000'000);
//     fs.add_symlink("/home/me/loop", "/home/me");
//     EXPECT_EQ(fs.content("/home/me/out.json"), "...");
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_system.h"

namespace tolv {

// File times of the memory file system are nanoseconds.
inline constexpr std::int64_t kSecond = 1'000'000'000;

}  // namespace tolv

namespace tolv::test {

class MemoryFileSystem final : public FileSystem {
public:
    MemoryFileSystem();

    // Adders create missing parent folders. Relative paths are taken from the current folder.
    void add_file(const std::string& path, std::string content, std::int64_t modified_ns = 0);
    void add_dir(const std::string& path);
    void add_symlink(const std::string& path, std::string target);
    void add_other(const std::string& path);  // a FIFO or a device: never opened
    void set_current_dir(std::string dir) { m_cwd = std::move(dir); }
    // Reads from files opened from now on hand over at most `bytes` at a time (0: all asked for), as
    // a pipe does: readers must not take a short read for the end.
    void set_read_size(std::size_t bytes) { m_read_size = bytes; }
    // The permission bits of an entry (links followed); files added or written start as 0644 / 0600,
    // files written by `write_file` and folders made by `make_dirs` get the mode asked for.
    void set_mode(const std::string& path, unsigned mode);
    // The modification time of an entry itself (a final link not followed), as `touch -h` sets it.
    void set_modified(const std::string& path, std::int64_t modified_ns);
    // Files written and folders made from now on get `clock`'s time as their modification time, as
    // on a disk; until then they get 1, 2, 3... nanoseconds, in the order of writing. A folder's time
    // stays what it was made with, whatever comes and goes in it.
    void stamp_writes_with(const Clock& clock) { m_stamp_clock = &clock; }
    // Makes the folder `path` (created when missing) and everything under it another file system: a
    // rename between it and the rest fails with EXDEV, as the disk's does, and `info` tells another
    // device.
    void add_mount(const std::string& path);

    // The content of a regular file (links followed), or none.
    std::optional<std::string> content(const std::string& path) const;
    // Every path held, for checks that nothing else was written.
    std::vector<std::string> paths() const;

    // Makes the `n`th changing call from now (1: the next one; writes, renames, removals, folder
    // creation, syncs and locks count, the adders above do not) fail with `code`; 0 disarms. A sweep
    // over n shows what every step of a sequence leaves behind when it fails.
    void fail_change(std::size_t n, int code = EIO) {
        m_fail_at = n == 0 ? 0 : m_changes + n;
        m_fail_code = code;
        m_fail_onward = false;
    }
    // The same for that call and every changing call after it, until disarmed (`fail_change(0)`): the
    // files are left as a kill just before that call leaves them, whatever the run tries after.
    void fail_changes_from(std::size_t n, int code = EIO) {
        fail_change(n, code);
        m_fail_onward = n != 0;
    }
    // Runs `act` at the start of the `n`th changing call from now (counted as `fail_change` counts),
    // before that call does anything: another run working in the same folders meanwhile. Its own
    // changing calls count on. 0 disarms.
    void before_change(std::size_t n, std::function<void()> act) {
        m_before_at = n == 0 ? 0 : m_changes + n;
        m_before = std::move(act);
    }
    // Another process opens the file at `path` (links followed) for writing (`open`), or closes it: while
    // it is open, read leases on the file are refused, and a lease held when it opened it reads as
    // broken. The file's content stays whatever the test makes it.
    void set_open_for_writing(const std::string& path, bool open);
    // Read leases cannot be had from now on (`false`: leases switched off, a file system without them),
    // or can again.
    void set_leases(bool available) { m_leases = available; }
    // Refuses every rename with a flag (`RenameMode::NoReplace`) with `code` from now on, as a file
    // system that takes no flags on a rename does (a network one, one served through FUSE: EINVAL); 0
    // takes them again. A refused rename changes nothing and is not counted as a changing call.
    void refuse_rename_flags(int code = EINVAL) { m_refused_rename_flags = code; }
    // From now on it keeps no locks, as some network file systems: taking one fails with `code` (the
    // taker is told why, and no lock is held); 0 keeps them again.
    void keep_no_locks(int code = ENOLCK) { m_no_locks = code; }
    // Runs `act` with the path at the start of every `open` from now on (a reader's own pace, say), and
    // of every entering of a folder held for a walk (`open_dir`, `DirHandle::enter`); none disarms.
    void before_open(std::function<void(const std::string& path)> act) { m_before_open = std::move(act); }
    // The same at the start of every `take_read_lease`: another process acting right after a reader
    // looked at the file, as a reader asks for its lease once it has looked.
    void before_lease(std::function<void(const std::string& path)> act) { m_before_lease = std::move(act); }
    // The changing calls made so far.
    std::size_t changes() const { return m_changes; }
    // How many exclusive locks are held now.
    int locks_held() const { return m_locks_held; }

    FileInfo info(const std::string& path) const override;
    FileInfo info_following(const std::string& path) const override;
    std::vector<DirEntry> list(const std::string& dir) const override;
    std::unique_ptr<ReadStream> open(const std::string& path) const override;
    std::unique_ptr<ReadStream> open_entry(const std::string& path) const override;
    // As the disk's: a folder entered is held by what it is, wherever it is moved.
    std::unique_ptr<DirHandle> open_dir(const std::string& dir) const override;
    std::optional<std::string> real_path(const std::string& path) const override;
    std::string current_dir() const override { return m_cwd; }
    void write_atomic(const std::string& path, std::string_view content) override;
    void write_atomic_with_mode(const std::string& path, std::string_view content, unsigned mode) override;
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
    class HeldFolder;

    struct Node {
        FileType type = FileType::Regular;
        std::string content;  // a file's bytes, a link's target
        std::int64_t modified_ns = 0;
        std::uint64_t inode = 0;
        unsigned mode = 0644;
    };

    std::string absolute(const std::string& path) const;
    // The path with every link resolved (the last one too when `follow_last`); none when a component
    // is missing or links loop.
    std::optional<std::string> resolve(const std::string& path, bool follow_last) const;
    std::unique_ptr<ReadStream> open_node(const std::string& path, bool follow_last) const;
    // The folder at `resolved` (a path without links; the last part is not followed) held for a walk.
    std::unique_ptr<DirHandle> hold_folder(const std::string& resolved) const;
    std::string file_in_folder(const std::string& path, bool follow_last) const;
    void add_node(const std::string& path, Node node);
    // Creates the missing folders of `dir`: the last one gets `mode`, the others `parent_mode`.
    void create_dirs(const std::string& dir, unsigned mode = 0644, unsigned parent_mode = 0644);
    // The device of a resolved path: 1, or 2 and up for the mounts in the order they were added.
    std::uint64_t device_of(const std::string& resolved) const;
    // Counts one changing call, runs what is armed before it and throws when it is the one armed to
    // fail.
    void change();
    // The modification time of what is written now.
    std::int64_t write_time();

    std::map<std::string, Node> m_nodes;
    std::vector<std::string> m_mounts;
    std::string m_cwd = "/";
    std::uint64_t m_next_inode = 1;
    std::int64_t m_write_clock = 0;
    std::size_t m_changes = 0;
    std::size_t m_fail_at = 0;
    int m_fail_code = 0;
    bool m_fail_onward = false;
    std::size_t m_before_at = 0;
    std::function<void()> m_before;
    std::function<void(const std::string& path)> m_before_open;
    std::function<void(const std::string& path)> m_before_lease;
    const Clock* m_stamp_clock = nullptr;
    std::size_t m_read_size = 0;
    int m_locks_held = 0;
    int m_no_locks = 0;
    // Per file (resolved): whether another process holds it open for writing, and how often one opened it.
    struct Writers {
        bool open = false;
        std::size_t opened = 0;
    };
    std::map<std::string, Writers> m_writers;
    bool m_leases = true;
    int m_refused_rename_flags = 0;
};

}  // namespace tolv::test
