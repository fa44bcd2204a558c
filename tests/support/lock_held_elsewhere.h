// A lock held by another process of the machine, as the tests of the program's own locks need one: a
// process of another user (tests run as root in CI), of root, or of this user, that holds an exclusive
// `flock` of a file or folder it opened for reading, from its start until this is let go.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace tolv::test {

class LockHeldElsewhere {
public:
    // With `handed_on`, the process that takes the lock hands its descriptor to a child of its own and
    // ends at once: /proc/locks then names a process that is no more, and the child that holds the
    // lock is seen nowhere. `uid` 0 keeps root's identity; this user's id keeps it too.
    LockHeldElsewhere(const std::string& path, uid_t uid, bool handed_on = false) {
        int ready[2];
        int release[2];
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(release, O_CLOEXEC), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) {
                ::_exit(1);
            }
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            if (handed_on && ::fork() != 0) {
                ::_exit(0);
            }
            (void)!::write(ready[1], &held, 1);
            char end = 0;
            (void)!::read(release[0], &end, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        if (handed_on) {
            ::waitpid(m_pid, nullptr, 0);
            m_waited = true;
        }
        char held = 0;
        m_held = ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
        m_release = release[1];
    }
    ~LockHeldElsewhere() {
        ::close(m_release);
        if (!m_waited) {
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    bool held() const { return m_held; }
    // The process that took the lock (ended where it was handed on).
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
    bool m_waited = false;
};

}  // namespace tolv::test
