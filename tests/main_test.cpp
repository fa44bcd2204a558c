// The program's own start, run as a process: what holds from its first code on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tolv.h"

namespace tolv {
namespace {

// A SIGQUIT that reaches the program while its libraries are still being initialised, before any
// static initialiser of its own and long before main, ends it by the signal without a core dump, even
// where the system writes one into the current folder: the memory it would copy holds the environment
// the run was given, and soon the key. The run is started with the largest core limit it may have.
TEST(ProgramStartTest, AQuitWhileTheLibrariesLoadLeavesNoCoreDump) {
    const std::string folder = test::make_temp_dir();
    std::vector<std::string> env{
        "PATH=/usr/bin:/bin",
        "HOME=" + folder,
        "TOLV_API_KEY=sk-core-test-key",
        "PRELOAD_SHIM_QUIT_AT_LOAD=1",
    };
    for (const auto& [name, value] : test::preload_shim_env()) {
        // The address sanitizer's runtime turns core dumps off by itself unless told not to.
        env.push_back(name + "=" + value + (name == "ASAN_OPTIONS" ? ":disable_coredump=0" : ""));
    }
    const test::ExecLine line(TOLV_BINARY, {"status"}, env);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::dump_cores_into(folder.c_str())) {
            ::_exit(7);
        }
        ::signal(SIGQUIT, SIG_DFL);
        line.exec();
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGQUIT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_EQ(test::names_in(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace tolv
