/*
 * Replaces a file by way of a temporary sibling and makes a folder for its owner alone. The
 * content goes through write, fsync, close and rename in that order, so the name at the target
 * path moves only to data already flushed; the folder is synced last, to make the rename itself
 * durable. Failures of these steps leave as an `Error` worded from errno.
 */
#include "core/config/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "core/error.h"

namespace tolv {
namespace {

Error os_error(int code) {
    return Error(std::strerror(code));
}

class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    // Gives up ownership: the destructor then sees -1 and closes nothing.
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::string random_suffix() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    char buffer[16];
    // Six hex digits, zero-padded: 255 gives "0000ff".
    std::snprintf(buffer, sizeof buffer, "%06x", digits(device));
    return buffer;
}

void write_all(int fd, std::string_view content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw os_error(errno);
        }
        // A write may take only part: of 10 bytes with 4 taken, the next call starts at offset 4
        // with 6 left.
        written += static_cast<std::size_t>(n);
    }
}

void sync_dir(const std::filesystem::path& dir) {
    // A bare file name has an empty parent, which means the current folder.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw os_error(errno);
    }
    FdCloser closer(fd);
    // EINVAL means the descriptor cannot be synced, which is tolerated here.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        throw os_error(errno);
    }
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& path, std::string_view content) {
    const std::filesystem::path dir = path.parent_path();
    std::filesystem::path temp;
    int fd = -1;
    // Only a name already taken (EEXIST) is tried again, with a new suffix; another error ends the
    // loop at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = path;
        temp += ".tmp-" + std::to_string(::getpid()) + "-" + random_suffix();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            throw os_error(errno);
        }
    }
    if (fd < 0) {
        throw os_error(EEXIST);
    }
    try {
        FdCloser closer(fd);
        write_all(fd, content);
        if (::fsync(fd) != 0) {
            throw os_error(errno);
        }
        // Closed by hand because close can report a failed write, which the destructor would drop;
        // released first so that it is not closed twice.
        if (::close(closer.release()) != 0) {
            throw os_error(errno);
        }
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            throw os_error(errno);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Outside the try: the rename has happened, so a failure here throws with the new content
    // already in place.
    sync_dir(dir);
}

void create_private_dir(const std::filesystem::path& given) {
    // "a/b/" names the folder b: its parent is a, not a/b.
    const std::filesystem::path dir = given.has_filename() ? given : given.parent_path();
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) {
        return;
    }
    const std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        std::filesystem::create_directories(parent, error);
        if (error) {
            throw Error(error.message());
        }
    }
    // EEXIST is accepted because another process may have made the folder since the check above.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw os_error(errno);
    }
}

}  // namespace tolv
