#include "core/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <utility>
#include <vector>

#include "core/context_messages.h"
#include "core/error.h"
#include "core/output/unicode_text.h"
#include "core/signal_give_back.h"
#include "core/streams.h"

namespace tolv {
namespace {

FileError os_error(int code) {
    // A call the system could not make for want of memory is memory run out, never a file that is not
    // there or cannot be read: the run ends with that error, whatever its caller makes of a file's.
    if (code == ENOMEM) {
        throw std::bad_alloc();
    }
    return FileError(std::strerror(code), code);
}

// Paths read from other programs' files can hold a NUL; the system would see only the text before it
// and reach another file than the one named, so such a path names no file at all.
bool names_no_file(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

FileType type_of(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileType::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::Directory;
    }
    if (S_ISLNK(mode)) {
        return FileType::Symlink;
    }
    return FileType::Other;
}

FileInfo info_of(const struct stat& st) {
    FileInfo info;
    info.type = type_of(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modified_ns = file_time_ns(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    info.mode = static_cast<unsigned>(st.st_mode & 07777);
    info.changed_ns = file_time_ns(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    info.owner = static_cast<std::uint32_t>(st.st_uid);
    info.group = static_cast<std::uint32_t>(st.st_gid);
    return info;
}

#if defined(STATX_BTIME)
FileInfo info_of(const struct statx& sx) {
    FileInfo info;
    info.type = type_of(sx.stx_mode);
    info.size = sx.stx_size;
    info.modified_ns = file_time_ns(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    info.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    info.inode = sx.stx_ino;
    info.mode = static_cast<unsigned>(sx.stx_mode & 07777);
    info.changed_ns = file_time_ns(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    info.owner = sx.stx_uid;
    info.group = sx.stx_gid;
    if ((sx.stx_mask & STATX_BTIME) != 0) {
        info.born_ns = file_time_ns(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    }
    return info;
}
#endif

// One call where the kernel has statx (a listing of thousands of files stats each of them); plain
// stat, without the creation time, where a sandbox refuses it. A relative `path` starts at the folder
// `dir` (AT_FDCWD: the current one).
FileInfo stat_at(int dir, const std::string& path, bool follow) {
    if (names_no_file(path)) {
        return FileInfo{};
    }
#if defined(STATX_BTIME)
    struct statx sx{};
    // As stat does, a folder waiting to be mounted is looked at, not mounted.
    const int flags = AT_NO_AUTOMOUNT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(dir, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        return info_of(sx);
    }
    if (errno != ENOSYS && errno != EPERM) {
        return FileInfo{};
    }
#endif
    struct stat st{};
    if (::fstatat(dir, path.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return FileInfo{};
    }
    return info_of(st);
}

class FdReadStream final : public ReadStream {
public:
    FdReadStream(int fd, const struct stat& opened) : m_fd(fd), m_opened(info_of(opened)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // A read that came back short where the file ended when it was opened met the end: the next
        // read would only say so, and a listing reads thousands of small files whole. Once only, so
        // a reader that waits for the file to grow still asks the file again.
        if (m_met_end) {
            m_met_end = false;
            return 0;
        }
        for (;;) {
            const ssize_t n = ::read(m_fd.get(), buffer, size);
            if (n >= 0) {
                const auto got = static_cast<std::size_t>(n);
                m_offset += got;
                m_met_end = got > 0 && got < size && m_offset == m_opened.size;
                return got;
            }
            if (errno != EINTR) {
                throw os_error(errno);
            }
        }
    }

    void seek(std::uint64_t offset) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            throw os_error(EINVAL);
        }
        if (::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
            throw os_error(errno);
        }
        m_offset = offset;
        m_met_end = false;
    }

    const FileInfo& opened() const { return m_opened; }

    std::optional<FileInfo> file_now() const override {
        struct stat st{};
        if (::fstat(m_fd.get(), &st) != 0) {
            return std::nullopt;
        }
        return info_of(st);
    }

private:
    Fd m_fd;
    FileInfo m_opened;
    std::uint64_t m_offset = 0;
    bool m_met_end = false;
};

// Opens `path` (a relative one from `dir`) with `flags` and refuses a folder; `st` is what the open file
// is. Throws `FileError`.
int open_no_folder_at(int dir, const std::string& path, int flags, struct stat& st) {
    const int fd = ::openat(dir, path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw os_error(errno);
    }
    Fd guard(fd);
    if (::fstat(fd, &st) != 0) {
        throw os_error(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        throw os_error(EISDIR);
    }
    return guard.release();
}

// Opens without blocking (a FIFO with no writer would hang a plain open), then refuses anything but a
// regular file before reading. `st` is what the open file is; a relative `path` starts at `dir`;
// `flags` such as O_NOFOLLOW are added to the open's.
int open_regular_at(int dir, const std::string& path, struct stat& st, int flags = 0) {
    if (names_no_file(path)) {
        throw os_error(ENOENT);
    }
    Fd guard(open_no_folder_at(dir, path, O_RDONLY | O_NONBLOCK | flags, st));
    if (!S_ISREG(st.st_mode)) {
        throw FileError("not a regular file", EINVAL);
    }
    // Of the status flags F_SETFL changes, only O_NONBLOCK was asked for: clearing them all clears it.
    ::fcntl(guard.get(), F_SETFL, 0);
    return guard.release();
}

// An atomic write's temporary sibling: the target's name, this, the process id, "-" and six lower-case
// hex digits (`random_suffix`).
constexpr std::string_view kAtomicTempInfix = ".tmp-";
constexpr std::size_t kRandomSuffixDigits = 6;
// An offered file's temporary sibling (`FileSystem::write_offered_file`): this, then the same stamp.
// Short whatever the name it stands in for, which may be as long as a name can be.
constexpr std::string_view kOfferedTempPrefix = ".tolv-tmp-";

std::string random_suffix() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06x", digits(device));
    return buffer;
}

// `create_held_temp_file` of the entry `name` of the folder `dir` (AT_FDCWD: the current one), which
// the ending signals know as `recorded`, the path that reaches it from the current folder.
int create_held_temp_file_at(int dir, const std::string& name, const std::string& recorded, int flags,
                             HeldTempFile& held) {
    const SignalsDeferred deferred;
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | flags, 0600);
    if (fd >= 0) {
        held = HeldTempFile(recorded);
    }
    return fd;
}

// Hands `take` this run's stamps ("{pid}-" and `random_suffix`) for a new name until it takes one
// (true), or fails for another reason than a taken name (errno other than EEXIST): whether it took one,
// errno telling why not.
bool take_stamped_name(const std::function<bool(const std::string& stamp)>& take) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (take(std::to_string(::getpid()) + "-" + random_suffix())) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// A new temporary file in the folder `dir`, named `stem` followed by this run's stamp, drawn again
// while the name is taken; `recorded_stem` is `stem` as reached from the current folder, for the ending
// signals. Its name goes to `name`; throws `FileError`.
int create_stamped_temp_file(int dir, const std::string& stem, const std::string& recorded_stem, int flags,
                             HeldTempFile& held, std::string& name) {
    int fd = -1;
    if (!take_stamped_name([&](const std::string& stamp) {
            name = stem + stamp;
            fd = create_held_temp_file_at(dir, name, recorded_stem + stamp, flags, held);
            return fd >= 0;
        })) {
        throw os_error(errno);
    }
    return fd;
}

void write_all(int fd, std::string_view content) {
    if (!write_all_to_fd(fd, content)) {
        throw os_error(errno);
    }
}

void sync_folder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw os_error(errno);
    }
    Fd guard(fd);
    if (::fsync(fd) != 0 && errno != EINVAL) {
        throw os_error(errno);
    }
}

void make_dirs_with_mode(const std::string& given, unsigned mode) {
    // "a/b/" names the folder b.
    std::string dir = given;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    if (dir.empty()) {
        return;
    }
    struct stat st{};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return;
        }
        throw os_error(ENOTDIR);
    }
    const std::string parent = parent_of(dir);
    if (parent != dir && parent != "." && parent != "/") {
        make_dirs_with_mode(parent, 0755);
    }
    if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        throw os_error(errno);
    }
}

// How much to ask for next when reading at most `cap` bytes and `held` are read: one byte past the
// cap at the most, so that more than `cap` is seen without reading it all.
std::size_t next_read_size(std::size_t held, std::size_t cap, std::size_t buffer_size) {
    const std::size_t left = cap - std::min(cap, held);
    return left < buffer_size ? left + 1 : buffer_size;
}

// The rest of `stream`, at most `cap` bytes (EFBIG past them).
std::string read_capped(ReadStream& stream, std::size_t cap) {
    std::string content;
    // A file that says its size is read into room made once: grown as it is read, the text would be
    // copied at each doubling, the last copy held beside the text for a moment.
    if (const auto info = opened_file_info(stream); info && info->type == FileType::Regular && info->size <= cap) {
        content.reserve(static_cast<std::size_t>(info->size));
    }
    char buffer[65536];
    for (;;) {
        const std::size_t n = stream.read(buffer, next_read_size(content.size(), cap, sizeof buffer));
        if (n == 0) {
            return content;
        }
        content.append(buffer, n);
        if (content.size() > cap) {
            throw os_error(EFBIG);
        }
    }
}

// The entries of the open folder `fd` (which it closes), as `FileSystem::list` gives them.
std::vector<DirEntry> list_folder(int fd) {
    DIR* handle = ::fdopendir(fd);
    if (handle == nullptr) {
        const int code = errno;
        ::close(fd);
        throw os_error(code);
    }
    std::vector<DirEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        DirEntry item{std::string(name), FileType::Other};
        switch (entry->d_type) {
            case DT_REG: item.type = FileType::Regular; break;
            case DT_DIR: item.type = FileType::Directory; break;
            case DT_LNK: item.type = FileType::Symlink; break;
            case DT_UNKNOWN: {
                struct stat st{};
                item.type = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? type_of(st.st_mode)
                                                                                        : FileType::Missing;
                break;
            }
            default: break;
        }
        entries.push_back(std::move(item));
        errno = 0;
    }
    const int code = errno;
    ::closedir(handle);
    if (code != 0) {
        throw os_error(code);
    }
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

// Opens the folder at `path` (relative: from `dir`) for listing; a final link is followed.
int open_folder_at(int dir, const std::string& path) {
    if (names_no_file(path)) {
        throw os_error(ENOENT);
    }
    const int fd = ::openat(dir, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw os_error(errno);
    }
    return fd;
}

// The target of the link `path` (a relative one from `dir`) as stored. Throws `FileError`.
std::string read_link_at(int dir, const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, path.c_str(), target.data(), target.size());
        if (n < 0) {
            throw os_error(errno);
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Every entry reached by its whole path, for file systems that hold nothing open.
class PathDirHandle final : public DirHandle {
public:
    PathDirHandle(const FileSystem& fs, std::string dir) : m_fs(fs), m_dir(std::move(dir)) {}
    std::vector<DirEntry> list() const override { return m_fs.list(m_dir); }
    FileInfo info(const std::string& name) const override { return m_fs.info(path(name)); }
    std::unique_ptr<ReadStream> open(const std::string& name) const override { return m_fs.open(path(name)); }
    std::unique_ptr<ReadStream> open_entry(const std::string& name) const override {
        return m_fs.open_entry(path(name));
    }
    std::string read_link(const std::string& name) const override { return m_fs.read_link(path(name)); }
    std::unique_ptr<DirHandle> enter(const std::string& name) const override {
        std::string entry = path(name);
        const FileType type = m_fs.info(entry).type;
        if (type != FileType::Directory) {
            throw os_error(type == FileType::Missing ? ENOENT : ENOTDIR);
        }
        return std::make_unique<PathDirHandle>(m_fs, std::move(entry));
    }

private:
    std::string path(const std::string& name) const {
        return !m_dir.empty() && m_dir.back() == '/' ? m_dir + name : m_dir + "/" + name;
    }

    const FileSystem& m_fs;
    std::string m_dir;
};

// Opens the folder `name` of the open folder `dir` as it is, a link refused (ENOTDIR, as O_DIRECTORY
// makes the refusal of O_NOFOLLOW); `st` is what it is. Throws `FileError`.
int open_folder_entry(int dir, const std::string& name, struct stat& st) {
    if (names_no_file(name)) {
        throw os_error(ENOENT);
    }
    Fd guard(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (guard.get() < 0 || ::fstat(guard.get(), &st) != 0) {
        throw os_error(errno);
    }
    return guard.release();
}

// A folder entered on the disk, read from its own descriptor: a link or another folder put in its
// place since it was entered is never read in its stead. A walk thousands of levels deep must not
// hold a descriptor a level (more than a process may have open), so a folder gives its descriptor up
// while a folder below it is read (one every kLevelsPerAnchor levels keeps it). It takes it back when
// next read: through ".." from a folder below it that was done (kept for that, not opened again
// unless needed: a walk mostly goes back up past folders it has done with), which is no link and
// leads to the folder it was entered from wherever that was moved; or else by its name from the
// nearest folder above that kept its descriptor, name by name without following a link. Either way
// only the folder that was entered (its device and inode) is taken: another folder at its name fails
// with ENOENT, a link with ENOTDIR.
class DiskFolder {
public:
    DiskFolder(int fd, const struct stat& st, std::shared_ptr<DiskFolder> above, std::string name)
        : m_fd(fd),
          m_device(st.st_dev),
          m_inode(st.st_ino),
          m_above(std::move(above)),
          m_name(std::move(name)),
          m_level(m_above == nullptr ? 0 : m_above->m_level + 1) {}
    ~DiskFolder() {
        // Only for a folder above that is still held for reading (by more than this one) and has no
        // way back of its own.
        DiskFolder* above = m_above.get();
        if (above == nullptr || m_above.use_count() == 1 || above->m_fd.get() >= 0 || above->m_way_back.get() >= 0) {
            return;
        }
        if (m_fd.get() >= 0) {
            above->m_way_back.reset(m_fd.release());
            above->m_way_back_levels = 1;
        } else if (m_way_back.get() >= 0) {
            above->m_way_back.reset(m_way_back.release());
            above->m_way_back_levels = m_way_back_levels + 1;
        }
    }
    DiskFolder(const DiskFolder&) = delete;
    DiskFolder& operator=(const DiskFolder&) = delete;

    // The folder's descriptor, taken back where it was given up. Throws `FileError`.
    int fd() {
        if (m_fd.get() >= 0) {
            return m_fd.get();
        }
        if (m_way_back.get() >= 0) {
            std::string up = "..";
            for (unsigned level = 1; level < m_way_back_levels; ++level) {
                up += "/..";
            }
            Fd back(::openat(m_way_back.get(), up.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            m_way_back.reset();
            struct stat st{};
            if (back.get() >= 0 && ::fstat(back.get(), &st) == 0 && is(st)) {
                m_fd.reset(back.release());
                return m_fd.get();
            }
        }
        // The folders from this one up to the nearest above that kept its descriptor (the first one
        // entered always keeps it).
        std::vector<DiskFolder*> way;
        DiskFolder* kept = this;
        for (; kept->m_fd.get() < 0; kept = kept->m_above.get()) {
            way.push_back(kept);
        }
        Fd step(-1);
        for (auto folder = way.rbegin(); folder != way.rend(); ++folder) {
            struct stat st{};
            step.reset(open_folder_entry(step.get() >= 0 ? step.get() : kept->m_fd.get(), (*folder)->m_name, st));
            if (!(*folder)->is(st)) {
                throw os_error(ENOENT);
            }
        }
        m_fd.reset(step.release());
        return m_fd.get();
    }
    // A folder below this one is being read: its descriptor goes, unless it is one that keeps it.
    void rest() {
        if (m_level % kLevelsPerAnchor != 0) {
            m_fd.reset();
        }
    }

private:
    static constexpr unsigned kLevelsPerAnchor = 32;

    bool is(const struct stat& st) const { return st.st_dev == m_device && st.st_ino == m_inode; }

    Fd m_fd;
    dev_t m_device;
    ino_t m_inode;
    std::shared_ptr<DiskFolder> m_above;  // none: the first one entered
    std::string m_name;                   // its name in the folder above
    unsigned m_level;                     // the folders above it
    // A folder below that was done, m_way_back_levels below this one, while this one holds no
    // descriptor.
    Fd m_way_back{-1};
    unsigned m_way_back_levels = 0;
};

class DiskDirHandle final : public DirHandle {
public:
    explicit DiskDirHandle(std::shared_ptr<DiskFolder> folder) : m_folder(std::move(folder)) {}

    std::vector<DirEntry> list() const override {
        // A descriptor of its own, the held one's reading position left alone; "." is never a link.
        const int fd = ::openat(m_folder->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            throw os_error(errno);
        }
        return list_folder(fd);
    }
    FileInfo info(const std::string& name) const override { return stat_at(m_folder->fd(), name, false); }
    std::unique_ptr<ReadStream> open(const std::string& name) const override {
        struct stat st{};
        const int fd = open_regular_at(m_folder->fd(), name, st);
        return std::make_unique<FdReadStream>(fd, st);
    }
    std::unique_ptr<ReadStream> open_entry(const std::string& name) const override {
        struct stat st{};
        const int fd = open_regular_at(m_folder->fd(), name, st, O_NOFOLLOW);
        return std::make_unique<FdReadStream>(fd, st);
    }
    std::string read_link(const std::string& name) const override { return read_link_at(m_folder->fd(), name); }
    std::unique_ptr<DirHandle> enter(const std::string& name) const override {
        struct stat st{};
        const int fd = open_folder_entry(m_folder->fd(), name, st);
        auto below = std::make_shared<DiskFolder>(fd, st, m_folder, name);
        m_folder->rest();
        return std::make_unique<DiskDirHandle>(std::move(below));
    }

private:
    std::shared_ptr<DiskFolder> m_folder;
};

}  // namespace

std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::unique_ptr<ReadStream> FileSystem::open_entry(const std::string& path) const {
    if (info(path).type == FileType::Symlink) {
        throw os_error(ELOOP);
    }
    return open(path);
}

std::string FileSystem::read_all(const std::string& path, std::size_t cap) const {
    return read_capped(*open(path), cap);
}

std::string FileSystem::read_all(const std::string& path, std::size_t cap, std::optional<FileInfo>& read_from) const {
    const std::unique_ptr<ReadStream> stream = open(path);
    std::string text = read_capped(*stream, cap);
    read_from = stream->file_now();
    return text;
}

std::string DirHandle::read_all(const std::string& name, std::size_t cap) const {
    return read_capped(*open(name), cap);
}

std::string DirHandle::read_entry(const std::string& name, std::size_t cap) const {
    return read_capped(*open_entry(name), cap);
}

std::unique_ptr<DirHandle> FileSystem::open_dir(const std::string& dir) const {
    const FileType type = info_following(dir).type;
    if (type != FileType::Directory) {
        throw os_error(type == FileType::Missing ? ENOENT : ENOTDIR);
    }
    return std::make_unique<PathDirHandle>(*this, dir);
}

FileInfo DiskFileSystem::info(const std::string& path) const {
    return stat_at(AT_FDCWD, path, false);
}

FileInfo DiskFileSystem::info_following(const std::string& path) const {
    return stat_at(AT_FDCWD, path, true);
}

std::vector<DirEntry> DiskFileSystem::list(const std::string& dir) const {
    return list_folder(open_folder_at(AT_FDCWD, dir));
}

std::unique_ptr<ReadStream> DiskFileSystem::open(const std::string& path) const {
    struct stat st{};
    const int fd = open_regular_at(AT_FDCWD, path, st);
    return std::make_unique<FdReadStream>(fd, st);
}

std::unique_ptr<ReadStream> DiskFileSystem::open_entry(const std::string& path) const {
    struct stat st{};
    const int fd = open_regular_at(AT_FDCWD, path, st, O_NOFOLLOW);
    return std::make_unique<FdReadStream>(fd, st);
}

std::unique_ptr<DirHandle> DiskFileSystem::open_dir(const std::string& dir) const {
    Fd fd(open_folder_at(AT_FDCWD, dir));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) {
        throw os_error(errno);
    }
    return std::make_unique<DiskDirHandle>(std::make_shared<DiskFolder>(fd.release(), st, nullptr, std::string()));
}

std::optional<std::string> DiskFileSystem::real_path(const std::string& path) const {
    if (names_no_file(path)) {
        return std::nullopt;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string DiskFileSystem::current_dir() const {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
        throw os_error(errno);
    }
    std::string result(cwd);
    std::free(cwd);
    return result;
}

void DiskFileSystem::write_atomic(const std::string& path, std::string_view content) {
    replace_file_atomically(path, content, m_running);
}

void DiskFileSystem::write_atomic_with_mode(const std::string& path, std::string_view content, unsigned mode) {
    replace_file_atomically(path, content, m_running, mode);
}

void DiskFileSystem::make_dirs(const std::string& dir, unsigned mode) {
    make_dirs_with_mode(dir, mode);
}

bool DiskFileSystem::remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    throw os_error(errno);
}

namespace {

void rename_temp(const std::string& temp, const std::string& path, bool replace) {
    if (replace) {
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            throw os_error(errno);
        }
        return;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throw os_error(errno);
    }
    // A file system without the no-replace rename: a hard link fails the same way on an existing path.
    if (::link(temp.c_str(), path.c_str()) != 0) {
        throw os_error(errno);
    }
    ::unlink(temp.c_str());
}

// A temporary file gone before its rename (most likely a sweep elsewhere took it for a killed run's)
// is named in the error.
void tell_vanished_temp(FileError& error, const FileSystem& fs, const std::string& temp) {
    if (error.code() == ENOENT && !fs.info(temp).exists()) {
        error.context(context::moving_into_place(temp));
    }
}

// Moves the synced temporary file into place: over whatever is there, or only where nothing is.
void install_temp(const std::string& temp, const std::string& path, bool replace) {
    try {
        rename_temp(temp, path, replace);
    } catch (FileError& error) {
        tell_vanished_temp(error, DiskFileSystem(), temp);
        throw;
    }
}

std::string_view file_name_of(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Sends what is put on it to a file a buffer at a time. The first failure is kept: nothing more is
// written, the stream goes bad, and `finish` throws it.
class FdWriteBuffer final : public std::streambuf {
public:
    explicit FdWriteBuffer(int fd) : m_fd(fd), m_buffer(kBufferBytes) { reset(); }

    // Writes what is left; throws the first failure.
    void finish() {
        if (!drain()) {
            throw os_error(m_errno);
        }
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    // A piece at least as large as the buffer goes to the file from where it lies.
    std::streamsize xsputn(const char* bytes, std::streamsize size) override {
        if (static_cast<std::size_t>(size) < m_buffer.size()) {
            return std::streambuf::xsputn(bytes, size);
        }
        if (!drain() || !send(std::string_view(bytes, static_cast<std::size_t>(size)))) {
            return 0;
        }
        return size;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    void reset() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }

    bool send(std::string_view bytes) {
        if (m_errno == 0 && !write_all_to_fd(m_fd, bytes)) {
            m_errno = errno;
        }
        return m_errno == 0;
    }

    bool drain() {
        const bool sent = send(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        reset();
        return sent;
    }

    int m_fd;
    int m_errno = 0;
    std::vector<char> m_buffer;
};

// Hands `write` a stream onto `fd` and writes what it puts there; throws the first failure.
void write_streamed_to_fd(int fd, const std::function<void(std::ostream&)>& write) {
    FdWriteBuffer buffer(fd);
    std::ostream out(&buffer);
    write(out);
    buffer.finish();
}


}  // namespace

namespace {

// Whether no rename may replace what is at `path`, whoever asks: a file marked immutable or
// append-only can be neither replaced nor removed.
bool marked_unreplaceable(const std::string& path) {
#if defined(STATX_ATTR_IMMUTABLE) && defined(STATX_ATTR_APPEND)
    struct statx sx{};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) != 0) {
        return false;
    }
    return (sx.stx_attributes & sx.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
#else
    (void)path;
    return false;
#endif
}

}  // namespace

PreparedReplacement::PreparedReplacement(std::string path, const ProcessProbe& running, const WholeFileWrite& how)
    : m_path(std::move(path)), m_how(how) {
    // A run killed between writing its temporary file and the rename left it, config.json's with the
    // API key in it; only this target's own are looked at.
    DiskFileSystem disk;
    const std::string dir = parent_of(m_path);
    remove_ended_runs_temp_files(
        disk, dir,
        [target = file_name_of(m_path)](std::string_view name) { return atomic_temp_name_pid(target, name); }, running,
        std::chrono::system_clock::now());
    // Everything a write can be refused for before its content is in hand is asked now; what is left is
    // writing into a file already made, and the rename.
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        throw os_error(errno);
    }
    if (m_how.into_place == RenameMode::Replace && marked_unreplaceable(m_path)) {
        throw os_error(EPERM);
    }
    const std::string stem = m_path + std::string(kAtomicTempInfix);
    m_fd = create_stamped_temp_file(AT_FDCWD, stem, stem, 0, m_held, m_temp);
    m_dir_fd = folder.release();
}

PreparedReplacement::~PreparedReplacement() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (m_dir_fd >= 0) {
        ::close(m_dir_fd);
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
    }
}

void PreparedReplacement::rehearse(std::string_view content) {
    if (m_fd < 0) {
        throw os_error(EBADF);
    }
    m_rehearsed = true;
    write_all(m_fd, content);
    if (::fsync(m_fd) != 0) {
        throw os_error(errno);
    }
}

void PreparedReplacement::commit(std::string_view content) {
    place([content](int fd) { write_all(fd, content); });
}

void PreparedReplacement::commit_streamed(const std::function<void(std::ostream&)>& write) {
    place([&write](int fd) { write_streamed_to_fd(fd, write); });
}

void PreparedReplacement::place(const std::function<void(int fd)>& fill) {
    if (m_fd < 0) {
        throw os_error(EBADF);
    }
    try {
        Fd guard(std::exchange(m_fd, -1));
        // Over a rehearsal, from the start, cut where the content ends: the blocks the rehearsal took
        // are written again, where a file cut first would have to be given new ones.
        if (m_rehearsed && ::lseek(guard.get(), 0, SEEK_SET) != 0) {
            throw os_error(errno);
        }
        fill(guard.get());
        if (m_rehearsed) {
            const off_t end = ::lseek(guard.get(), 0, SEEK_CUR);
            if (end < 0 || ::ftruncate(guard.get(), end) != 0) {
                throw os_error(errno);
            }
        }
        // Created 0600 so nobody else can open it meanwhile; widened (never beyond the mode) once written.
        if ((m_how.mode & 07777) != 0600 && ::fchmod(guard.get(), static_cast<mode_t>(m_how.mode & 07777)) != 0) {
            throw os_error(errno);
        }
        if (::fsync(guard.get()) != 0) {
            throw os_error(errno);
        }
        if (::close(guard.release()) != 0) {
            throw os_error(errno);
        }
        if (m_how.before_rename) {
            m_how.before_rename();
        }
        install_temp(m_temp, m_path, m_how.into_place == RenameMode::Replace);
    } catch (...) {
        if (::unlink(m_temp.c_str()) != 0 && errno != ENOENT) {
            m_left_behind = m_temp;
        }
        m_temp.clear();
        throw;
    }
    m_temp.clear();
    const Fd folder(std::exchange(m_dir_fd, -1));
    if (::fsync(folder.get()) != 0 && errno != EINVAL) {
        throw os_error(errno);
    }
}

StagedReplacement::StagedReplacement(FileSystem& fs, std::string path, std::string_view content, unsigned mode)
    : m_fs(fs), m_path(std::move(path)) {
    const std::string name(file_name_of(m_path));
    remove_ended_runs_temp_files(
        m_fs, parent_of(m_path), [&name](std::string_view entry) { return atomic_temp_name_pid(name, entry); },
        process_is_running, std::chrono::system_clock::now());
    const std::string stem = m_path + std::string(kAtomicTempInfix);
    if (!take_stamped_name([&](const std::string& stamp) {
            const std::string temp = stem + stamp;
            try {
                // Made and recorded in one step, so that no interrupt falls between them.
                const SignalsDeferred deferred;
                m_fs.write_file(temp, content, mode, true);
                m_held = HeldTempFile(temp);
            } catch (const FileError& error) {
                if (error.code() != EEXIST) {
                    throw;
                }
                errno = EEXIST;
                return false;
            }
            m_temp = temp;
            return true;
        })) {
        throw os_error(EEXIST);
    }
}

StagedReplacement::~StagedReplacement() {
    if (m_temp.empty()) {
        return;
    }
    try {
        m_fs.remove(m_temp);
    } catch (const Error&) {
        // Left for the sweep of a later write: a temporary file is never read.
    }
}

void StagedReplacement::place() {
    rename_temp_into_place(m_fs, m_temp, m_path);
    m_temp.clear();
    m_held = HeldTempFile();
}

void StagedReplacement::sync() {
    m_fs.sync_dir(parent_of(m_path));
}

int create_held_temp_file(const std::string& path, int flags, HeldTempFile& held) {
    return create_held_temp_file_at(AT_FDCWD, path, path, flags, held);
}

void rename_temp_into_place(FileSystem& fs, const std::string& temp, const std::string& path) {
    try {
        fs.rename(temp, path, RenameMode::Replace);
    } catch (FileError& error) {
        tell_vanished_temp(error, fs, temp);
        throw;
    }
}

void DiskFileSystem::write_file(const std::string& path, std::string_view content, unsigned mode, bool exclusive) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode & 07777));
    if (fd < 0) {
        throw os_error(errno);
    }
    Fd guard(fd);
    try {
        write_all(fd, content);
        if (::fsync(fd) != 0) {
            throw os_error(errno);
        }
        if (::close(guard.release()) != 0) {
            throw os_error(errno);
        }
    } catch (...) {
        // A file made here that could not be written whole is not left behind half made.
        if (exclusive) {
            if (const int open_fd = guard.release(); open_fd >= 0) {
                ::close(open_fd);
            }
            ::unlink(path.c_str());
        }
        throw;
    }
}

