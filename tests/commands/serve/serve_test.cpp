// The `serve` handler inside the test process: the variables the child gets, the folder the server is
// looked for in, and the exit code the run ends with.
#include "commands/serve/serve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "core/context.h"
#include "core/env.h"
#include "core/error.h"
#include "core/output/text_out.h"
#include "support/captured_streams.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

// The variables for `args` and `env`, with what was warned on stderr.
struct ChildVariables {
    std::map<std::string, std::string> vars;
    std::string err;
};

// Calls serve_child_variables with its warnings directed into a string stream, so a test can
// compare the variables and the warning text side by side.
ChildVariables child_variables(const cli::Serve& args, const MapEnv& env) {
    std::ostringstream err;
    TextOut out(err, false, 0);
    ChildVariables result;
    result.vars = serve_child_variables(args, env, out);
    // The text is copied out after the call, once a possible warning has been written.
    result.err = err.str();
    return result;
}

// A run of the handler's parts on captured streams and a map environment.
struct HandlerRun {
    // Takes the environment by value and moves it in, so the caller's map need not outlive the
    // run.
    explicit HandlerRun(MapEnv variables) : env(std::move(variables)) {}

    test::CapturedStreams captured;
    MapEnv env;
    test::ManualClock clock;
    test::MemoryFileSystem fs;
    // The context is built from the addresses of the members above, and members are initialised in
    // declaration order, so it has to stay last. A copied or moved HandlerRun would carry a
    // context that still refers to the old object's members.
    Context context{RunParts{&captured.io, &env, &clock, &fs, nullptr}, false, std::nullopt, {"serve"}};
};

// The accepted forms are 127.x.x.x addresses, localhost in any letter case, and ::1 with or
// without brackets. Whether a host is on this list also decides the headless mark tested below.
TEST(ServeTest, LoopbackHostNames) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true}, {"LOCALHOST", true},    {"localhost", true},   {"::1", true},
        {"[::1]", true},     {"0.0.0.0", false},  {"192.168.1.2", false}, {"localhost.", false}, {"", false},
    };
    for (const auto& [host, loopback] : cases) {
        EXPECT_EQ(is_loopback_host_name(host), loopback) << host;
    }
}

TEST(ServeTest, ChildVariablesFromDefaults) {
    auto [vars, err] = child_variables({"127.0.0.1", 14242}, MapEnv({{"HOME", "/home/u"}}));
    EXPECT_EQ(vars["TOLV_SERVER_ADDR"], "127.0.0.1:14242");
    EXPECT_EQ(vars["TOLV_APP_DATA"], "/home/u/.local/share/VantorelGraph");
    EXPECT_EQ(vars["TOLV_APP_CONFIG_DIR"], "/home/u/.config/co.vantorel.orvane.desktop");
    EXPECT_EQ(vars.count("VANTOREL_HEADLESS"), 0u);
    EXPECT_EQ(err, "");
}

TEST(ServeTest, UserValuesWinAndFoldersFollowTheirVariables) {
    auto [vars, err] = child_variables({"0.0.0.0", 1}, MapEnv({{"HOME", "/home/u"},
                                                               {"TOLV_SERVER_ADDR", ""},
                                                               {"LOCALAPPDATA", ""},
                                                               {"XDG_DATA_HOME", "/data"},
                                                               {"APPDATA", "/roaming"}}));
    // The user's own TOLV_SERVER_ADDR wins by being left out of the computed map, not by being
    // copied into it. The check uses count because operator[] would create the entry.
    EXPECT_EQ(vars.count("TOLV_SERVER_ADDR"), 0u);
    // XDG_DATA_HOME replaces the whole HOME/.local/share part, so the application folder comes
    // directly under /data. APPDATA does the same for the config folder.
    EXPECT_EQ(vars["TOLV_APP_DATA"], "/data/VantorelGraph");
    EXPECT_EQ(vars["TOLV_APP_CONFIG_DIR"], "/roaming/co.vantorel.orvane.desktop");
    EXPECT_EQ(vars["VANTOREL_HEADLESS"], "1");
}

// USERPROFILE is set as well, yet no folder is computed from it. The unresolved home costs the two
// folder variables and brings a warning, while the address is still passed on.
TEST(ServeTest, EmptyHomeWarnsAndLeavesFoldersUnset) {
    auto [vars, err] = child_variables({"::1", 14242}, MapEnv({{"HOME", ""}, {"USERPROFILE", "/profile"}}));
    EXPECT_EQ(vars.count("TOLV_APP_DATA"), 0u);
    EXPECT_EQ(vars.count("TOLV_APP_CONFIG_DIR"), 0u);
    EXPECT_EQ(vars["TOLV_SERVER_ADDR"], "::1:14242");
    EXPECT_EQ(err,
              "tolv serve: TOLV_APP_DATA is unset and the home directory could not be resolved; set TOLV_APP_DATA "
              "to your VantorelGraph data dir so the server serves your existing data.\n");
}

