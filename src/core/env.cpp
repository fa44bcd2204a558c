// What the process was given: its environment, the descriptors its caller handed over, its standard
// streams and the path of its executable.
#include "core/env.h"
#include "core/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::optional<std::string> ProcessEnv::get(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

bool ProcessEnv::is_set(std::string_view name) const {
    return std::getenv(std::string(name).c_str()) != nullptr;
}

std::optional<std::string> ProcessEnv::get_raw(std::string_view name) const {
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

namespace {

// The descriptors below this number are looked at when the process starts: one poll of them all costs
// about as much as a few calls of any kind, where listing /proc/self/fd costs over ten times that.
constexpr int kDescriptorsLooked = 256;

// Those that were open, a bit each; all clear until they are looked at (none is handed over then).
constinit std::array<std::uint64_t, kDescriptorsLooked / 64> g_handed_over{};

}  // namespace

void take_handed_over_descriptors() {
    std::array<pollfd, kDescriptorsLooked> looked{};
    for (int fd = 0; fd < kDescriptorsLooked; ++fd) {
        looked[fd].fd = fd;
    }
    // No events asked for and no wait: the call only marks a descriptor that is not open (POLLNVAL). It
    // takes no more descriptors than the process may open; where it fails otherwise, each is asked.
    nfds_t count = looked.size();
    bool polled = true;
    while (::poll(looked.data(), count, 0) < 0) {
        rlimit limit{};
        if (errno == EINVAL && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < count) {
            count = static_cast<nfds_t>(limit.rlim_cur);
        } else if (errno != EINTR) {
            polled = false;
            break;
        }
    }
    for (nfds_t fd = 0; fd < count; ++fd) {
        if (!polled) {
            looked[fd].revents = ::fcntl(static_cast<int>(fd), F_GETFD) < 0 ? POLLNVAL : 0;
        }
        if ((looked[fd].revents & POLLNVAL) == 0) {
            g_handed_over[fd / 64] |= std::uint64_t{1} << (fd % 64);
        }
    }
    // Filled in order: each open takes the lowest free number, the stream's own, every lower one being
    // open by then. Left without a close-on-exec mark, as a standard stream is: a child started with
    // the streams as they are gets the stand-in, never a number free for its own first file.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO && static_cast<nfds_t>(fd) < count; ++fd) {
        if ((looked[fd].revents & POLLNVAL) == 0) {
            continue;
        }
        const int stand_in = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (stand_in >= 0 && stand_in != fd) {
            ::close(stand_in);
        }
    }
}

bool ProcessEnv::descriptor_handed_over(int fd) const {
    return fd >= 0 && fd < kDescriptorsLooked && (g_handed_over[fd / 64] >> (fd % 64) & 1U) != 0;
}

std::optional<std::string> MapEnv::get(std::string_view name) const {
    auto it = m_values.find(name);
    if (it == m_values.end() || !is_valid_utf8(it->second)) {
        return std::nullopt;
    }
    return it->second;
}

bool MapEnv::is_set(std::string_view name) const { return m_values.find(name) != m_values.end(); }

std::optional<std::string> MapEnv::get_raw(std::string_view name) const {
    auto it = m_values.find(name);
    return it != m_values.end() ? std::optional<std::string>(it->second) : std::nullopt;
}

namespace {

// Standard output written as std::cout writes it, through C stdio's buffer (so its buffering stays
// what it was), with the reason of the first write that failed kept. Nothing is held here: each piece
// goes to stdio. Stdio drops what a failed flush held and keeps no reason, so a flush made behind this
// buffer's back would lose the failure: every flush of the process's own goes through `sync`, and a
// stream stdio marked failed without one of these calls seeing why still fails the run (EIO).
class StandardOutput final : public CheckedStreambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
        }
        errno = 0;
        if (std::putc(traits_type::to_char_type(c), stdout) == EOF || std::ferror(stdout) != 0) {
            record_failure(errno);
            return traits_type::eof();
        }
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override {
        errno = 0;
        const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(size), stdout);
        // A line-buffered stream whose flush failed after the text was taken still counts it written.
        if (written < static_cast<std::size_t>(size) || std::ferror(stdout) != 0) {
            record_failure(errno);
        }
        return static_cast<std::streamsize>(written);
    }

    int sync() override {
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            record_failure(errno);
            return -1;
        }
        return 0;
    }
};

