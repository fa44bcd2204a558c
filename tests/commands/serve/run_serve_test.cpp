/*
 * Checks how `serve` prepares and starts the backend when it is called with a plain host, port,
 * environment and streams. The first tests look at the variables computed for the child: the
 * address, the data and config folders, and the headless mark for a host beyond loopback. The
 * later ones call run_serve_at with a path in a temporary folder, where a small shell script
 * stands in for the server, and check what that child saw and which exit code comes back.
 */
#include "commands/serve/run_serve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "core/env.h"
#include "core/error.h"
#include "core/streams.h"
#include "support/captured_streams.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using Captured = test::CapturedStreams;

// Loopback covers other 127.x.x.x addresses, any letter case of localhost, and ::1 with or without
// brackets. A trailing dot is enough to make the name count as not loopback.
TEST(ServeTest, LoopbackHostNames) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true}, {"LOCALHOST", true}, {"localhost", true}, {"::1", true},
        {"[::1]", true},     {"0.0.0.0", false},  {"192.168.1.2", false}, {"localhost.", false}, {"", false},
    };
    for (const auto& [host, loopback] : cases) {
        EXPECT_EQ(is_loopback_host_name(host), loopback) << host;
    }
}

TEST(ServeTest, ChildVariablesFromDefaults) {
    Captured c;
    MapEnv env({{"HOME", "/home/u"}});
    auto vars = serve_child_variables("127.0.0.1", 14242, env, c.io);
    EXPECT_EQ(vars["TOLV_SERVER_ADDR"], "127.0.0.1:14242");
    EXPECT_EQ(vars["TOLV_APP_DATA"], "/home/u/.local/share/VantorelGraph");
    EXPECT_EQ(vars["TOLV_APP_CONFIG_DIR"], "/home/u/.config/co.vantorel.orvane.desktop");
    // Absence is checked with count, since operator[] on the map would insert the key it looks
    // for.
    EXPECT_EQ(vars.count("VANTOREL_HEADLESS"), 0u);
    EXPECT_EQ(c.err.str(), "");
}

TEST(ServeTest, UserValuesWinAndFoldersFollowTheirVariables) {
    Captured c;
    MapEnv env({{"HOME", "/home/u"},
                {"TOLV_SERVER_ADDR", ""},
                {"LOCALAPPDATA", ""},
                {"XDG_DATA_HOME", "/data"},
                {"APPDATA", "/roaming"}});
    auto vars = serve_child_variables("0.0.0.0", 1, env, c.io);
    // TOLV_SERVER_ADDR is already present in the environment, so no address is computed from the
    // host and port passed here.
    EXPECT_EQ(vars.count("TOLV_SERVER_ADDR"), 0u);
    EXPECT_EQ(vars["TOLV_APP_DATA"], "/data/VantorelGraph");
    EXPECT_EQ(vars["TOLV_APP_CONFIG_DIR"], "/roaming/co.vantorel.orvane.desktop");
    EXPECT_EQ(vars["VANTOREL_HEADLESS"], "1");
}

TEST(ServeTest, EmptyHomeWarnsAndLeavesFoldersUnset) {
    Captured c;
    MapEnv env({{"HOME", ""}, {"USERPROFILE", "/profile"}});
    auto vars = serve_child_variables("::1", 14242, env, c.io);
    EXPECT_EQ(vars.count("TOLV_APP_DATA"), 0u);
    EXPECT_EQ(vars.count("TOLV_APP_CONFIG_DIR"), 0u);
    EXPECT_EQ(vars["TOLV_SERVER_ADDR"], "::1:14242");
    EXPECT_EQ(c.err.str(),
              "tolv serve: TOLV_APP_DATA is unset and the home directory could not be resolved; set TOLV_APP_DATA "
              "to your VantorelGraph data dir so the server serves your existing data.\n");
}

TEST(ServeTest, MissingServerNamesTheFolder) {
    Captured c;
    const std::string dir = test::make_temp_dir();
    MapEnv env;
    try {
        run_serve_at(dir + "/tolv", "127.0.0.1", 14242, env, c.io);
        // Reached if run_serve_at returns instead of throwing, so a missing error cannot pass
        // unnoticed.
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "the backend binary `tolv-server` was not found next to `tolv` (looked in " + dir +
                                     "). `tolv serve` runs the bundled backend; install the full package, not "
                                     "just the CLI.");
    }
}

TEST(ServeTest, RunsTheServerAndReturnsItsExitCode) {
    Captured c;
    const std::string dir = test::make_temp_dir();
    // The script writes its environment beside itself and exits with 3, a code that can't be
    // mistaken for success.
    test::write_file(dir + "/tolv-server", "#!/bin/sh\nenv > \"$(dirname \"$0\")/env.txt\"\nexit 3\n");
    chmod((dir + "/tolv-server").c_str(), 0755);
    MapEnv env({{"HOME", "/h"}});
    EXPECT_EQ(run_serve_at(dir + "/tolv", "127.0.0.1", 8080, env, c.io), 3);
    const std::string seen = test::read_file(dir + "/env.txt");
    EXPECT_NE(seen.find("TOLV_SERVER_ADDR=127.0.0.1:8080\n"), std::string::npos);
    EXPECT_NE(seen.find("TOLV_APP_DATA=/h/.local/share/VantorelGraph\n"), std::string::npos);
    EXPECT_EQ(seen.find("VANTOREL_HEADLESS"), std::string::npos);

    test::write_file(dir + "/tolv-server", "#!/bin/sh\nkill -TERM $$\n");
    // A child ended by a signal is reported as 128 plus the signal number, here 128 + 15 = 143 for
    // SIGTERM.
    EXPECT_EQ(run_serve_at(dir + "/tolv", "127.0.0.1", 8080, env, c.io), 128 + 15);
}

}  // namespace
}  // namespace tolv