void DiskFileSystem::rename_entry(const std::string& from, const std::string& to, RenameMode mode) {
    if (mode == RenameMode::Replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            throw os_error(errno);
        }
        return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        throw os_error(errno);
    }
}

void DiskFileSystem::sync_dir(const std::string& dir) {
    sync_folder(dir);
}

bool DiskFileSystem::remove_dir(const std::string& dir) {
    if (::rmdir(dir.c_str()) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    throw os_error(errno);
}

std::string DiskFileSystem::read_link(const std::string& path) const {
    return read_link_at(AT_FDCWD, path);
}

void DiskFileSystem::make_symlink(const std::string& target, const std::string& path) {
    if (names_no_file(target) || names_no_file(path)) {
        throw os_error(ENOENT);
    }
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        throw os_error(errno);
    }
}

std::unique_ptr<FileLock> DiskFileSystem::lock_exclusive(const std::string& path, LockTaker& taker) {
    if (names_no_file(path)) {
        throw os_error(ENOENT);
    }
    return taker.on_disk(path, taker.no_locks);
}

void FileSystem::write_file(const std::string&, std::string_view, unsigned, bool) {
    throw os_error(ENOTSUP);
}

void FileSystem::rename(const std::string& from, const std::string& to, RenameMode mode) {
    if (mode == RenameMode::NoReplace) {
        try {
            rename_entry(from, to, RenameMode::NoReplace);
            return;
        } catch (const FileError& error) {
            if (error.code() != EINVAL && error.code() != ENOSYS) {
                throw;
            }
        }
        // No flags here: a plain rename puts nothing over a folder that holds anything, and the look
        // keeps it off whatever else is there now.
        if (info(to).exists()) {
            throw os_error(EEXIST);
        }
    }
    rename_entry(from, to, RenameMode::Replace);
}

