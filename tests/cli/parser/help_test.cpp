// Golden help texts: sections, column alignment, inherited globals, -h against --help, the help
// subcommand and the help shown when nothing follows a command.
#include <gtest/gtest.h>

#include "cli/parser/test_tree.h"

namespace tolv::cli::test {
namespace {

// The expected texts are raw strings compared in full, so each blank space counts, as does the
// line break before the closing quote. Names are padded to the longest in their section plus two
// spaces: `working-memory` has 14 characters, so `memories` with 8 is followed by 8 spaces.
const char* const root_help = R"(Test client

Usage: tolv [OPTIONS] <COMMAND>

Commands:
  memories        Memory operations
  schedules       Recurring tasks
  working-memory  Working memory
  run             Run a program
  status          Server health
  agents          Agent identities
  help            Print this message or the help of the given subcommand(s)

Options:
      --api-url <URL>  Override the API base URL [aliases: --api]
  -j, --json           Emit JSON
  -h, --help           Print help
  -V, --version        Print version
)";

// A command lists its own options first, then the globals it inherits, then -h. The -V row is
// absent because the version flag belongs to the root alone.
const char* const memories_help = R"(Memory operations

Usage: tolv memories [OPTIONS] <COMMAND>

Commands:
  search   Search memories
  evolves  Correct a relationship
  help     Print this message or the help of the given subcommand(s)

Options:
      --space <SPACE>  Space of the memories
      --api-url <URL>  Override the API base URL [aliases: --api]
  -j, --json           Emit JSON
  -h, --help           Print help
)";

// --space, an option of `memories`, must not appear here, since it isn't passed down to
// subcommands. Options without a short name are indented so that the long names line up, and a
// default stands before the possible values.
const char* const search_help = R"(Search memories

Usage: tolv memories search [OPTIONS] <QUERY>...

Arguments:
  <QUERY>...  Search text

Options:
  -n, --limit <LIMIT>  Maximum results [default: 10]
  -l, --label <LABEL>  Label filter
      --mode <MODE>    Search mode [default: normal] [possible values: normal, deep]
      --since <SINCE>  Start date
      --days <DAYS>    Look back this many days
  -e, --explain        Explain the ranking
      --api-url <URL>  Override the API base URL [aliases: --api]
  -j, --json           Emit JSON
  -h, --help           Print help
)";

// Covers rows with little or no description. An option without help text, default or value list
// ends right after its name, and one that has only a default or a value list shows it in the
// description column. The longest entry, `--day-of-month <DAY_OF_MONTH>`, sets that column for the
// whole section, and -f stands alone because it has no long name.
const char* const create_help = R"(Create a schedule

Usage: tolv schedules create [OPTIONS] --repeat <REPEAT>

Options:
      --name <NAME>                  Schedule name
      --from-file <PATH>
      --repeat <REPEAT>              [possible values: daily, weekdays, selected-weekdays, weekly, monthly]
      --weekdays <WEEKDAYS>          Weekdays, e.g. --weekdays mon,wed,fri [possible values: mon, tue, wed, thu, fri, sat, sun]
      --missed <MISSED>              [default: run-once] [possible values: skip, run-once]
      --day-of-month <DAY_OF_MONTH>
      --every <EVERY>
      --bytes <BYTES>
  -c, --count <COUNT>
      --offset <OFFSET>
      --shift <SHIFT>
      --importance <IMPORTANCE>      Importance [default: 0.5]
      --ratio <RATIO>
      --note <NOTE>
  -p, --paused                       Create it paused
  -f
      --api-url <URL>                Override the API base URL [aliases: --api]
  -j, --json                         Emit JSON
  -h, --help                         Print help
)";

// Arguments and options are aligned separately: descriptions start after 29 characters in the
// first section and after 39 in the second.
const char* const evolves_help = R"(Correct a relationship

Usage: tolv memories evolves [OPTIONS] --decision <DECISION> <MEMORY_IDS> <MEMORY_IDS>

Arguments:
  <MEMORY_IDS> <MEMORY_IDS>  Exactly two Memory IDs

Options:
      --decision <DECISION>            [possible values: keep-memory, keep-both-linked, mark-unrelated]
      --authoritative <AUTHORITATIVE>
      --reason <REASON>
      --api-url <URL>                  Override the API base URL [aliases: --api]
  -j, --json                           Emit JSON
  -h, --help                           Print help
)";

// The brackets in [COMMAND] mark a subcommand that may be left out, where `memories` shows
// <COMMAND>.
const char* const working_memory_help = R"(Working memory

Usage: tolv working-memory [OPTIONS] [COMMAND]

Commands:
  items  List items
  help   Print this message or the help of the given subcommand(s)

Options:
      --space <SPACE>        Space name
      --space-id <SPACE_ID>  Space ID
      --api-url <URL>        Override the API base URL [aliases: --api]
  -j, --json                 Emit JSON
  -h, --help                 Print help
)";

// --space and --space-id come from `working-memory`, two levels up, and stand ahead of the root's
// globals.
const char* const pin_help = R"(Pin an item

Usage: tolv working-memory items pin [OPTIONS] <ITEM>

