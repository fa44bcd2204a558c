// Help of the `memories` family, and how its help and command-line errors reach the user: in process,
// and once through the built program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/run_against.h"
#include "support/run_line.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// The --help text of the command `args` name.
std::string help_of(Argv args) {
    // args is this function's own copy, so the caller's list is not changed by the added option.
    args.emplace_back("--help");
    return help_text(args);
}

// The first word of every line of the "Commands:" section.
std::vector<std::string> listed_commands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        // The heading has to be the whole line. Text above it, such as the usage line, is skipped
        // until it has been seen.
        if (line == "Commands:") {
            inside = true;
            continue;
        }
        if (!inside) {
            continue;
        }
        // The blank line ends the section. Reading on would add the first words of the sections
        // below it to the names.
        if (line.empty()) {
            break;
        }
        std::istringstream words(line);
        std::string first;
        // Extraction with >> skips the indentation, so an indented line of a name and its
        // description yields the name. A description that wrapped onto a second line would add a
        // false name here.
        words >> first;
        names.push_back(first);
    }
    return names;
}

TEST(MemoriesHelpTest, MemoriesAloneListsTheFourteenThenHelp) {
    const ParseError error = parse_error({"memories"});
    // The parser reports help as a ParseError, and its kind tells help from a real mistake. Both
    // sides are cast to int so that a mismatch is printed as two numbers.
    EXPECT_EQ(static_cast<int>(error.kind), static_cast<int>(ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand));
    EXPECT_EQ(
        listed_commands(error.message),
        (std::vector<std::string>{"search", "add", "show", "list", "update", "delete", "archive", "forget", "deprecate",
                                  "supersede", "move", "reclassify-types", "link", "evolves", "help"}));
    expect_in_order(error.message,
                    {"Memory operations (search/add/show/list)", "Usage:", "Semantic + text search over memories",
                     "Review weak memory unit types (reclassify)", "Manage explicit semantic links between memories",
                     "Inspect or correct one EVOLVES history relationship"});
}

TEST(MemoriesHelpTest, EvolvesAloneShowsItsHelp) {
    const ParseError error = parse_error({"memories", "evolves"});
    EXPECT_EQ(static_cast<int>(error.kind), static_cast<int>(ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand));
    EXPECT_EQ(listed_commands(error.message), (std::vector<std::string>{"revise", "help"}));
    expect_in_order(error.message, {"Inspect or correct one EVOLVES history relationship",
                                    "Preview a correction, then repeat with --apply-plan PLAN_ID"});
}

TEST(MemoriesHelpTest, LinkListsItsFourVerbs) {
    const std::string help = help_of({"memories", "link"});
    EXPECT_EQ(listed_commands(help), (std::vector<std::string>{"add", "list", "update", "delete", "help"}));
    // The help verb yields the kind DisplayHelp, whereas a family named without any subcommand
    // yields DisplayHelpOnMissingArgumentOrSubcommand. The list of commands has to be the same as
    // with --help.
    const ParseError by_help_verb = parse_error({"memories", "link", "help"});
    EXPECT_EQ(static_cast<int>(by_help_verb.kind), static_cast<int>(ErrorKind::DisplayHelp));
    EXPECT_EQ(listed_commands(by_help_verb.message), listed_commands(help));
}

TEST(MemoriesHelpTest, HelpVerbShowsASubcommand) {
    const ParseError error = parse_error({"memories", "help", "forget"});
    EXPECT_EQ(static_cast<int>(error.kind), static_cast<int>(ErrorKind::DisplayHelp));
    expect_in_order(error.message,
                    {"Forget a memory: hide from recall and explicit by-id reads (--force)", "<ID>",
                     "--reason <REASON>", "--space-id <SPACE_ID>", "--force",
                     "Required: forgetting hides from recall AND explicit by-id reads", "--space <SPACE>"});
    // No option of forget may show a default value in its help.
    EXPECT_EQ(error.message.find("[default:"), std::string::npos);
}