void FileSystem::rename_entry(const std::string&, const std::string&, RenameMode) {
    throw os_error(ENOTSUP);
}

void FileSystem::sync_dir(const std::string&) {
    throw os_error(ENOTSUP);
}

bool FileSystem::remove_dir(const std::string&) {
    throw os_error(ENOTSUP);
}

std::string FileSystem::read_link(const std::string&) const {
    throw os_error(ENOTSUP);
}

void FileSystem::make_symlink(const std::string&, const std::string&) {
    throw os_error(ENOTSUP);
}

std::unique_ptr<FileLock> FileSystem::lock_exclusive(const std::string&, LockTaker&) {
    throw os_error(ENOTSUP);
}

void FileSystem::write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write,
                                  const WholeFileWrite& how) {
    std::ostringstream text;
    write(text);
    if (how.into_place == RenameMode::NoReplace && info(path).exists()) {
        throw os_error(EEXIST);
    }
    if (how.before_rename) {
        how.before_rename();
    }
    write_atomic_with_mode(path, std::move(text).str(), how.mode);
}

std::optional<std::string> FileSystem::unwritable_reason(const std::string& path) const {
    const FileInfo found = info_following(path);
    if (found.type == FileType::Regular && (found.mode & 0200) == 0) {
        return "is read-only for this user";
    }
    return std::nullopt;
}

