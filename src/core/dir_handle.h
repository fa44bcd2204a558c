// A folder held for a walk down it: what lies in it is reached from the folder rather than from the
// root, so a walk N levels deep costs in proportion to N, where paths looked up name by name from the
// root cost N² (and a walk down 1,500 levels took most of a second in the kernel alone).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace tolv {

// `name` is one entry of the folder.
class DirHandle {
public:
    virtual ~DirHandle() = default;
    // As `FileSystem::list` of the folder. Throws `FileError`.
    virtual std::vector<DirEntry> list() const = 0;
    // As `FileSystem::info_following` of the entry.
    virtual FileInfo info_following(const std::string& name) const = 0;
    // As `FileSystem::open` of the entry. Throws `FileError`.
    virtual std::unique_ptr<ReadStream> open(const std::string& name) const = 0;
    // The folder `name`, a final link followed. Throws `FileError`, maybe only when it is first read.
    virtual std::unique_ptr<DirHandle> enter(const std::string& name) const = 0;

    // As `FileSystem::read_all` of the entry.
    std::string read_all(const std::string& name, std::size_t cap) const;
};

// `dir` of `fs` held for a walk down it: on the disk's file system a folder held open every few levels
// (far fewer descriptors than levels); on any other, every entry reached by its whole path. Throws
// `FileError`, maybe only when the folder is first read.
std::unique_ptr<DirHandle> open_dir_handle(const FileSystem& fs, const std::string& dir);

}  // namespace tolv