Arguments:
  <ITEM>  Item ID

Options:
      --space <SPACE>        Space name
      --space-id <SPACE_ID>  Space ID
      --api-url <URL>        Override the API base URL [aliases: --api]
  -j, --json                 Emit JSON
  -h, --help                 Print help
)";

// The short form for -h. It differs from the long form in the opening text and in the row for
// --name, and only a command with two such forms has a -h row that points to the other one.
const char* const agents_short_help = R"(Agent identities

Usage: tolv agents [OPTIONS] [EXTRA]...

Arguments:
  [EXTRA]...  More names

Options:
      --name <NAME>    Agent name
      --api-url <URL>  Override the API base URL [aliases: --api]
  -j, --json           Emit JSON
  -h, --help           Print help (see more with '--help')
)";

const char* const agents_long_help = R"(Agent identities.

Enroll with `enroll`.

Usage: tolv agents [OPTIONS] [EXTRA]...

Arguments:
  [EXTRA]...  More names

Options:
      --name <NAME>    The agent's name, as enrolled
      --api-url <URL>  Override the API base URL [aliases: --api]
  -j, --json           Emit JSON
  -h, --help           Print help (see a summary with '-h')
)";

// With a single form of its text, `status` has a plain "Print help" row and gives the same result
// for -h and --help.
const char* const status_help = R"(Server health

Usage: tolv status [OPTIONS]

Options:
      --api-url <URL>  Override the API base URL [aliases: --api]
  -j, --json           Emit JSON
  -h, --help           Print help
)";

// The `help` subcommand takes names and no options, so its own help has no Options section.
const char* const help_of_help = R"(Print this message or the help of the given subcommand(s)

Usage: tolv memories help [COMMAND]...

Arguments:
  [COMMAND]...  Print help for the subcommand(s)
)";

TEST(ParserHelpTest, HelpRequestsShowTheHelpOfTheCommandReached) {
    struct Case {
        std::vector<std::string> words;
        const char* help;
    };
    // Aliases and the `help` subcommand must lead to the same text as the plain path: `help m
    // search` gives what `memories search -h` gives. `agents` is the command that tells the two
    // forms apart, and `help agents` must choose the long one.
    const Case cases[] = {
        {{"-h"}, root_help},
        {{"--help"}, root_help},
        {{"memories", "-h"}, memories_help},
        {{"m", "--help"}, memories_help},
        {{"memories", "search", "-h"}, search_help},
        {{"schedules", "create", "--help"}, create_help},
        {{"memories", "evolves", "-h"}, evolves_help},
        {{"working-memory", "-h"}, working_memory_help},
        {{"wm", "items", "pin", "-h"}, pin_help},
        {{"agents", "-h"}, agents_short_help},
        {{"agents", "--help"}, agents_long_help},
        {{"status", "-h"}, status_help},
        // Help wins over missing required arguments and over anything after it.
        {{"schedules", "create", "--name", "x", "-h", "--bogus"}, create_help},
        // In a cluster of short flags.
        {{"memories", "search", "-eh"}, search_help},
        // Globals may stand before -h.
        {{"--json", "status", "--api-url", "u", "--help"}, status_help},
        // The help subcommand: the named command's help (the long form).
        {{"help"}, root_help},
        {{"help", "memories"}, memories_help},
        {{"help", "memories", "search"}, search_help},
        {{"help", "m", "search"}, search_help},
        {{"memories", "help"}, memories_help},
        {{"memories", "help", "search"}, search_help},
        {{"help", "agents"}, agents_long_help},
        {{"memories", "help", "help"}, help_of_help},
    };
    for (const auto& c : cases) {
        const ParseError error = parse_error(c.words);
        EXPECT_EQ(error.kind, ErrorKind::DisplayHelp) << testing::PrintToString(c.words);
        // Comparing against a C string checks the characters and not the pointer, as long as
        // message is a std::string.
        EXPECT_EQ(error.message, c.help) << testing::PrintToString(c.words);
        EXPECT_TRUE(error.invalid_args.empty());
    }
}

TEST(ParserHelpTest, NothingAfterACommandThatWantsSomethingShowsItsShortHelp) {
    // The text is the same as for -h, but the kind differs, so a caller can tell help that was
    // asked for from help shown because nothing followed. The empty list stands for the program
    // name alone.
    for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{"memories"}}) {
        const ParseError error = parse_error(words);
        EXPECT_EQ(error.kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
        EXPECT_EQ(error.message, words.empty() ? root_help : memories_help);
    }
}