std::optional<std::string> DiskFileSystem::unwritable_reason(const std::string& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        return "belongs to another user";
    }
    // Asked of the system with the ids a write would be made with: root writes a file of mode 0444.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        return "is read-only for this user";
    }
    return std::nullopt;
}

ReadLeaseAsked FileSystem::take_read_lease(const std::string&) const {
    return {};
}

namespace {

class DiskReadLease final : public ReadLease {
public:
    explicit DiskReadLease(int fd) : m_fd(fd) {}
    DiskReadLease(const DiskReadLease&) = delete;
    DiskReadLease& operator=(const DiskReadLease&) = delete;
    // Given up before the descriptor closes, so that a writer waiting for it goes on at once.
    ~DiskReadLease() override { ::fcntl(m_fd.get(), F_SETLEASE, F_UNLCK); }
    // A lease being broken reads as the type it is going to: none.
    bool broken() const override { return ::fcntl(m_fd.get(), F_GETLEASE) != F_RDLCK; }

private:
    Fd m_fd;
};

// Whether the kernel of this machine breaks a read lease on a file of the file system of type `type`
// (statfs f_type) for every writer, and refuses one only while a process holds the file open for
// writing.
bool leases_hold_for_every_writer(std::uint32_t type) {
    static constexpr std::uint32_t kLocal[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0xF2F52010,  // f2fs
        0x858458F6,  // ramfs
        0x3153464A,  // jfs
        0x52654973,  // reiserfs
        0xCA451A4E,  // bcachefs
        0x2FC12FC1,  // zfs
        0x3434,      // nilfs2
        0x4D44,      // vfat, msdos
        0x2011BAB0,  // exfat
        0x482B,      // hfsplus
        0x794C7630,  // overlayfs (a container's home): its writers open the file through it
    };
    return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

}  // namespace

ReadLeaseAsked DiskFileSystem::take_read_lease(const std::string& path) const {
    struct stat st {};
    int fd = -1;
    try {
        fd = open_regular_at(AT_FDCWD, path, st);
    } catch (const FileError&) {
        return {};
    }
    Fd guard(fd);
    // Elsewhere a lease granted may hold against no writer of another machine's, and one refused may
    // mean nobody writes: neither tells, and the file is watched.
    struct statfs on {};
    if (::fstatfs(fd, &on) != 0 || !leases_hold_for_every_writer(static_cast<std::uint32_t>(on.f_type))) {
        return {};
    }
    // A lease that is broken signals its holder, with SIGIO unless told otherwise, whose default ends the
    // process. SIGURG, which a process ignores unless it asks for it, goes in its place, and once the
    // lease is held no signal goes at all (it has no owner): the holder asks whether it was broken.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return {};
    }
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        // Refused here only while the file is open for writing; any other refusal (leases switched off,
        // a file this user does not own without the right to lease) tells nothing.
        return errno == EAGAIN ? ReadLeaseAsked{ReadLeaseAsked::Outcome::WrittenElsewhere} : ReadLeaseAsked{};
    }
    ::fcntl(fd, F_SETOWN, 0);
    return {ReadLeaseAsked::Outcome::Taken, std::make_unique<DiskReadLease>(guard.release())};
}

