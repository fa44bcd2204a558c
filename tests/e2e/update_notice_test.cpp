// The update notice as a person at a terminal meets it: the built program with stderr on a
// pseudo-terminal and stdout on a pipe, a cache that needs no check (its last check lies in the
// future), and a command that succeeds against the fake server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Starts the built binary as a child process and checks when it prints the update hint, on which
// stream, and what it leaves in the cache file. The fixture answers the memory list from the fake
// server and seeds a cache in a fresh home directory. The tests run `memories list` against both,
// then compare the captured streams and the cache with that seed. Runs that need a terminal go
// through the fork helper here; the redirected one uses run_tolv.
const std::string kNoticeHint = "tolv 0.10.83 → 0.11.0 · pipx upgrade tolv-cli";

struct TerminalRun {
    std::string out;       // the pipe
    // The terminal layer turns each "\n" into "\r\n", so expected text has to end in "\r\n".
    std::string terminal;  // everything written to the terminal
    // Stays -1 if the terminal or pipe can't be opened, so a check for 0 fails as well.
    int code = -1;
};

// Blocks until no process holds the other end open, so the caller must close its own copy first.
std::string read_all_from(int fd) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return data;  // EOF, or EIO once the child closed the terminal
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

// Runs `program` with stderr on a fresh pseudo-terminal and stdout on a pipe.
TerminalRun run_with_terminal_stderr(const std::string& program, const std::vector<std::string>& args,
                                     const std::vector<std::string>& env) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed";
        return {};
    }
    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const test::ExecLine line(program, args, env);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(out_pipe[1], 1);
        // Only stderr becomes a terminal; stdin is /dev/null and stdout the pipe.
        dup2(slave, 2);
        close(master);
        close(out_pipe[0]);
        line.exec();
    }
    // The parent must drop its copies of the child's ends. While it held them, the reads below
    // would never see the end of the data and would hang.
    close(slave);
    close(out_pipe[1]);
    TerminalRun run;
    // Both streams are drained before waitpid, so the child can't block on a full pipe while the
    // parent waits for it. The terminal is read second, which relies on stderr output being short
    // enough for the terminal's buffer.
    run.out = read_all_from(out_pipe[0]);
    close(out_pipe[0]);
    run.terminal = read_all_from(master);
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal is reported the shell's way: signal 9 gives 137.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class UpdateNoticeProcessTest : public testing::Test {
protected:
    void SetUp() override {
        const Json page = Json::parse(R"({"memories": [{"id": "m-1", "title": "Remember the milk",
            "importance": 0.5, "unit_type": "fact", "source": "cli", "created_at": "2026-01-01T00:00:00"}],
            "total": 1})");
        m_server.on("GET", "/memories", FakeReply::json(200, page));
        m_home = test::make_temp_dir();
        m_cache = m_home + "/.vantorel-orvane/cli-update-check.json";
        // A check is never due while the last one lies in the future: no run here asks the index.
        m_seed = "{\n  \"last_checked_epoch\": " + std::to_string(now_seconds() + 30 * 86'400) +
                 ",\n  \"latest\": \"0.11.0\",\n  \"last_hinted_epoch\": 0\n}";
        // The exact text is kept in m_seed, so a test can prove by byte comparison that the cache
        // was left alone.
        test::write_file(m_cache, m_seed);
    }

    std::vector<std::string> env() const {
        std::vector<std::string> env{"HOME=" + m_home, "TOLV_API_URL=" + m_server.base_url(), "PATH=/usr/bin:/bin"};
        // Passed on if set, so a sanitizer build of the child runs with the same options as the
        // test.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        return env;
    }

    TerminalRun run(const std::string& program = TOLV_BINARY) {
        return run_with_terminal_stderr(program, {"memories", "list"}, env());
    }

    FakeServer m_server;
    std::string m_home;
    std::string m_cache;
    std::string m_seed;
};

TEST_F(UpdateNoticeProcessTest, HintsOnceOnTheTerminalAndRemembersIt) {
    // Taken before the run, so the recorded hint time must fall between this value and the clock
    // read afterwards.
    const std::int64_t before = now_seconds();
    TerminalRun first = run();
    EXPECT_EQ(first.code, 0);
    EXPECT_NE(first.out.find("Remember the milk"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("pipx"), std::string::npos) << first.out;
    // Dimmed, since colour is on for a terminal.
    EXPECT_EQ(first.terminal, "\x1b[2m" + kNoticeHint + "\x1b[0m\r\n");

    const Json cache = Json::parse(test::read_file(m_cache));
    const Json seeded = Json::parse(m_seed);
    // An unchanged check time shows that recording the hint rewrote only its own field.
    EXPECT_EQ(cache["last_checked_epoch"], seeded["last_checked_epoch"]);
    EXPECT_EQ(cache["latest"], "0.11.0");
    EXPECT_GE(cache["last_hinted_epoch"].get<std::int64_t>(), before);
    EXPECT_LE(cache["last_hinted_epoch"].get<std::int64_t>(), now_seconds());

    // Reuses the cache the first run updated; the fresh hint time in it keeps this run silent.
    const TerminalRun second = run();
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.terminal, "");
}

TEST_F(UpdateNoticeProcessTest, StderrRedirectedNeitherHintsNorTouchesTheCache) {
    struct stat before {};
    ASSERT_EQ(stat(m_cache.c_str(), &before), 0);
    test::RunOptions options;
    options.cwd = m_home;
    options.env = {{"TOLV_API_URL", m_server.base_url()}, {"TOLV_NO_UPDATE_NOTICE", "\x01unset"}};
    const test::RunResult run = test::run_tolv({"memories", "list"}, options);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    struct stat after {};
    ASSERT_EQ(stat(m_cache.c_str(), &after), 0);
    EXPECT_EQ(test::read_file(m_cache), m_seed);
    // Equal bytes alone would miss a rewrite with the same content. Writing in place would change
    // the modification time, and replacing the file would change the inode.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(UpdateNoticeProcessTest, ACopyInsideTheAppNeverHints) {
    const std::string root = test::make_temp_dir();
    std::filesystem::create_directories(root + "/App");
    std::filesystem::create_directories(root + "/bundle");
    std::filesystem::copy_file(TOLV_BINARY, root + "/App/tolv");
    std::filesystem::copy_file(TOLV_BINARY, root + "/bundle/tolv");
    // An empty file is enough: the neighbour's presence counts, not its content.
    test::write_file(root + "/bundle/tolv-server", "");
    for (const std::string& program : {root + "/App/tolv", root + "/bundle/tolv"}) {
        SCOPED_TRACE(program);
        // The local variable hides the member function of the same name, hence `this->`.
        const TerminalRun run = this->run(program);
        EXPECT_EQ(run.code, 0);
        EXPECT_NE(run.out.find("Remember the milk"), std::string::npos);
        EXPECT_EQ(run.terminal, "");
        // The untouched seed also means the second program starts from a cache that would still
        // allow a hint.
        EXPECT_EQ(test::read_file(m_cache), m_seed);
    }
}

}  // namespace
}  // namespace tolv