TEST(MemoriesHelpTest, SearchHidesTheImportanceAliasAndShowsDefaults) {
    const std::string help = help_of({"memories", "search"});
    expect_in_order(help, {"<QUERY>...", "--limit <LIMIT>", "[default: 10]", "--time <TIME_RANGE>", "--label <LABEL>",
                           "--labels <LABELS>", "--metadata <METADATA>", "[aliases: --meta]", "--event-from",
                           "--explain", "--importance-min <IMPORTANCE_MIN>", "Minimum importance", "--space <SPACE>",
                           "--space-id <SPACE_ID>", "Space id override"});
    // The mode is checked in a call of its own, so its place relative to the options above is left
    // open.
    expect_in_order(help, {"--mode <MODE>", "Search mode (normal|deep)", "[default: normal]"});
    // The character after the name matters: "--importance <" and "--importance," match the alias
    // however it might be listed, but not "--importance-min", which has to stay visible.
    EXPECT_EQ(help.find("--importance <"), std::string::npos) << help;
    EXPECT_EQ(help.find("--importance,"), std::string::npos) << help;
    // One paragraph per help text: -h shows the same.
    ParseError short_help = parse_error({"memories", "search", "-h"});
    EXPECT_EQ(short_help.message, help);
}

TEST(MemoriesHelpTest, AddShowsLabelsBetweenImportanceAndSource) {
    const std::string help = help_of({"memories", "add"});
    expect_in_order(help, {"[CONTENT]", "--stdin", "--id <MEMORY_ID>", "--title <TITLE>", "--importance <IMPORTANCE>",
                           "[default: 0.5]", "--label <LABEL>", "--labels <LABELS>", "--source <SOURCE>",
                           "Source tag (default: cli)", "[default: cli]", "--when <TEMPORAL_CONTEXT>",
                           "--space <SPACE>", "--space-id <SPACE_ID>", "Space id", "--contribute"});
    // These two phrases come from longer help text and are checked apart from the option list, so
    // their place among the options is not fixed.
    expect_in_order(help, {"the C++ port dropped it", "The Orvane backend models provenance"});
}

TEST(MemoriesHelpTest, ListAndUpdateShowLabelsBeforeTheSpace) {
    expect_in_order(help_of({"memories", "list"}),
                    {"--limit <LIMIT>", "[default: 10]", "--importance-min", "--unit-type <UNIT_TYPE>",
                     "--label <LABEL>", "--labels <LABELS>", "--space <SPACE>", "--space-id <SPACE_ID>"});
    const std::string update = help_of({"memories", "update"});
    expect_in_order(update, {"<ID>", "--title <TITLE>", "--content <CONTENT>", "--importance <IMPORTANCE>",
                             "--unit-type <UNIT_TYPE>", "--label <LABEL>", "--labels <LABELS>", "--space <SPACE>",
                             "--space-id <SPACE_ID>"});
    // The help of add shows 0.5 as the default importance, but update may show no default for any
    // of its options.
    EXPECT_EQ(update.find("[default:"), std::string::npos);
}

TEST(MemoriesHelpTest, DefaultsOfLinkAndReclassify) {
    const std::string add = help_of({"memories", "link", "add"});
    // "[default: 1]" is listed twice because strength and confidence each show it.
    expect_in_order(add, {"--strength <STRENGTH>", "[default: 1]", "--confidence <CONFIDENCE>", "[default: 1]"});
    // A name in angle brackets is how this help marks an option's value. Neither of these two may
    // appear.
    EXPECT_EQ(add.find("<BIDIRECTIONAL>"), std::string::npos);
    EXPECT_EQ(add.find("<SUGGESTED>"), std::string::npos);
    expect_in_order(help_of({"memories", "link", "list"}),
                    {"--direction <DIRECTION>", "[default: both]", "[possible values: out, in, both]",
                     "--status <STATUS>", "[default: active]", "--limit <LIMIT>", "[default: 50]"});
    // The defaults stand in the help twice, once in the written description in round brackets and
    // once in the square brackets. Changing a default means changing both, or the two will
    // disagree.
    expect_in_order(
        help_of({"memories", "reclassify-types"}),
        {"(default: 50)", "[default: 50]", "(default: 250)", "[default: 250]", "(default: 0.78)", "[default: 0.78]",
         "--unit-type <UNIT_TYPES>", "--target-type <TARGET_UNIT_TYPES>", "(default: 120)", "[default: 120]"});
    expect_in_order(
        help_of({"memories", "move"}),
        {"[ID]...", "--to-space <TARGET_SPACE>", "--to-space-id <TARGET_SPACE_ID>", "--all-in-space <ALL_IN_SPACE>",
         "--all-in-space-id <ALL_IN_SPACE_ID>", "--exclude <EXCLUDE_MEMORY_IDS>", "--force", "--dry-run",
         "Source Space name or alias, resolved once to an exact stored ID", "--space-id"});
}

