// The disk, where a test acts at the start of chosen calls, as another process (or a signal) would at
// that very moment: before a rename moves anything, or before a whole file is replaced or removed.
//
//     test::HookedDisk disk;
//     disk.before_replace = [](const std::string& path) { test::write_file(path, "theirs"); };
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"

namespace tolv::test {

class HookedDisk : public FileSystem {
public:
    // Runs at the start of every rename, with its two paths.
    std::function<void(const std::string& from, const std::string& to)> before_rename;
    // Runs at the start of every whole-file write (`write_whole_file`) and every removal, with its path.
    std::function<void(const std::string& path)> before_replace;

    FileInfo info(const std::string& path) const override { return m_disk.info(path); }
    FileInfo info_following(const std::string& path) const override { return m_disk.info_following(path); }
    std::vector<DirEntry> list(const std::string& dir) const override { return m_disk.list(dir); }
    std::unique_ptr<ReadStream> open(const std::string& path) const override { return m_disk.open(path); }
    std::optional<std::string> real_path(const std::string& path) const override { return m_disk.real_path(path); }
    std::string current_dir() const override { return m_disk.current_dir(); }
    void write_atomic(const std::string& path, std::string_view content) override {
        m_disk.write_atomic(path, content);
    }
    void write_atomic_with_mode(const std::string& path, std::string_view content, unsigned mode) override {
        m_disk.write_atomic_with_mode(path, content, mode);
    }
    void write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write,
                          const WholeFileWrite& how) override {
        act_before(path);
        m_disk.write_whole_file(path, write, how);
    }
    void write_into(const std::string& path, const std::function<void(std::ostream&)>& write) override {
        m_disk.write_into(path, write);
    }
    void write_into_descriptor(int fd, const std::function<void(std::ostream&)>& write) override {
        m_disk.write_into_descriptor(fd, write);
    }
    std::optional<std::string> unwritable_reason(const std::string& path) const override {
        return m_disk.unwritable_reason(path);
    }
    ReadLeaseAsked take_read_lease(const std::string& path) const override { return m_disk.take_read_lease(path); }
    void make_dirs(const std::string& dir, unsigned mode) override { m_disk.make_dirs(dir, mode); }
    bool remove(const std::string& path) override {
        act_before(path);
        return m_disk.remove(path);
    }
    void write_file(const std::string& path, std::string_view content, unsigned mode, bool exclusive) override {
        m_disk.write_file(path, content, mode, exclusive);
    }
    void rename_entry(const std::string& from, const std::string& to, RenameMode mode) override {
        if (before_rename) {
            before_rename(from, to);
        }
        m_disk.rename_entry(from, to, mode);
    }
    void sync_dir(const std::string& dir) override { m_disk.sync_dir(dir); }
    bool remove_dir(const std::string& dir) override { return m_disk.remove_dir(dir); }
    std::string read_link(const std::string& path) const override { return m_disk.read_link(path); }
    void make_symlink(const std::string& target, const std::string& path) override {
        m_disk.make_symlink(target, path);
    }
    std::unique_ptr<FileLock> lock_exclusive(const std::string& path, LockTaker& taker) override {
        return m_disk.lock_exclusive(path, taker);
    }

private:
    void act_before(const std::string& path) {
        if (before_replace) {
            before_replace(path);
        }
    }

    DiskFileSystem m_disk;
};

}  // namespace tolv::test
