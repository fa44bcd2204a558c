// `tolv serve` as a user meets it: the program looks for the server beside itself, runs it with the
// variables it needs and ends with its exit code. The handler's parts are tested in process
// (tests/commands/serve/); only a copy of the built program shows where "beside itself" is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

TEST(DispatchServeTest, LooksBesideItselfRunsTheServerAndEndsWithItsCode) {
    // A copy of the built program alone in a fresh folder.
    const std::string dir = fs::canonical(test::make_temp_dir()).string();
    const std::string program = dir + "/tolv";
    fs::copy_file(TOLV_BINARY, program);

    const auto missing = test::run_tolv({"serve"}, {.program = program});
    EXPECT_EQ(missing.err, "error: the backend binary `tolv-server` was not found next to `tolv` (looked in " + dir +
                               "). `tolv serve` runs the bundled backend; install the full package, not just the "
                               "CLI.\n");
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.code, 1);

    test::write_file(dir + "/tolv-server", "#!/bin/sh\nenv > \"$(dirname \"$0\")/env.txt\"\necho started\nexit 7\n");
    chmod((dir + "/tolv-server").c_str(), 0755);
    const std::string home = test::make_temp_dir();
    const auto ran = test::run_tolv({"serve", "--port", "8123"}, {.env = {{"HOME", home}}, .program = program});
    EXPECT_EQ(ran.out, "started\n");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.code, 7);
    const std::string seen = test::read_file(dir + "/env.txt");
    EXPECT_NE(seen.find("TOLV_SERVER_ADDR=127.0.0.1:8123\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("TOLV_APP_DATA=" + home + "/.local/share/VantorelGraph\n"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("VANTOREL_HEADLESS"), std::string::npos) << seen;
}

// tolv ignores SIGPIPE and SIGXFSZ for its own writes; the server it runs gets them at their default, as
// it would started from the shell.
TEST(DispatchServeTest, TheServerMeetsTheSignalsTolvIgnoresAtTheirDefault) {
    const std::string dir = fs::canonical(test::make_temp_dir()).string();
    const std::string program = dir + "/tolv";
    fs::copy_file(TOLV_BINARY, program);
    const test::NoCoreDumps no_core_dumps;
    for (const auto& [name, number] : {std::pair{"PIPE", SIGPIPE}, std::pair{"XFSZ", SIGXFSZ}}) {
        test::write_file(dir + "/tolv-server", std::string("#!/bin/sh\nkill -") + name + " $$\nexit 7\n");
        chmod((dir + "/tolv-server").c_str(), 0755);
        const auto ran = test::run_tolv({"serve"}, {.env = {{"HOME", test::make_temp_dir()}}, .program = program});
        EXPECT_EQ(ran.code, 128 + number) << name << ": " << ran.err;
    }
}

}  // namespace
}  // namespace tolv
