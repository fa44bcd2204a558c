// `tolv serve` as a user meets it: the program looks for the server beside itself, runs it with the
// variables it needs and ends with its exit code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

// A copy of the built program alone in a fresh folder.
std::string lone_program(std::string& dir) {
    // The folder is compared as exact text with the one in the program's error message, so
    // symbolic links in it are resolved first.
    dir = fs::canonical(test::make_temp_dir()).string();
    const std::string program = dir + "/tolv";
    // Nothing else is copied, so the program finds a server beside itself only after add_server
    // has put one there.
    fs::copy_file(TOLV_BINARY, program);
    return program;
}

void add_server(const std::string& dir, const std::string& script) {
    test::write_file(dir + "/tolv-server", script);
    // The script is started as a program, which needs the execute bit.
    chmod((dir + "/tolv-server").c_str(), 0755);
}

TEST(DispatchServeTest, MissingServerIsNamedWithTheFolder) {
    std::string dir;
    const std::string program = lone_program(dir);
    const auto result = test::run_tolv({"serve"}, {.program = program});
    EXPECT_EQ(result.err, "error: the backend binary `tolv-server` was not found next to `tolv` (looked in " + dir +
                              "). `tolv serve` runs the bundled backend; install the full package, not just the "
                              "CLI.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.code, 1);
}

TEST(DispatchServeTest, RunsTheSiblingServerAndEndsWithItsCode) {
    std::string dir;
    const std::string program = lone_program(dir);
    add_server(dir, "#!/bin/sh\nenv > \"$(dirname \"$0\")/env.txt\"\necho started\nexit 7\n");
    const std::string home = test::make_temp_dir();
    // A fresh HOME makes the expected data folder known in advance.
    const auto result = test::run_tolv({"serve", "--port", "8123"}, {.env = {{"HOME", home}}, .program = program});
    EXPECT_EQ(result.out, "started\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.code, 7);
    const std::string seen = test::read_file(dir + "/env.txt");
    EXPECT_NE(seen.find("TOLV_SERVER_ADDR=127.0.0.1:8123\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("TOLV_APP_DATA=" + home + "/.local/share/VantorelGraph\n"), std::string::npos) << seen;
    // No --host is given, so the address stays on loopback and the headless variable must be
    // absent.
    EXPECT_EQ(seen.find("VANTOREL_HEADLESS"), std::string::npos) << seen;
}

// Without --port the address takes port 14242. The script ends with the status of its last
// command, so a code of 0 also shows that env.txt was written.
TEST(DispatchServeTest, AHostBeyondLoopbackRunsHeadless) {
    std::string dir;
    const std::string program = lone_program(dir);
    add_server(dir, "#!/bin/sh\nenv > \"$(dirname \"$0\")/env.txt\"\n");
    const auto result = test::run_tolv({"serve", "--host", "0.0.0.0"}, {.program = program});
    EXPECT_EQ(result.code, 0);
    const std::string seen = test::read_file(dir + "/env.txt");
    EXPECT_NE(seen.find("TOLV_SERVER_ADDR=0.0.0.0:14242\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("VANTOREL_HEADLESS=1\n"), std::string::npos) << seen;
}

}  // namespace
}  // namespace tolv
