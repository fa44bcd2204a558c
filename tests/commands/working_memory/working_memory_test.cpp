/*
 * Checks the working-memory command from two sides: how its command lines parse into records, and
 * what a run sends to the server and prints. The grammar tests pass an argument vector through
 * parse_line, compare subtree options and command path together as a WmLine, and read a verb's own
 * record with parse_verb. Refused lines go through expect_refusal with the error kind and message
 * they must give. The run tests prepare canned replies on a FakeServer, run the command against
 * it, then compare output, exit code and the requests that arrived.
 */
#include "commands/working_memory/args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Arguments go by position in the order date, space, space_id, so options({}, "W") means a Space
// and no date. An empty optional stands for an option that was not written.
WorkingMemoryOptions options(std::optional<std::string> date = {}, std::optional<std::string> space = {},
                             std::optional<std::string> space_id = {}) {
    return WorkingMemoryOptions{std::move(date), std::move(space), std::move(space_id)};
}

// Only the heading must be given; the defaults describe a line with none of the other patch
// options.
WmPatchArgs patch(std::string heading, std::optional<std::string> content = {},
                  std::optional<std::string> append_text = {}, bool stdin_flag = false) {
    return WmPatchArgs{std::move(heading), std::move(content), std::move(append_text), stdin_flag};
}

// The subtree options and the chosen verb of a command line.
struct WmLine {
    WorkingMemoryOptions options;
    // Holds the full command name even when the alias was typed: "wm read" gives
    // {"working-memory", "read"}, and a line without a verb gives one element.
    Argv command_path;

    // Compares both members, so a case fails when either the options or the verb differ.
    bool operator==(const WmLine&) const = default;
};

// A refused line gives an empty WmLine instead of a failure. Its command_path is empty, which no
// parsed line has, so comparing it with a real expectation still fails.
WmLine wm_line(const Argv& args) {
    const auto line = parse_line(args);
    if (!line) {
        return {};
    }
    // The subtree options come from the family matches, not from the verb's own, which is why they
    // read the same on either side of the verb.
    return {read_record<WorkingMemoryOptions>(line->family_matches), line->command_path};
}

TEST(WorkingMemoryGrammarTest, CommandLinesGiveTheOptionsAndTheVerb) {
    const Argv alone{"working-memory"};
    const Argv read{"working-memory", "read"};
    const Argv edit{"working-memory", "edit"};
    const Argv history{"working-memory", "history"};
    struct Case {
        Argv args;
        WmLine expected;
    };
    // The grammar does not check the date's form, so "yesterday" passes through as text. It also
    // accepts --space together with --space-id; that pair is refused only when the command runs.
    // The --message of the edit line is absent from the expected options because it belongs to the
    // verb's record.
    const Case cases[] = {
        {{"working-memory"}, {options(), alone}},
        {{"wm"}, {options(), alone}},
        {{"wm", "--date", "2024-05-01"}, {options("2024-05-01"), alone}},
        {{"wm", "--date", "yesterday"}, {options("yesterday"), alone}},
        {{"wm", "read"}, {options(), read}},
        {{"wm", "--date", "2024-05-01", "read"}, {options("2024-05-01"), read}},
        {{"wm", "read", "--date", "2024-05-01"}, {options("2024-05-01"), read}},
        {{"wm", "edit", "--message", "x", "--space-id", "S1"}, {options({}, {}, "S1"), edit}},
        {{"wm", "history", "--date", "2024-05-01"}, {options("2024-05-01"), history}},
        {{"wm", "--space", "A", "--space-id", "B"}, {options({}, "A", "B"), alone}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wm_line(c.args), c.expected) << shown(c.args);
    }
}

TEST(WorkingMemoryGrammarTest, VerbLinesGiveTheirRecords) {
    // A bare edit parses too, giving a default record, so a missing message is not a grammar
    // error.
    const std::pair<Argv, WmEditArgs> edits[] = {
        {{"wm", "edit"}, WmEditArgs{}},
        {{"wm", "edit", "-m", "# Focus"}, WmEditArgs{"# Focus"}},
        {{"wm", "edit", "--message", "x", "--space-id", "S1"}, WmEditArgs{"x"}},
    };
    for (const auto& [args, expected] : edits) {
        EXPECT_EQ(parse_verb(args, read_record<WmEditArgs>), expected) << shown(args);
    }
    // --content, --append and --stdin may all stand on one line as far as parsing goes, and each
    // lands in its own field.
    const std::pair<Argv, WmPatchArgs> patches[] = {
        {{"wm", "patch", "--heading", "## Focus Areas"}, patch("## Focus Areas")},
        {{"wm", "patch", "--heading", "## A", "--content", "c", "--append", "t", "--stdin"},
         patch("## A", "c", "t", true)},
    };
    for (const auto& [args, expected] : patches) {
        EXPECT_EQ(parse_verb(args, read_record<WmPatchArgs>), expected) << shown(args);
    }
    // Without -n the limit is 30, also when only a subtree option follows the verb. Zero and
    // 4294967295, the two ends of the accepted range, are kept as given.
    const std::pair<Argv, WmHistoryArgs> histories[] = {
        {{"wm", "history"}, WmHistoryArgs{30}},
        {{"wm", "history", "-n", "0"}, WmHistoryArgs{0}},
        {{"wm", "history", "--limit", "4294967295"}, WmHistoryArgs{4294967295U}},
        {{"wm", "history", "--date", "2024-05-01"}, WmHistoryArgs{30}},
    };
    for (const auto& [args, expected] : histories) {
        EXPECT_EQ(parse_verb(args, read_record<WmHistoryArgs>), expected) << shown(args);
    }
}