TEST(ServeTest, FoldersKeepTheBytesOfTheirVariables) {
    // A home or data folder whose name is not UTF-8 is still a folder the server can use.
    auto [vars, err] = child_variables({"127.0.0.1", 14242}, MapEnv({{"HOME", "/home/j\xf6rg"}}));
    // The byte f6 followed by "rg" is not valid UTF-8, and it must come through unchanged rather
    // than be replaced or refused. The hex escape ends at "r" because that is not a hex digit; a
    // letter from a to f there would be read into the escape.
    EXPECT_EQ(vars["TOLV_APP_DATA"], "/home/j\xf6rg/.local/share/VantorelGraph");
    EXPECT_EQ(vars["TOLV_APP_CONFIG_DIR"], "/home/j\xf6rg/.config/co.vantorel.orvane.desktop");
    EXPECT_EQ(err, "");

    // The same rule for folders that come from their own variables. The byte ff never occurs in
    // valid UTF-8, and both variables take precedence over HOME.
    auto [set, set_err] = child_variables(
        {"127.0.0.1", 14242}, MapEnv({{"HOME", "/home/u"}, {"LOCALAPPDATA", "/d\xff"}, {"APPDATA", "/c\xff"}}));
    EXPECT_EQ(set["TOLV_APP_DATA"], "/d\xff/VantorelGraph");
    EXPECT_EQ(set["TOLV_APP_CONFIG_DIR"], "/c\xff/co.vantorel.orvane.desktop");
}

TEST(ServeTest, MissingServerNamesTheFolder) {
    HandlerRun run(MapEnv{});
    const std::string dir = test::make_temp_dir();
    try {
        // The first argument is the path of the `tolv` program itself. No such file is created,
        // because only its folder matters: the server is looked for next to it.
        run_serve_at(dir + "/tolv", {"127.0.0.1", 14242}, run.context);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "the backend binary `tolv-server` was not found next to `tolv` (looked in " + dir +
                                     "). `tolv serve` runs the bundled backend; install the full package, not "
                                     "just the CLI.");
    }
    // The failure travels in the exception alone, so the handler must not have printed anything by
    // the time it throws.
    EXPECT_EQ(run.captured.out.str(), "");
    EXPECT_EQ(run.captured.err.str(), "");
}

TEST(ServeTest, RunsTheServerAndReturnsItsExitCode) {
    HandlerRun run(MapEnv({{"HOME", "/h"}}));
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/tolv-server", "#!/bin/sh\nenv > \"$(dirname \"$0\")/env.txt\"\nexit 3\n");
    chmod((dir + "/tolv-server").c_str(), 0755);
    EXPECT_EQ(run_serve_at(dir + "/tolv", {"127.0.0.1", 8080}, run.context), 3);
    const std::string seen = test::read_file(dir + "/env.txt");
    // The newline at the end of the searched text pins the end of the value, so a longer port such
    // as 80801 would not match.
    EXPECT_NE(seen.find("TOLV_SERVER_ADDR=127.0.0.1:8080\n"), std::string::npos);
    EXPECT_NE(seen.find("TOLV_APP_DATA=/h/.local/share/VantorelGraph\n"), std::string::npos);
    EXPECT_EQ(seen.find("VANTOREL_HEADLESS"), std::string::npos);

    // The script is rewritten under the same name and chmod is not repeated, so this step relies
    // on write_file leaving the file executable.
    test::write_file(dir + "/tolv-server", "#!/bin/sh\nkill -TERM $$\n");
    // The script sends SIGTERM to its own process, and a death by signal is returned as 128 + 15 =
    // 143.
    EXPECT_EQ(run_serve_at(dir + "/tolv", {"127.0.0.1", 8080}, run.context), 128 + 15);
}

// Follows the headless mark into the real child process, where the variable tests above stop at
// the computed map.
TEST(ServeTest, AHostBeyondLoopbackRunsHeadlessOnTheGivenAddress) {
    HandlerRun run(MapEnv{});
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/tolv-server", "#!/bin/sh\nenv > \"$(dirname \"$0\")/env.txt\"\n");
    chmod((dir + "/tolv-server").c_str(), 0755);
    // The script has no exit line, so its status is that of `env`, which is 0.
    EXPECT_EQ(run_serve_at(dir + "/tolv", {"0.0.0.0", 14242}, run.context), 0);
    const std::string seen = test::read_file(dir + "/env.txt");
    EXPECT_NE(seen.find("TOLV_SERVER_ADDR=0.0.0.0:14242\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("VANTOREL_HEADLESS=1\n"), std::string::npos) << seen;
}

}  // namespace
}  // namespace tolv