void FileSystem::write_into(const std::string&, const std::function<void(std::ostream&)>&) {
    throw os_error(ENOTSUP);
}

void FileSystem::write_into_descriptor(int, const std::function<void(std::ostream&)>&) {
    throw os_error(ENOTSUP);
}

namespace {

// One entry of a folder, and nothing that would name another: no separator, no NUL, not "." or "..".
bool is_plain_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The path of `name` in `dir` as the user sees it ("" is the current folder).
std::string path_in(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') {
        return dir + name;
    }
    return dir + "/" + name;
}

// The path of the offered `name` in `dir`; a name that is no single entry of the folder is refused.
std::string offered_entry_path(const std::string& dir, const std::string& name) {
    if (!is_plain_component(name)) {
        throw os_error(EINVAL);
    }
    return path_in(dir, name);
}

// A write refused for the entry found at `path`, `what` telling what it is ("is a FIFO").
Error not_replacing(const std::string& path, std::string_view what) {
    return Error(path + " " + std::string(what) + "; not replacing it");
}

}  // namespace

// A file system of another kind knows no FIFO from a device, and nobody writes in it meanwhile: one
// look, then the write.
void FileSystem::write_offered_file(const std::string& dir, const std::string& name, std::string_view content,
                                    unsigned mode) {
    const std::string path = offered_entry_path(dir, name);
    const FileInfo found = info(path);
    switch (found.type) {
        case FileType::Missing:
            write_whole_file(
                path,
                [content](std::ostream& out) {
                    out.write(content.data(), static_cast<std::streamsize>(content.size()));
                },
                WholeFileWrite{mode, RenameMode::NoReplace});
            return;
        case FileType::Regular:
            write_atomic_with_mode(path, content, found.mode & 0777);
            return;
        case FileType::Symlink:
            throw not_replacing(path, "is a symbolic link");
        case FileType::Directory:
            throw not_replacing(path, "is a directory");
        case FileType::Other:
            break;
    }
    throw not_replacing(path, "is not a regular file");
}