TEST(ParserHelpTest, VersionOnlyAtTheRoot) {
    // The version flag is acted on as soon as it is met, so the `status` after it never runs, and
    // it also works inside a cluster such as -jV.
    for (const auto& words : {std::vector<std::string>{"-V"}, std::vector<std::string>{"--version"},
                              std::vector<std::string>{"--json", "-V", "status"}, std::vector<std::string>{"-jV"}}) {
        const ParseError error = parse_error(words);
        EXPECT_EQ(error.kind, ErrorKind::DisplayVersion);
        EXPECT_EQ(error.message, "tolv 0.10.83\n");
    }
    // After a subcommand -V is an unknown argument like any other, unlike -h, which each command
    // accepts.
    const ParseError error = parse_error({"status", "-V"});
    EXPECT_EQ(error.kind, ErrorKind::UnknownArgument);
    EXPECT_EQ(error.message, framed("unexpected argument '-V' found", "tolv status [OPTIONS]"));
    EXPECT_EQ(error.invalid_args, std::vector<std::string>{"-V"});
    EXPECT_EQ(parse_error({"memories", "--version"}).message,
              framed("unexpected argument '--version' found", "tolv memories [OPTIONS] <COMMAND>"));
}

TEST(ParserHelpTest, RenderFunctionsTakeAPathFromTheRoot) {
    // The path may start with the root's own name or leave it out, and an empty path means the
    // root. Aliases are resolved, so {"wm", "items"} prints `working-memory items`. The last
    // argument of render_help chooses the long form, which makes a difference just for `agents`
    // here. The program name passed in replaces the root's name, as `other run` shows.
    const Command root = test_tree();
    EXPECT_EQ(render_help(root, "tolv", {"memories", "search"}, false), search_help);
    EXPECT_EQ(render_help(root, "tolv", {"tolv", "memories", "search"}, false), search_help);
    EXPECT_EQ(render_help(root, "tolv", {}, true), root_help);
    EXPECT_EQ(render_help(root, "tolv", {"agents"}, true), agents_long_help);
    EXPECT_EQ(render_usage(root, "tolv", {"memories", "search"}), "tolv memories search [OPTIONS] <QUERY>...");
    EXPECT_EQ(render_usage(root, "tolv", {"wm", "items"}), "tolv working-memory items [OPTIONS] [COMMAND]");
    EXPECT_EQ(render_usage(root, "other", {"run"}), "other run [OPTIONS] <ARGS>...");
}

TEST(ParserHelpTest, ProgramNameComesFromArgvZero) {
    // Only the part after the last slash is used, so the usage line shows the name under which the
    // program was started.
    auto outcome = parse(test_tree(), {"/opt/bin/tolv-dev", "status", "--bogus"});
    ASSERT_TRUE(std::holds_alternative<ParseError>(outcome));
    EXPECT_EQ(std::get<ParseError>(outcome).message,
              framed("unexpected argument '--bogus' found", "tolv-dev status [OPTIONS]"));
    // A file name that is not valid text, or none, leaves the root's own name.
    struct Case {
        std::string argv0;
        std::string program;
    };
    // "/opt/bin/" ends in a slash and so has no file name, which is treated like an empty argv[0].
    // In "to\xFFlv" the escape ends before the 'l', as that is no hex digit, and the stray byte
    // makes the name invalid as UTF-8.
    const Case cases[] = {
        {"/opt/bin/tolv-dev", "tolv-dev"}, {"tolv-dev", "tolv-dev"}, {"/opt/bin/to\xFFlv", "tolv"},
        {"/opt/bin/", "tolv"},             {"", "tolv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(program_name_of({c.argv0, "status"}, "tolv"), c.program) << c.argv0;
    }
    // An empty word list must not be indexed, so the fallback name is returned here too.
    EXPECT_EQ(program_name_of({}, "tolv"), "tolv");
    // The same fallback seen through parse(): the usage line has to show `tolv` and not the
    // damaged name.
    auto bad = parse(test_tree(), {"/opt/bin/to\xFFlv", "status", "--bogus"});
    ASSERT_TRUE(std::holds_alternative<ParseError>(bad));
    EXPECT_EQ(std::get<ParseError>(bad).message,
              framed("unexpected argument '--bogus' found", "tolv status [OPTIONS]"));
}

TEST(ParserHelpTest, RenderedArgumentNames) {
    struct Case {
        Arg arg;
        const char* shown;
    };
    // The long name is preferred and the short one is used only when it stands alone, as in `-n
    // <N>`. The value name is the id in capitals, day_of_month giving <DAY_OF_MONTH>, unless
    // value_name replaces it. An optional positional still appears as <EXTRA>... here, although
    // help and usage texts write it as [EXTRA]....
    const Case cases[] = {
        {Arg::option("limit").short_name('n').long_name("limit"), "--limit <LIMIT>"},
        {Arg::option("day_of_month").long_name("day-of-month"), "--day-of-month <DAY_OF_MONTH>"},
        {Arg::option("api").long_name("api-url").value_name("URL"), "--api-url <URL>"},
        {Arg::option("n").short_name('n'), "-n <N>"},
        {Arg::flag("json").short_name('j').long_name("json"), "--json"},
        {Arg::flag("force").short_name('f'), "-f"},
        {Arg::positional("item"), "<ITEM>"},
        {Arg::positional("query").one_or_more(), "<QUERY>..."},
        {Arg::positional("extra").zero_or_more(), "<EXTRA>..."},
        {Arg::positional("memory_ids").num_args(2), "<MEMORY_IDS> <MEMORY_IDS>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_arg(c.arg), c.shown);
    }
}

}  // namespace
}  // namespace tolv::cli::test
