// Children started by path with captured output, and the PATH search that finds them.
#include "core/process/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/env.h"
#include "core/file_system.h"
#include "support/memory_file_system.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

CapturedRun shell(const std::string& script) {
    SystemProcessRunner runner;
    const std::string argv[] = {"sh", "-c", script};
    return runner.run_captured("/bin/sh", argv);
}

TEST(SystemProcessRunner, CapturesBothStreamsAndTheExitCode) {
    const CapturedRun run = shell("echo out; echo err >&2; echo more; exit 3");
    EXPECT_EQ(run.out, "out\nmore\n");
    EXPECT_EQ(run.err, "err\n");
    EXPECT_EQ(run.status, (ExitStatus{false, 3}));
    EXPECT_EQ(run.status.text(), "exit code: 3");
    EXPECT_EQ(run.status.code(), 3);
    EXPECT_FALSE(run.status.success());
    EXPECT_TRUE(shell("true").status.success());
}

TEST(SystemProcessRunner, ASignalIsReportedAsSuch) {
    const CapturedRun run = shell("kill -9 $$");
    EXPECT_EQ(run.status, (ExitStatus{true, 9}));
    EXPECT_EQ(run.status.text(), "signal: 9");
    EXPECT_EQ(run.status.code(), 137);
}

TEST(SystemProcessRunner, StandardInputIsEmptyAndSigpipeIsTheDefault) {
    // `cat` ends at once on /dev/null. The program ignores SIGPIPE; its children must not inherit that.
    EXPECT_EQ(shell("cat; echo done").out, "done\n");
    struct sigaction ignored{};
    struct sigaction old{};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignored, &old);
    const CapturedRun run = shell("kill -PIPE $$; echo survived");
    ::sigaction(SIGPIPE, &old, nullptr);
    EXPECT_EQ(run.status, (ExitStatus{true, SIGPIPE}));
    EXPECT_EQ(run.out, "");
}

// The program ignores SIGXFSZ so that a write past `ulimit -f` fails with its error; a child's own
// writes past the limit end it as they would have without tolv between.
TEST(SystemProcessRunner, AWritePastTheFileSizeLimitEndsAChildAsByDefault) {
    const std::string dir = test::make_temp_dir();
    struct sigaction ignored{};
    struct sigaction old{};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignored, &old);
    const test::NoCoreDumps no_core_dumps;
    const CapturedRun run = shell("ulimit -f 0; echo grown > '" + dir + "/file'; echo survived");
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(run.status, (ExitStatus{true, SIGXFSZ}));
    EXPECT_EQ(run.out, "");
}

TEST(SystemProcessRunner, LargeOutputOnBothStreamsDoesNotStall) {
    // Far more than a pipe holds, on both streams at once.
    const CapturedRun run = shell(
        "head -c 800000 /dev/zero | tr '\\0' o & head -c 800000 /dev/zero | tr '\\0' e >&2; wait; echo end >&2");
    EXPECT_EQ(run.out, std::string(800000, 'o'));
    EXPECT_EQ(run.err, std::string(800000, 'e') + "end\n");
    EXPECT_TRUE(run.status.success());
}

TEST(SystemProcessRunner, KeepsOnlyTheTailOfEndlessOutput) {
    const CapturedRun run = shell("head -c 3000000 /dev/zero | tr '\\0' a; echo LAST");
    EXPECT_EQ(run.out.size(), kCapturedTailCap);
    EXPECT_TRUE(run.out.ends_with("aLAST\n"));
}

TEST(SystemProcessRunner, AProgramThatCannotStartIsASpawnError) {
    SystemProcessRunner runner;
    const std::string argv[] = {"nothing"};
    try {
        runner.run_captured("/nonexistent/nothing", argv);
        FAIL() << "no error";
    } catch (const SpawnError& error) {
        EXPECT_EQ(error.chain(), "No such file or directory");
    }
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/plain", "not a program\n");
    ::chmod((dir + "/plain").c_str(), 0644);
    try {
        runner.run_captured(dir + "/plain", argv);
        FAIL() << "no error";
    } catch (const SpawnError& error) {
        EXPECT_EQ(error.chain(), "Permission denied");
    }
}

TEST(SystemProcessRunner, TheArgumentsReachTheChildAsTheyAre) {
    SystemProcessRunner runner;
    const std::string argv[] = {"sh", "-c", "printf '[%s]' \"$0\" \"$@\"", "zero", "a b", "$HOME", "-x", ""};
    EXPECT_EQ(runner.run_captured("/bin/sh", argv).out, "[zero][a b][$HOME][-x][]");
}

TEST(SystemProcessRunner, InputReachesTheChildWhoseOutputIsDropped) {
    SystemProcessRunner runner;
    const std::string dir = test::make_temp_dir();
    const std::string argv[] = {"sh", "-c", "cat > \"$0\"; echo noise; echo more >&2; exit 4", dir + "/got"};
    const std::string text = "first line\n-x 'quoted' $HOME\n" + std::string(300000, 'z');
    EXPECT_EQ(runner.run_with_input("/bin/sh", argv, text), (ExitStatus{false, 4}));
    EXPECT_EQ(test::read_file(dir + "/got"), text);
}