namespace {

// Links followed from a name the user gives before it is taken for a loop, as the system's own bound.
constexpr int kMaxLinksFollowed = 40;

// Where the link at `link` leads, as a path the system resolves from where the link lies.
std::string link_destination(const std::string& link, const std::string& target) {
    if (target.starts_with('/')) {
        return target;
    }
    return parent_of(link) + "/" + target;
}

// The descriptor of this process that `path` names: an entry of its descriptor folder however that is
// reached (/proc/self/fd, /dev/fd, /proc/{pid}/fd, /proc/thread-self/fd); none for any other path.
std::optional<int> descriptor_named(const FileSystem& fs, const std::string& path) {
    const std::string_view name = file_name_of(path);
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::string> folder = fs.real_path(parent_of(path));
    if (!folder) {
        return std::nullopt;
    }
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (fs.real_path(own) == folder) {
            return std::stoi(std::string(name));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> FileSystem::write_user_file(const std::string& path, const std::function<void(std::ostream&)>& write,
                                               const WholeFileWrite& how) {
    if (how.into_place == RenameMode::NoReplace) {
        write_whole_file(path, write, how);
        return std::nullopt;
    }
    // Each link is followed by hand, so that a name of a descriptor met on the way (/dev/stdout leads
    // to /proc/self/fd/1, itself a link to the file the descriptor is open on) is written into and not
    // taken for the file it names: replacing that file would cut off whoever writes to it.
    std::string at = path;
    for (int links = 0;; ++links) {
        if (const std::optional<int> descriptor = descriptor_named(*this, at)) {
            write_into_descriptor(*descriptor, write);
            return descriptor;
        }
        const FileInfo found = info(at);
        switch (found.type) {
            case FileType::Symlink:
                if (links == kMaxLinksFollowed) {
                    throw os_error(ELOOP);
                }
                at = link_destination(at, read_link(at));
                continue;
            case FileType::Directory:
                throw os_error(EISDIR);
            case FileType::Other:
                write_into(at, write);
                return std::nullopt;
            case FileType::Missing:
            case FileType::Regular:
                break;
        }
        // A link stays a link: the file it leads to is replaced, beside itself.
        const std::string target = links == 0 ? path : replacement_target(*this, path);
        // Setuid and the like are no part of what a replaced file keeps.
        const unsigned mode = found.type == FileType::Regular ? found.mode & 0777 : how.mode;
        write_whole_file(target, write, WholeFileWrite{mode, RenameMode::Replace});
        return std::nullopt;
    }
}

std::optional<int> FileSystem::write_user_file(const std::string& path, std::string_view content,
                                               const WholeFileWrite& how) {
    return write_user_file(
        path,
        [content](std::ostream& out) { out.write(content.data(), static_cast<std::streamsize>(content.size())); },
        how);
}

bool write_all_to_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

Error dangling_link(const std::string& path) {
    return Error(path + " is a dangling symbolic link; not replacing it");
}

// The parts of a path between its separators ("." and ".." among them), last first.
std::vector<std::string> parts_last_first(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        end = slash;
    }
    return parts;
}

// Resolves `path` as the system does, following each symbolic link met (a folder's on the way, then the
// file's own); the walk ends where an entry is missing. Past the system's bound of links it throws
// `Error` "{path} is a loop of symbolic links; not replacing it".
void walk_links(const FileSystem& fs, const std::string& path) {
    PathResolution walk(path, path.starts_with('/') ? std::string() : fs.current_dir());
    while (const std::optional<std::string> at = walk.next()) {
        const FileInfo found = fs.info(*at);
        if (found.type != FileType::Symlink) {
            if (!found.exists()) {
                return;
            }
            continue;
        }
        if (!walk.follow(fs.read_link(*at))) {
            throw Error(path + " is a loop of symbolic links; not replacing it");
        }
    }
}

// Refuses the symbolic link at `path`, which leads to no file: a loop of links, or one that leads nowhere.
[[noreturn]] void refuse_unresolved_link(const FileSystem& fs, const std::string& path) {
    walk_links(fs, path);
    throw dangling_link(path);
}

}  // namespace

PathResolution::PathResolution(std::string_view path, std::string_view current_dir)
    : m_pending(parts_last_first(path)) {
    if (!path.starts_with('/')) {
        std::vector<std::string> start = parts_last_first(current_dir);
        m_done.assign(std::make_move_iterator(start.rbegin()), std::make_move_iterator(start.rend()));
    }
}

std::optional<std::string> PathResolution::next() {
    while (!m_pending.empty()) {
        std::string part = std::move(m_pending.back());
        m_pending.pop_back();
        if (part == "..") {
            if (!m_done.empty()) {
                m_done.pop_back();
            }
        } else if (part != ".") {
            m_done.push_back(std::move(part));
            return resolved();
        }
    }
    return std::nullopt;
}

bool PathResolution::follow(std::string_view target) {
    if (m_links++ == kMaxLinksFollowed) {
        return false;
    }
    m_done.pop_back();
    if (target.starts_with('/')) {
        m_done.clear();
    }
    std::vector<std::string> more = parts_last_first(target);
    m_pending.insert(m_pending.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return true;
}

std::string PathResolution::resolved() const {
    std::string path;
    for (const auto& part : m_done) {
        path += "/" + part;
    }
    return path.empty() ? "/" : path;
}

std::string replacement_target(const FileSystem& fs, const std::string& path) {
    if (fs.info(path).type != FileType::Symlink) {
        return path;
    }
    auto target = fs.real_path(path);
    if (!target) {
        refuse_unresolved_link(fs, path);
    }
    return std::move(*target);
}

void refuse_link_to_nothing(const FileSystem& fs, const std::string& path) {
    if (fs.info(path).type != FileType::Symlink || fs.info_following(path).exists()) {
        return;
    }
    refuse_unresolved_link(fs, path);
}

namespace {

// The process id of a temporary file's stamp: "{pid}-{six lower-case hex digits}"; none otherwise.
std::optional<std::int64_t> stamp_pid(std::string_view stamp) {
    const auto dash = stamp.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view suffix = stamp.substr(dash + 1);
    if (suffix.size() != kRandomSuffixDigits || suffix.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return std::nullopt;
    }
    return decimal_pid(stamp.substr(0, dash));
}

}  // namespace

std::optional<std::int64_t> offered_temp_name_pid(std::string_view name) {
    if (!name.starts_with(kOfferedTempPrefix)) {
        return std::nullopt;
    }
    return stamp_pid(name.substr(kOfferedTempPrefix.size()));
}

std::optional<std::int64_t> atomic_temp_name_pid(std::string_view target_name, std::string_view name) {
    if (target_name.empty() || !name.starts_with(target_name) ||
        !name.substr(target_name.size()).starts_with(kAtomicTempInfix)) {
        return std::nullopt;
    }
    return stamp_pid(name.substr(target_name.size() + kAtomicTempInfix.size()));
}

void replace_file_atomically(const std::string& path, std::string_view content, const ProcessProbe& running,
                             unsigned mode) {
    PreparedReplacement(path, running, WholeFileWrite{mode, RenameMode::Replace}).commit(content);
}

void create_file_atomically(const std::string& path, std::string_view content, const ProcessProbe& running) {
    PreparedReplacement(path, running, WholeFileWrite{0600, RenameMode::NoReplace}).commit(content);
}

void DiskFileSystem::write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write,
                                      const WholeFileWrite& how) {
    PreparedReplacement(path, m_running, how).commit_streamed(write);
}

void DiskFileSystem::write_into(const std::string& path, const std::function<void(std::ostream&)>& write) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw os_error(errno);
    }
    if (S_ISSOCK(st.st_mode)) {
        // Opening one fails with "No such device or address", which names no cause.
        throw FileError("Is a socket", ENXIO);
    }
    Fd guard(open_no_folder_at(AT_FDCWD, path, O_WRONLY | O_NOFOLLOW, st));
    // Opened without cutting it: a regular file put there since it was looked at is not written into.
    if (S_ISREG(st.st_mode)) {
        throw os_error(EAGAIN);
    }
    write_streamed_to_fd(guard.get(), write);
    if (::close(guard.release()) != 0) {
        throw os_error(errno);
    }
}

void DiskFileSystem::write_into_descriptor(int fd, const std::function<void(std::ostream&)>& write) {
    // One the caller never opened may be a connection of the process's own, which must not carry a
    // user's file: it is not there, as far as the caller can tell, and a shell says so the same way.
    if (m_handed_over && !m_handed_over(fd)) {
        throw os_error(ENOENT);
    }
    if (::fcntl(fd, F_GETFD) < 0) {
        throw os_error(errno);
    }
    // Whatever the run already put on its standard output comes before the file's text (standard error
    // holds nothing back).
    if (m_standard_output != nullptr) {
        m_standard_output->flush();
    }
    write_streamed_to_fd(fd, write);
}

namespace {

// Rounds of looking at the entry and moving the file into place, where the entry changes between
// the two each time, before the write gives up.
constexpr int kPlacingRounds = 8;

// What an entry that is no regular file is, for the refusal naming it.
std::string_view what_entry_is(mode_t mode) {
    if (S_ISLNK(mode)) {
        return "is a symbolic link";
    }
    if (S_ISDIR(mode)) {
        return "is a directory";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device";
    }
    return "is not a regular file";
}

// The entry `name` of the open folder `dir` itself (a link not followed); none where nothing is.
std::optional<struct stat> entry_at(int dir, const std::string& name) {
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return st;
    }
    if (errno == ENOENT) {
        return std::nullopt;
    }
    throw os_error(errno);
}

bool is_same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// `entry_at` that tells a failed look as nothing there.
std::optional<struct stat> entry_at_quietly(int dir, const std::string& name) {
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return st;
}