TEST(MemoriesLineTest, HelpGoesToStdoutWithExitZero) {
    // "m" is accepted as a short name for "memories". Both lines lack a subcommand, which the
    // parser reports as an error, but to the user it is help: on stdout, with exit code 0.
    for (const auto& args : std::vector<std::vector<std::string>>{{"memories"}, {"m", "evolves"}}) {
        const auto result = test::run_line(args);
        EXPECT_EQ(result.code, 0) << args.back() << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("Usage:"), std::string::npos) << result.out;
    }
}

TEST(MemoriesLineTest, BadValueIsExitTwoWithAHint) {
    const auto result = test::run_line({"memories", "add", "note", "-i", "abc"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 can match only at the very start, so comparing with 0 checks that
    // stderr begins with this text. What follows it is left open, apart from the hint checked
    // next.
    EXPECT_EQ(
        result.err.rfind("error: invalid value 'abc' for '--importance <IMPORTANCE>': invalid float literal\n", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find("\nhint: '--importance <IMPORTANCE>' isn't valid in this command."), std::string::npos)
        << result.err;
}

TEST(MemoriesLineTest, MissingTargetNamesTheOption) {
    const auto result = test::run_line({"m", "move", "A"});
    EXPECT_EQ(result.code, 2);
    // The line breaks on both sides make this a whole line, so the missing option has to be listed
    // by itself.
    EXPECT_NE(result.err.find("\n  --to-space <TARGET_SPACE>\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\nhint: Add the required argument --to-space <TARGET_SPACE>, or run the command with "
                              "--help.\n"),
              std::string::npos)
        << result.err;
}

TEST(MemoriesLineTest, JsonErrorObjectOnStdout) {
    // The listed values are lower case and matching respects case, so OUT is refused. The --json
    // comes after the bad value and still decides the form in which the error is reported.
    const auto result = test::run_line({"memories", "link", "list", "M", "--direction", "OUT", "--json"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "");
    // Output that is not JSON makes parse throw, and a missing key makes at() throw, so either one
    // fails the test.
    const auto object = nlohmann::json::parse(result.out);
    EXPECT_EQ(object.at("error"), "bad_arguments");
    EXPECT_EQ(object.at("message"), "error: invalid value 'OUT' for '--direction <DIRECTION>'");
    EXPECT_EQ(object.at("invalid_arg"), "--direction <DIRECTION>");
    EXPECT_TRUE(object.at("hint").is_string());
}

TEST(MemoriesLineTest, UnknownSubcommandIsExitTwo) {
    // The start of a name is not completed: "lis" does not stand for "list".
    const auto result = test::run_line({"m", "lis"});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err.rfind("error: unrecognized subcommand 'lis'\n", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("\nhint: 'lis' isn't valid in this command."), std::string::npos) << result.err;
}

// The one run of the built program for this family: a search over a real socket, printed as text.
TEST(MemoriesEndToEndTest, SearchThroughTheProgram) {
    test::FakeServer server;
    // The memory has no score, type, source or time, so the table below shows how gaps are filled:
    // 0.00 for the score, fact for the type, a blank source and "-" for the age.
    server.on(
        "GET", "/memories/search",
        test::FakeReply::json(200, {{"memories", {{{"id", "m-1"}, {"title", "Release notes"}, {"importance", 0.9}}}},
                                    {"search_metadata", {{"total_found", 1}}}}));
    // The separate words of the query are joined with a blank, both in the heading of the result
    // and in the q parameter.
    const auto result = test::run_against_process(server, {"m", "search", "release", "notes", "-n", "3"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "\n"
              "Found 1 matches for release notes\n"
              "\n"
              "┌───────────────────────────────────────────────────┐\n"
              "│ ID   TITLE          SCORE  TYPE  SOURCE  AGE  IMP │\n"
              "╞═══════════════════════════════════════════════════╡\n"
              "│ m-1  Release notes  0.00   fact          -    0.9 │\n"
              "└───────────────────────────────────────────────────┘\n"
              "\n");
    const auto request = server.only_request();
    // No --mode was given, so the default the help calls "normal" applies, and it is sent to the
    // server as "fast".
    EXPECT_EQ(request.query, (test::HeaderPairs{{"q", "release notes"}, {"limit", "3"}, {"mode", "fast"}}));
}

}  // namespace
}  // namespace tolv::cli