TEST(WorkingMemoryGrammarTest, SubtreeOptionsLandOnTheCommandWhereverWritten) {
    // Each pair is the same command with its subtree options first after the verb, then before it.
    // The last pair also swaps the order of the options and uses the alias on one side only.
    const std::pair<Argv, Argv> same[] = {
        {{"wm", "history", "--space", "W"}, {"wm", "--space", "W", "history"}},
        {{"wm", "edit", "-m", "x", "--space-id", "S"}, {"wm", "--space-id", "S", "edit", "-m", "x"}},
        {{"wm", "patch", "--date", "D", "--heading", "H"}, {"wm", "--date", "D", "patch", "--heading", "H"}},
        {{"working-memory", "read", "--space", "W", "--date", "D"}, {"wm", "--date", "D", "--space", "W", "read"}},
    };
    for (const auto& [after, before] : same) {
        const WmLine from_after = wm_line(after);
        EXPECT_EQ(from_after, wm_line(before)) << shown(after) << " vs " << shown(before);
        // Equality alone would also hold if both lines were refused, since each would give an
        // empty WmLine. Two path elements show that the command and its verb were really parsed.
        EXPECT_EQ(from_after.command_path.size(), 2U) << shown(after);
    }
    // Pins the actual value, because the pairs above would still agree if both sides lost the
    // option.
    EXPECT_EQ(wm_line({"wm", "history", "--space", "W"}), (WmLine{options({}, "W"), {"working-memory", "history"}}));
    // Nothing of the subtree options reaches a verb's record.
    EXPECT_EQ(parse_verb({"wm", "edit", "-m", "x", "--space-id", "S"}, read_record<WmEditArgs>), WmEditArgs{"x"});
    EXPECT_EQ(parse_verb({"wm", "patch", "--date", "D", "--heading", "H"}, read_record<WmPatchArgs>), patch("H"));
}

