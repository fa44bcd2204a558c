// The home folder the program keeps its own files under, and what a run does when HOME names none.
#include "core/env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/run_tolv.h"

namespace tolv {
namespace {

TEST(HomeFolderTest, OnlyAnAbsolutePathIsAHome) {
    const struct {
        MapEnv env;
        std::optional<std::string> home;
    } cases[] = {
        {MapEnv{{"HOME", "/home/u"}, {"USERPROFILE", "/profile"}}, "/home/u"},
        {MapEnv{{"HOME", "/home/\xFFu"}}, "/home/\xFFu"},
        {MapEnv{{"HOME", ""}, {"USERPROFILE", "/profile"}}, "/profile"},
        {MapEnv{{"HOME", "relhome"}, {"USERPROFILE", "/profile"}}, "/profile"},
        {MapEnv{{"HOME", "relhome"}}, std::nullopt},
        {MapEnv{{"HOME", "./home"}}, std::nullopt},
        {MapEnv{{"HOME", "~/home"}}, std::nullopt},
        {MapEnv{{"HOME", "home/"}, {"USERPROFILE", "profile"}}, std::nullopt},
        {MapEnv{}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(home_folder(c.env), c.home) << c.env.get_raw("HOME").value_or("(unset)");
    }
}

// Each command that keeps a file of its own under the home folder refuses a relative HOME with the
// words and exit code it refuses an empty one with, before any request, and writes nothing under the
// folder it runs in.
TEST(HomeFolderTest, ARelativeHomeIsRefusedAsAnEmptyOneIs) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } commands[] = {
        {{"config", "set", "--api-key", "tvk_secret"}, "error: cannot resolve CLI config path\n"},
        {{"config", "client", "clear", "all"}, "error: cannot resolve CLI config path\n"},
        {{"connect", "--url", "https://remote.example", "--api-key", "tvk_secret"}, "error: cannot resolve HOME\n"},
        {{"skills", "sync"}, "error: could not resolve the local home directory\n"},
    };
    for (const auto& command : commands) {
        for (const std::string home : {"", "relhome", "relhome/.", "."}) {
            const std::string shown = command.args[0] + " " + command.args[1] + " with HOME=" + home;
            test::RunOptions options;
            options.cwd = test::make_temp_dir();
            options.env = {{"HOME", home},
                           {"USERPROFILE", "\x01unset"},
                           {"TOLV_CLI_CONFIG_DIR", "\x01unset"},
                           {"TOLV_API_URL", "https://remote.example"},
                           {"TOLV_API_KEY", "tvk_secret"}};
            const auto run = test::run_tolv(command.args, options);
            EXPECT_EQ(run.err, command.err) << shown;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(test::names_in(options.cwd), std::vector<std::string>{}) << shown;
        }
    }
}

}  // namespace
}  // namespace tolv