// Waits until standard input has something to say: bytes, its end or its failure, which the next read
// tells. 0, or the errno of a wait that could not be made.
int wait_for_input() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (::poll(&input, 1, -1) >= 0) {
            return (input.revents & POLLNVAL) != 0 ? EBADF : 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

// Standard input read straight from descriptor 0, with the reason of the first read that failed kept:
// stdio's reader gives a failed read as the end of the input and keeps no reason. A read that failed
// ends the input as the end of file does, for good.
class StandardInput final : public CheckedStreambuf {
protected:
    int_type underflow() override {
        if (gptr() == egptr()) {
            const std::size_t got = read_some(m_buffer.data(), m_buffer.size());
            setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + got);
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

    // What is held first, then straight into the caller's buffer: a whole input read in large pieces
    // is not copied twice.
    std::streamsize xsgetn(char* into, std::streamsize wanted) override {
        const std::streamsize held = std::min<std::streamsize>(wanted, egptr() - gptr());
        if (held > 0) {
            std::memcpy(into, gptr(), static_cast<std::size_t>(held));
            gbump(static_cast<int>(held));
        }
        std::streamsize taken = held;
        while (taken < wanted) {
            const std::size_t got = read_some(into + taken, static_cast<std::size_t>(wanted - taken));
            if (got == 0) {
                break;
            }
            taken += static_cast<std::streamsize>(got);
        }
        return taken;
    }

private:
    // The bytes one read gave; 0 at the end of the input and once a read failed.
    std::size_t read_some(char* into, std::size_t size) {
        while (!m_ended) {
            const ssize_t got = ::read(STDIN_FILENO, into, size);
            if (got > 0) {
                return static_cast<std::size_t>(got);
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // A parent may leave the descriptor non-blocking: an empty read then says only that nothing
            // has come yet. The descriptor's flags are the parent's too, so it is waited on, not changed.
            int failure = got < 0 ? errno : 0;
            if (failure == EAGAIN || failure == EWOULDBLOCK) {
                failure = wait_for_input();
                if (failure == 0) {
                    continue;
                }
            }
            if (got < 0) {
                record_failure(failure);
            }
            m_ended = true;
        }
        return 0;
    }

    std::array<char, 8192> m_buffer{};
    bool m_ended = false;
};

// The process's standard streams, made on the first call and kept to the end. Standard error and
// input are tied to the checked output, so that what stdout holds goes out before a line on stderr or
// a read of stdin (a prompt before its answer) through the buffer that keeps why it failed; tied to
// std::cout as they come, they would flush stdio's buffer behind its back.
struct ProcessStreams {
    StandardOutput output;
    std::ostream out{&output};
    StandardInput input;
    std::istream in{&input};

    ProcessStreams() {
        std::cerr.tie(&out);
        in.tie(&out);
    }
    // The C library flushes what stdio holds at exit, and std::cerr outlives these streams.
    ~ProcessStreams() { std::cerr.tie(&std::cout); }
    ProcessStreams(const ProcessStreams&) = delete;
    ProcessStreams& operator=(const ProcessStreams&) = delete;
};

}  // namespace

Streams process_streams(const Env& env) {
    const bool no_color = env.is_set("NO_COLOR");
    static ProcessStreams process;
    Streams streams{process.out, std::cerr, process.in};
    streams.out_color = !no_color && isatty(STDOUT_FILENO) == 1;
    streams.err_terminal = isatty(STDERR_FILENO) == 1;
    streams.err_color = !no_color && streams.err_terminal;
    streams.in_terminal = isatty(STDIN_FILENO) == 1;
    if (isatty(STDOUT_FILENO) == 1) {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            streams.out_width = size.ws_col;
        }
    }
    return streams;
}

namespace {

// Whether `a` and `b` are one file.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string current_executable_path() {
    std::vector<char> buffer(4096);
    std::string path;
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            throw Error(std::string("cannot resolve current executable: ") + std::strerror(errno));
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    static constexpr std::string_view deleted = " (deleted)";
    if (!path.ends_with(deleted)) {
        return path;
    }
    // The system marks so the name of a program file that is no longer at its place; a file whose
    // own name ends so is told apart by being the very file this process runs.
    struct stat running{};
    struct stat named{};
    if (::stat("/proc/self/exe", &running) == 0 && ::stat(path.c_str(), &named) == 0 && same_file(running, named)) {
        return path;
    }
    path.resize(path.size() - deleted.size());
    // An upgrade renames the new program over the old one: the name holds the program a run started
    // now would run, and that is the one to start. Only a name that holds no program is an error.
    if (::stat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) {
        return path;
    }
    throw Error("cannot resolve current executable: the program file was deleted");
}

std::optional<std::string> non_empty_raw(const Env& env, std::string_view name) {
    auto value = env.get_raw(name);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> home_folder(const Env& env) {
    for (const char* name : {"HOME", "USERPROFILE"}) {
        auto value = non_empty_raw(env, name);
        if (value && std::filesystem::path(*value).is_absolute()) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace tolv