// The offered file's temporary file, made in the open folder `dir`, removed when it is not moved into
// place, and only while what bears its name is still the file made: a run that has moved something
// else there in a race is never undone by removing it.
class OfferedTemp {
public:
    OfferedTemp(int dir, const std::string& dir_text) : m_dir(dir) {
        const std::string stem(kOfferedTempPrefix);
        m_fd = create_stamped_temp_file(dir, stem, path_in(dir_text, stem), O_NOFOLLOW, m_held, m_name);
        if (::fstat(m_fd, &m_made) != 0) {
            const int code = errno;
            discard();
            throw os_error(code);
        }
        m_path = path_in(dir_text, m_name);
    }
    OfferedTemp(const OfferedTemp&) = delete;
    OfferedTemp& operator=(const OfferedTemp&) = delete;
    ~OfferedTemp() { discard(); }

    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }

    // Closes the written file; throws what closing it reports.
    void close() {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            throw os_error(errno);
        }
    }
    // Its name holds nothing of ours any more (moved into place, or what it held is gone).
    void let_go() {
        m_placed = true;
        m_held = HeldTempFile();
    }
    // Whether the name holds the file made here.
    bool holds_own_file() const { return holds(m_made); }
    // Whether the name holds the entry `entry` (a stat of it).
    bool holds(const struct stat& entry) const {
        const auto found = entry_at_quietly(m_dir, m_name);
        return found && is_same_file(*found, entry);
    }
    // Whether `entry` (a stat) is the file made here.
    bool is_own_file(const std::optional<struct stat>& entry) const { return entry && is_same_file(*entry, m_made); }

private:
    void discard() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (!m_placed && holds_own_file()) {
            ::unlinkat(m_dir, m_name.c_str(), 0);
        }
        m_placed = true;
        m_held = HeldTempFile();
    }

    int m_dir;
    std::string m_name;
    std::string m_path;
    int m_fd = -1;
    struct stat m_made{};
    bool m_placed = false;
    HeldTempFile m_held;
};

// A failure of moving the temporary file into place; one whose temporary file is gone (a sweep
// elsewhere took it) says so, as `write_atomic`'s does.
FileError placing_error(int code, const OfferedTemp& temp) {
    FileError error = os_error(code);
    if (code == ENOENT && !temp.holds_own_file()) {
        error.context(context::moving_into_place(temp.path()));
    }
    return error;
}

// Where an entry that is not this run's is put when a race left it under the temporary name or in the
// file's place: this, then a stamp as the temporary files have. No sweep takes such a name, so it stays
// until the user, who is told where it is, decides: it may hold what was at the user's path.
constexpr std::string_view kKeptAsidePrefix = ".tolv-kept-";