TEST(WorkingMemoryGrammarTest, RefusedCommandLines) {
    // "-n -1" counts as a missing value because -1 is not taken as one, while "--limit=-1"
    // attaches it and so reaches the range check. 4294967296 is one past the upper end. A --space
    // before the verb and another after it are one option given twice. -n belongs to history, so
    // it is unknown before the verb.
    const RefusalCase cases[] = {
        {{"wm", "patch"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--heading <HEADING>"}},
        {{"wm", "history", "-n", "-1"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--limit <LIMIT>' but none was supplied",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "--limit=-1"},
         ErrorKind::ValueValidation,
         "error: invalid value '-1' for '--limit <LIMIT>': -1 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "-n", "ten"},
         ErrorKind::ValueValidation,
         "error: invalid value 'ten' for '--limit <LIMIT>': invalid digit found in string",
         {"--limit <LIMIT>"}},
        {{"wm", "history", "-n", "1", "-n", "2"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--limit <LIMIT>' cannot be used multiple times",
         {"--limit <LIMIT>"}},
        {{"wm", "--space", "A", "history", "--space", "B"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--space <SPACE>' cannot be used multiple times",
         {"--space <SPACE>"}},
        {{"wm", "erase"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'erase'", {"erase"}},
        {{"wm", "edit", "--date"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--date <DATE>' but none was supplied",
         {"--date <DATE>"}},
        {{"wm", "-n", "5", "history"}, ErrorKind::UnknownArgument, "error: unexpected argument '-n' found", {"-n"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(WorkingMemoryGrammarTest, HelpShowsTheHistoryDefaultAndTheSubtreeOptions) {
    // The verb's help must list the subtree options as well, as they may be written after it.
    const std::string history = help_text({"wm", "history", "--help"});
    EXPECT_NE(history.find("[default: 30]"), std::string::npos) << history;
    EXPECT_NE(history.find("--space <SPACE>"), std::string::npos) << history;
    const std::string top = help_text({"working-memory", "--help"});
    EXPECT_NE(top.find("Working Memory \u2014 daily focus surface"), std::string::npos) << top;
    EXPECT_NE(top.find("Read working memory (default)"), std::string::npos) << top;
    EXPECT_NE(top.find("Read archived WM for YYYY-MM-DD"), std::string::npos) << top;
}

TEST(WorkingMemoryGrammarTest, KnowsExactlyItsVerbNames) {
    for (const char* name : {"read", "edit", "patch", "history"}) {
        // patch is refused without its heading, so it needs one here to reach a command path. The
        // std::string makes the comparison one of text rather than of pointers.
        const Argv args = name == std::string("patch") ? Argv{"wm", name, "--heading", "H"} : Argv{"wm", name};
        const auto line = parse_line(args);
        // Must stop the test on failure, since the next line dereferences the result.
        ASSERT_TRUE(line) << name;
        EXPECT_EQ(line->command_path, (Argv{"working-memory", name}));
    }
    // Verb names are case-sensitive, an empty argument is still read as a verb name, and the alias
    // of the command is not a verb of its own.
    for (const char* name : {"Read", "", "wm"}) {
        expect_refusal({{"wm", name},
                        ErrorKind::InvalidSubcommand,
                        "error: unrecognized subcommand '" + std::string(name) + "'",
                        {name}});
    }
    // Asking for help also ends parsing through the error path, but with its own kind instead of
    // InvalidSubcommand.
    EXPECT_EQ(parse_error({"wm", "help"}).kind, ErrorKind::DisplayHelp);
}

// The Space is resolved once, before any verb runs: a name costs one roster request, then the verb
// sends its own request with that Space; a refused selection ends the command before any request.
TEST(WorkingMemoryRunTest, TheSpaceIsResolvedBeforeTheVerb) {
    struct Case {
        Argv args;
        std::vector<std::string> targets;
        std::string out;
        std::string err;
    };
    // The name Foo becomes sp-foo through the roster, while an id given directly skips that
    // request. The limit=30 in the history target is the grammar's default reaching the query.
    const Case cases[] = {
        {{"wm", "--space", "Foo"},
         {"GET /spaces", "GET /agent/working-memory?space_id=sp-foo"},
         "No Working Memory for today.\n",
         ""},
        {{"wm", "history", "--space", "Foo"},
         {"GET /spaces", "GET /agent/working-memory/history?limit=30&space_id=sp-foo"},
         "No Working Memory history found.\n",
         ""},
        {{"wm", "edit", "-m", "x", "--space-id", "sp-1"},
         {"PUT /agent/working-memory"},
         "Working Memory updated: 0 bytes, 0 focus areas, 0 flags\n",
         ""},
        {{"wm", "read"}, {"GET /agent/working-memory"}, "No Working Memory for today.\n", ""},
        {{"wm", "patch", "--heading", "H", "--space", "Foo", "--space-id", "sp-1"},
         {},
         "",
         "error: --space and --space-id cannot be used together\n"},
    };
    for (const auto& c : cases) {
        test::FakeServer server;
        // Each case registers all four replies but uses two at most, so leftovers must not count
        // as a failure.
        server.allow_unused_replies();
        server.on("GET", "/spaces",
                  test::FakeReply::json(200, {{"spaces", Json::array({Json{{"id", "sp-foo"}, {"name", "Foo"}}})}}));
        // These bare replies lead to the shortest outputs: no memory for today, an empty history,
        // and an edit summary whose missing counts print as 0.
        server.on("GET", "/agent/working-memory", test::FakeReply::json(200, {{"exists", false}}));
        server.on("GET", "/agent/working-memory/history", test::FakeReply::json(200, Json::object()));
        server.on("PUT", "/agent/working-memory", test::FakeReply::json(200, {{"success", true}}));
        const auto result = test::run_against(server, c.args);
        EXPECT_EQ(result.err, c.err) << shown(c.args);
        EXPECT_EQ(result.out, c.out) << shown(c.args);
        // A case that expects error text expects exit code 1, and one that expects none expects 0.
        EXPECT_EQ(result.code, c.err.empty() ? 0 : 1) << shown(c.args);
        std::vector<std::string> targets;
        for (const auto& request : server.requests()) {
            targets.push_back(request.method + " " + request.target);
        }
        // Comparing whole vectors checks order and number too, so a repeated or additional request
        // fails the case.
        EXPECT_EQ(targets, c.targets) << shown(c.args);
    }
}

TEST(WorkingMemoryRunTest, AnUnknownSpaceNameEndsTheCommandBeforeTheVerb) {
    test::FakeServer server;
    // The roster knows only Foo, so looking up Bar gets a good reply and still finds no match.
    server.on("GET", "/spaces",
              test::FakeReply::json(200, {{"spaces", Json::array({Json{{"id", "sp-foo"}, {"name", "Foo"}}})}}));
    const auto result = test::run_against(server, {"wm", "history", "--space", "Bar"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: Unknown Space name or alias: \"Bar\"\n");
    // The roster request is the only one made: history was never asked for.
    EXPECT_EQ(server.only_request().target, "/spaces");
}

}  // namespace
}  // namespace tolv::cli
