// `tolv tui` up to the terminal: the switches, the settings and the Space look-up, whose failures
// print as normal errors before anything is written to the screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

// The version switch wins over help wherever it stands, and both are found after an ordinary word
// such as "x". A -V right after --api-key is still the switch and not taken as the key.
TEST(TuiCommand, VersionAndHelpSwitches) {
    FakeServer server;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"tui", "-V"}, "tolv-tui 0.10.83\n"},
        {{"tui", "--api-key", "-V"}, "tolv-tui 0.10.83\n"},
        {{"tui", "x", "--help", "--version"}, "tolv-tui 0.10.83\n"},
        {{"tui", "x", "-h"},
         "tolv-tui 0.10.83\n\nUSAGE:\n    tolv tui [--api-url URL] [--api-key KEY] [--space ID]\n\n--api-key - reads "
         "the key from standard input (one line), out of sight of other users of the machine.\n"},
        // Not even a broken Space setting stops them.
        {{"tui", "-V", "--space", " "}, "tolv-tui 0.10.83\n"},
    };
    for (const auto& [args, out] : cases) {
        const auto result = run_against(server, args);
        EXPECT_EQ(result.out, out) << testing::PrintToString(args);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.code, 0);
    }
    // The one server is shared by all the cases, so this single check covers every run above.
    EXPECT_TRUE(server.requests().empty());
}

// Two Space options together, a blank name and an empty joined value are refused with code 1,
// where a line the grammar refuses ends with 2. The exact empty Space ID has to be asked for
// through --space-id, as the message says.
TEST(TuiCommand, SettingsRefusedBeforeTheTerminal) {
    FakeServer server;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"tui", "--space", "a", "--space-id", "b"}, "error: --space and --space-id cannot be used together\n"},
        {{"tui", "--space", "  "},
         "error: --space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID\n"},
        {{"tui", "--space="},
         "error: --space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID\n"},
    };
    for (const auto& [args, err] : cases) {
        const auto result = run_against(server, args);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.code, 1);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(TuiCommand, SpaceNameLookedUpInTheRoster) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, Json::parse(R"({"spaces":[{"id":"s1","name":"Other"}]})")));
    // The name is trimmed and its inner run of spaces becomes one before it is reported: "  My
    // Team " is told as "My Team". The roster holds only "Other", so the look-up fails.
    const auto unknown = run_against(server, {"tui", "--space", "  My   Team ", "--api-key", "k"});
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "error: Unknown Space name or alias: \"My Team\"\n");
    EXPECT_EQ(unknown.code, 1);
    const auto request = server.only_request();
    EXPECT_EQ(request.target, "/spaces");
    // The same key is sent twice, as a bearer token and in a header of its own.
    EXPECT_EQ(request.headers, (test::HeaderPairs{{"x-tolv-space-protocol", "exact-v1"},
                                                  {"Authorization", "Bearer k"},
                                                  {"X-TOLV-API-Key", "k"}}));

    // A roster that cannot be read is told as the server's failure, with its status and detail,
    // and not as an unknown name.
    FakeServer down;
    down.on("GET", "/spaces", FakeReply::json(500, {{"detail", "roster broken"}}));
    const auto failed = run_against(down, {"tui", "--space", "Team"});
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "error: backend returned HTTP 500: roster broken\n");
    EXPECT_EQ(failed.code, 1);

}

// The same failure from the built program, with an empty roster: it must end with an error instead
// of starting the interface.
TEST(TuiCommand, AsAProcess) {
    FakeServer server;
    server.on("GET", "/spaces", FakeReply::json(200, Json::parse(R"({"spaces":[]})")));
    const auto result = test::run_against_process(server, {"tui", "--space", "Team"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: Unknown Space name or alias: \"Team\"\n");
    EXPECT_EQ(result.code, 1);
    // The switch needs no Space, so the roster plays no part here.
    const auto version = test::run_against_process(server, {"tui", "x", "--version"});
    EXPECT_EQ(version.out, "tolv-tui 0.10.83\n");
    EXPECT_EQ(version.code, 0);
}

}  // namespace
}  // namespace tolv