// Moves the entry `from` of the open folder `dir` to a new name of `kKeptAsidePrefix`, where nothing
// is: its path in `dir_text`; none when it cannot be moved (it then stays where it is).
std::optional<std::string> keep_aside(int dir, const std::string& dir_text, const std::string& from) {
    std::string kept;
    const bool moved = take_stamped_name([&](const std::string& stamp) {
        kept = std::string(kKeptAsidePrefix) + stamp;
        if (::renameat2(dir, from.c_str(), dir, kept.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        // A file system without the no-replace rename: the name was drawn at random, and a look just
        // before the plain rename is all there is.
        if (errno != EINVAL && errno != ENOSYS) {
            return false;
        }
        if (!entry_at_quietly(dir, kept) && ::renameat(dir, from.c_str(), dir, kept.c_str()) == 0) {
            return true;
        }
        errno = EINVAL;  // one name only: without the no-replace rename a taken name is not told apart
        return false;
    });
    if (!moved) {
        return std::nullopt;
    }
    return path_in(dir_text, kept);
}

// Refuses a write whose temporary file another process replaced before it was moved into place: what
// replaced it is never told as saved. It lies under `holder` now (the temporary name, or the file's
// name where a move took it before the replacement was seen), and is kept under a name no sweep takes
// and told, as anything a failed write names is: it is no file of this run's, and may be someone's.
// Nothing of this run's is under the temporary name any more (an ending signal leaves it alone).
[[noreturn]] void refuse_replaced_temp(int dir, const std::string& dir_text, OfferedTemp& temp, const std::string& path,
                                       const std::string& holder) {
    temp.let_go();
    const std::string kept = keep_aside(dir, dir_text, holder).value_or(path_in(dir_text, holder));
    throw Error(path + " was not saved: its temporary file " + temp.path() +
                " was replaced before it was moved into place; what took its place is now " + kept);
}

// After a move of the temporary name to `name` (where nothing was, or by a plain rename): done when
// what arrived is the file made here. Otherwise another process had replaced the temporary file, and
// what it put there is taken out of the file's place again; the write fails. `linked`: the move was a
// hard link, the temporary name still holding the same entry, so the link alone is undone.
void settle_new_file(int dir, const std::string& dir_text, OfferedTemp& temp, const std::string& name,
                     const std::string& path, bool linked) {
    const std::optional<struct stat> arrived = entry_at_quietly(dir, name);
    if (temp.is_own_file(arrived)) {
        if (linked) {
            ::unlinkat(dir, temp.name().c_str(), 0);
        }
        temp.let_go();
        return;
    }
    if (linked && arrived && temp.holds(*arrived)) {
        ::unlinkat(dir, name.c_str(), 0);
    }
    refuse_replaced_temp(dir, dir_text, temp, path, linked ? temp.name() : name);
}

// Moves the written temporary file to `name` in the open folder `dir`, only where nothing is or a
// regular file is, looking again at the move itself: the entry may have changed since it was first
// looked at. `path` names the entry in a refusal, `dir_text` the folder. What is moved into place is
// the file written here and nothing else: a temporary file another process replaced is refused, before
// the move and again after it (the move undone), what replaced it kept aside and told.
//
// Where nothing is, the no-replace rename (or, without it, a hard link) takes the name only while it is
// free. A regular file is exchanged with the new one in one step, and what came out is looked at: a
// regular file is removed (replaced), anything else is exchanged back and refused. No step opens or
// follows what is at the name, and a plain rename never puts a file over a folder. What remains is the moment
// between the two exchanges, where an entry that took the place of the regular file just then lies
// under the temporary name (it is then kept aside under a name no sweep takes, and told), and a file
// system without the exchanging rename (or without both the no-replace rename and hard links), where a
// look just before a plain rename is all there is: an entry that takes the place in between is itself
// replaced (the entry; never what a link leads to, and nothing is opened), as a rename replaces
// whatever file it meets.
void place_offered_file(int dir, const std::string& dir_text, OfferedTemp& temp, const std::string& name,
                        const std::string& path) {
    for (int round = 0; round < kPlacingRounds; ++round) {
        const std::optional<struct stat> found = entry_at(dir, name);
        if (found && !S_ISREG(found->st_mode)) {
            throw not_replacing(path, what_entry_is(found->st_mode));
        }
        if (!temp.holds_own_file()) {
            if (!entry_at_quietly(dir, temp.name())) {
                throw placing_error(ENOENT, temp);
            }
            refuse_replaced_temp(dir, dir_text, temp, path, temp.name());
        }
        if (!found) {
            if (::renameat2(dir, temp.name().c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) {
                settle_new_file(dir, dir_text, temp, name, path, false);
                return;
            }
            int code = errno;
            if (code == EINVAL || code == ENOSYS) {
                // A file system without the no-replace rename: a hard link fails the same way on a
                // taken name, and never follows a link there.
                if (::linkat(dir, temp.name().c_str(), dir, name.c_str(), 0) == 0) {
                    settle_new_file(dir, dir_text, temp, name, path, true);
                    return;
                }
                code = errno;
                if (code == EPERM || code == EOPNOTSUPP || code == ENOSYS) {
                    // Nor hard links: the look above is the last before the rename.
                    if (::renameat(dir, temp.name().c_str(), dir, name.c_str()) == 0) {
                        settle_new_file(dir, dir_text, temp, name, path, false);
                        return;
                    }
                    code = errno;
                }
            }
            if (code == EEXIST) {
                continue;
            }
            throw placing_error(code, temp);
        }
        {
            // An ending signal would remove what bears the temporary name, which may be someone's entry
            // for the moment.
            const SignalsDeferred deferred;
            if (::renameat2(dir, temp.name().c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
                // What went into place is the file made here, unless the temporary file was replaced
                // just before; what came out is a regular file, unless the entry changed meanwhile.
                const std::optional<struct stat> went_in = entry_at_quietly(dir, name);
                const bool own_went_in = temp.is_own_file(went_in);
                struct stat out{};
                if (own_went_in && ::fstatat(dir, temp.name().c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(out.st_mode)) {
                    // The file replaced; one that cannot be removed is a leftover of this run's.
                    ::unlinkat(dir, temp.name().c_str(), 0);
                    temp.let_go();
                    return;
                }
                // What went in comes back, unless the name changed hands again meanwhile: what it held
                // then is kept aside, and told.
                if (::renameat2(dir, temp.name().c_str(), dir, name.c_str(), RENAME_EXCHANGE) != 0 || !went_in ||
                    !temp.holds(*went_in)) {
                    temp.let_go();
                    const std::string kept = keep_aside(dir, dir_text, temp.name()).value_or(temp.path());
                    throw Error(path + " changed while it was being replaced; what was there is now " + kept);
                }
                if (!own_went_in) {
                    refuse_replaced_temp(dir, dir_text, temp, path, temp.name());
                }
                continue;
            }
            if (errno == ENOENT && temp.holds_own_file()) {
                continue;  // the file went meanwhile
            }
            if (errno != EINVAL && errno != ENOSYS) {
                throw placing_error(errno, temp);
            }
        }
        // No exchanging rename here: the look above is the last before the rename.
        if (::renameat(dir, temp.name().c_str(), dir, name.c_str()) == 0) {
            settle_new_file(dir, dir_text, temp, name, path, false);
            return;
        }
        throw placing_error(errno, temp);
    }
    throw os_error(EAGAIN);
}

}  // namespace

void DiskFileSystem::write_offered_file(const std::string& dir, const std::string& name, std::string_view content,
                                        unsigned mode) {
    const std::string path = offered_entry_path(dir, name);
    const std::string folder_text = dir.empty() ? std::string(".") : dir;
    // The folder the user named, links and all; from here on every name is looked up in it.
    const Fd folder(open_folder_at(AT_FDCWD, folder_text));
    const std::optional<struct stat> found = entry_at(folder.get(), name);
    if (found && !S_ISREG(found->st_mode)) {
        throw not_replacing(path, what_entry_is(found->st_mode));
    }
    // What killed runs left: this writer's, and those of the temporary siblings the name once had.
    remove_ended_runs_temp_files(
        *this, folder_text,
        [&name](std::string_view entry) {
            const auto pid = offered_temp_name_pid(entry);
            return pid ? pid : atomic_temp_name_pid(name, entry);
        },
        m_running, std::chrono::system_clock::now());
    // Setuid and the like are no part of what a replaced file keeps.
    const unsigned file_mode = found ? static_cast<unsigned>(found->st_mode) & 0777 : mode & 07777;
    OfferedTemp temp(folder.get(), dir);
    write_all(temp.fd(), content);
    // Created 0600 so nobody else can open it meanwhile; widened (never beyond `mode`) once written.
    if (file_mode != 0600 && ::fchmod(temp.fd(), static_cast<mode_t>(file_mode)) != 0) {
        throw os_error(errno);
    }
    if (::fsync(temp.fd()) != 0) {
        throw os_error(errno);
    }
    temp.close();
    place_offered_file(folder.get(), dir, temp, name, path);
    if (::fsync(folder.get()) != 0 && errno != EINVAL) {
        throw os_error(errno);
    }
}

void create_private_dir(const std::string& dir) {
    make_dirs_with_mode(dir, 0700);
    // A folder made earlier (by hand, by an older version, under a wide umask) may let others list
    // it. Only this user's own folder is tightened, and never a shared one with the sticky bit (a
    // folder like /tmp named by mistake); a link to a folder tightens the folder it leads to.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw os_error(errno);
    }
    Fd guard(fd);
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        throw os_error(errno);
    }
    const mode_t others = S_IRWXG | S_IRWXO;
    if (st.st_uid != ::geteuid() || (st.st_mode & S_ISVTX) != 0 || (st.st_mode & others) == 0) {
        return;
    }
    if (::fchmod(fd, st.st_mode & 07777 & ~others) != 0) {
        throw os_error(errno);
    }
}

std::string read_regular_file(const std::string& path, std::size_t cap) {
    return DiskFileSystem().read_all(path, cap);
}

std::optional<std::string> read_stream_capped(std::istream& in, std::size_t cap) {
    std::string content;
    char buffer[65536];
    for (;;) {
        in.read(buffer, static_cast<std::streamsize>(next_read_size(content.size(), cap, sizeof buffer)));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) {
            // A stream's end says nothing of why it came: a closed descriptor or a folder ends it too.
            if (const int failure = input_failure(in); failure != 0) {
                throw Error("reading stdin: " + std::string(std::strerror(failure)));
            }
            return content;
        }
        content.append(buffer, n);
        if (content.size() > cap) {
            return std::nullopt;
        }
    }
}

std::string read_utf8_file(const FileSystem& fs, const std::string& path) {
    return with_context([&] { return "reading " + path; },
                        [&] {
                            // A regular file says its size: one too large is refused before a byte of it
                            // is read.
                            const FileInfo info = fs.info_following(path);
                            if (info.type == FileType::Regular && info.size > kWholeInputCap) {
                                throw Error("the file is larger than 1 GiB");
                            }
                            std::string text = fs.read_all(path, kWholeInputCap);
                            if (!is_valid_utf8(text)) {
                                throw Error("stream did not contain valid UTF-8");
                            }
                            return text;
                        });
}

std::string read_named_file(const FileSystem& fs, const std::string& path, std::size_t cap) {
    try {
        return fs.read_all(path, cap);
    } catch (FileError& error) {
        if (error.code() == EISDIR || error.code() == EINVAL) {
            error.context("reading " + lossy_utf8(path));
        }
        throw;
    }
}

std::optional<FileInfo> opened_file_info(const ReadStream& stream) {
    if (const auto* file = dynamic_cast<const FdReadStream*>(&stream)) {
        return file->opened();
    }
    return std::nullopt;
}

void seek_read_stream(ReadStream& stream, std::uint64_t offset) {
    if (auto* file = dynamic_cast<FdReadStream*>(&stream)) {
        file->seek(offset);
        return;
    }
    char buffer[16384];
    while (offset > 0) {
        const std::size_t got = stream.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(offset, sizeof buffer)));
        if (got == 0) {
            return;
        }
        offset -= got;
    }
}

namespace {

// Hands `act` each entry of `folder` that `pid_of` reads as left by a run that is over, with its path.
template <class Act>
void for_each_ended_runs_entry(const FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                               const ProcessProbe& running, std::chrono::system_clock::time_point now, Act&& act) {
    std::vector<DirEntry> entries;
    try {
        entries = fs.list(folder);
    } catch (const Error&) {
        return;
    }
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const auto& entry : entries) {
        const auto pid = pid_of(entry.name);
        if (!pid || running(*pid)) {
            continue;
        }
        const std::string path = prefix + entry.name;
        const FileInfo info = fs.info(path);
        if (!info.exists() || !is_past_leftover_age(info.modified_ns, now)) {
            continue;
        }
        try {
            act(entry, path);
        } catch (const Error&) {
            // Left for a later run.
        }
    }
}

}  // namespace

void remove_ended_runs_entries(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                               const ProcessProbe& running, std::chrono::system_clock::time_point now,
                               const std::function<void(const std::string& path)>& remove) {
    for_each_ended_runs_entry(fs, folder, pid_of, running, now,
                              [&](const DirEntry&, const std::string& path) { remove(path); });
}

void remove_ended_runs_temp_files(FileSystem& fs, const std::string& folder, const LeftoverPid& pid_of,
                                  const ProcessProbe& running, std::chrono::system_clock::time_point now) {
    for_each_ended_runs_entry(fs, folder, pid_of, running, now, [&](const DirEntry& entry, const std::string& path) {
        if (entry.type == FileType::Regular) {
            fs.remove(path);
        }
    });
}

}  // namespace tolv