TEST(SystemProcessRunner, AChildThatReadsNothingEndsTheInputQuietly) {
    // Far more than a pipe holds: the write meets a closed pipe, which must not end this process.
    SystemProcessRunner runner;
    const std::string argv[] = {"sh", "-c", "exit 0"};
    EXPECT_TRUE(runner.run_with_input("/bin/sh", argv, std::string(1 << 20, 'x')).success());
    const std::string missing[] = {"nothing"};
    EXPECT_THROW(runner.run_with_input("/nonexistent/nothing", missing, "x"), SpawnError);
}

TEST(SystemProcessRunner, ADetachedChildRunsInItsOwnSessionWithNothingOfOursOpen) {
    // A descriptor of this process that is not close-on-exec must not reach the child either.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 3);
    ::setenv("TOLV_API_KEY", "from-parent", 1);
    ::setenv("KEEP_ME", "kept", 1);
    SystemProcessRunner runner;
    const std::string dir = test::make_temp_dir();
    // Once the shell runs (the loader has closed what it opened), it waits for the go file, so that it
    // can be looked at while it runs.
    const std::string argv[] = {"sh", "-c", ": > \"$0/ready\"; while [ ! -e \"$0/go\" ]; do sleep 0.01; done; exit 5",
                                dir};
    const EnvSetting env[] = {{"TOLV_API_URL", "http://h:1"}, {"TOLV_API_KEY", ""}};
    const ChildId child = runner.start_detached("/bin/sh", argv, env);
    ::close(stray);
    ::unsetenv("KEEP_ME");
    ::unsetenv("TOLV_API_KEY");
    for (int i = 0; i < 1000 && !std::filesystem::exists(dir + "/ready"); ++i) {
        ::usleep(10000);
    }
    EXPECT_EQ(runner.poll_exit(child), std::nullopt);

    const std::string proc = "/proc/" + std::to_string(child);
    std::vector<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
        fds.push_back(entry.path().filename().string() + "=" + std::filesystem::read_symlink(entry.path()).string());
    }
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<std::string>{"0=/dev/null", "1=/dev/null", "2=/dev/null"}));
    // Field 6 of the stat line is the session: the child leads its own.
    std::istringstream stat(test::read_file(proc + "/stat"));
    std::string field;
    for (int i = 0; i < 6; ++i) {
        stat >> field;
    }
    EXPECT_EQ(field, std::to_string(child));
    std::string environ_text = test::read_file(proc + "/environ");
    std::vector<std::string> variables;
    for (std::size_t start = 0; start < environ_text.size();) {
        const std::size_t end = environ_text.find('\0', start);
        const std::string variable = environ_text.substr(start, end - start);
        if (variable.starts_with("TOLV_API_") || variable.starts_with("KEEP_ME=")) {
            variables.push_back(variable);
        }
        start = end == std::string::npos ? environ_text.size() : end + 1;
    }
    std::sort(variables.begin(), variables.end());
    EXPECT_EQ(variables, (std::vector<std::string>{"KEEP_ME=kept", "TOLV_API_KEY=", "TOLV_API_URL=http://h:1"}));

    test::write_file(dir + "/go", "");
    std::optional<ExitStatus> status;
    for (int i = 0; i < 1000 && !status; ++i) {
        ::usleep(10000);
        status = runner.poll_exit(child);
    }
    EXPECT_EQ(status, (ExitStatus{false, 5}));
    const std::string missing[] = {"nothing"};
    EXPECT_THROW(runner.start_detached("/nonexistent/nothing", missing, env), SpawnError);
}

TEST(FindOnPath, FirstRegularFileOfAnAbsolutePathFolder) {
    test::MemoryFileSystem fs;
    fs.add_file("/rel/codex", "");
    fs.add_file("/cwd/codex", "");
    fs.add_dir("/a/codex.exe");
    fs.add_file("/b/codex.cmd", "");
    fs.add_file("/c/codex", "");
    fs.add_file("/real/claude", "");
    fs.add_symlink("/links/claude", "/real/claude");
    fs.set_current_dir("/cwd");
    struct Case {
        std::string path;
        std::string name;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        // Empty and relative entries name the current folder: skipped.
        {"::rel:/a:/b:/c", "codex", "/b/codex.cmd"},
        {"/c/:/b", "codex", "/c/codex"},
        {"/a", "codex", std::nullopt},  // a folder named codex.exe is no program
        {"/links", "claude", "/links/claude"},
        {"", "codex", std::nullopt},
        {"/nowhere", "codex", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_on_path(c.name, MapEnv{{"PATH", c.path}}, fs), c.found) << c.path;
    }
    EXPECT_EQ(find_on_path("codex", MapEnv{}, fs), std::nullopt);
}

}  // namespace
}  // namespace tolv
