/*
 * Runs a test step in a forked child under a resource limit and hands its error chain back as a
 * string. The parent makes a pipe and forks; the child applies the limit, runs the step and writes
 * the message, while the parent reads to end of file and then reaps it. Each limit is set after
 * the fork, so it ends with the child.
 */
#include "support/without_room.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/error.h"
#include "core/file_system.h"

namespace tolv::test {
namespace {

// The error chain of `limit` then `step` in a child process, or "no error".
std::string error_in_child(const std::function<void()>& limit, const std::function<void()>& step) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "pipe failed";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string message = "no error";
        try {
            limit();
            step();
        } catch (const Error& error) {
            message = error.chain();
        }
        // The pipe is not a regular file, so RLIMIT_FSIZE does not stop this write, and it was
        // opened before the descriptors ran out.
        write_all_to_fd(pipe_fds[1], message);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string message;
    char buffer[512];
    // Reading comes before waitpid: a message larger than the pipe's buffer would otherwise leave
    // both processes waiting.
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return message;
}

}  // namespace

std::string error_without_room(const std::function<void()>& step) {
    return error_in_child(
        [] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        },
        step);
}

void use_up_descriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
}

std::string error_without_descriptors(const std::function<void()>& prepare, const std::function<void()>& step) {
    return error_in_child(
        [&] {
            prepare();
            use_up_descriptors();
        },
        step);
}

}  // namespace tolv::test
