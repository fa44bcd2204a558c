// A small command tree with every kind of declaration the parser knows, shared by the parser tests,
// and helpers that run it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli::test {

// The three subcommands are completed first and then moved into memories. The ids given to
// Arg::option(), Arg::flag() and Arg::positional() are what tests pass to the getters, so renaming
// one here breaks them.
inline Command memories_command() {
    Command search{"search"};
    search.about("Search memories");
    search.arg(Arg::positional("query").one_or_more().required().help("Search text"));
    // The default is written as text but read back as a number: get_int("limit") gives 10 when the
    // option is missing.
    search.arg(Arg::option("limit").short_name('n').long_name("limit").u32().range(1, 200).default_value("10").help(
        "Maximum results"));
    search.arg(Arg::option("label").short_name('l').long_name("label").append().help("Label filter"));
    search.arg(
        Arg::option("mode").long_name("mode").choices({"normal", "deep"}).default_value("normal").help("Search mode"));
    // mode has a default and is therefore present in every search. The conflict may count only a
    // mode that was typed, or --since could never be used.
    search.arg(
        Arg::option("since").long_name("since").conflicts_with("days").conflicts_with("mode").help("Start date"));
    search.arg(Arg::option("days").long_name("days").u16().help("Look back this many days"));
    search.arg(Arg::flag("explain").short_name('e').long_name("explain").help("Explain the ranking"));
    search.arg(Arg::flag("debug").long_name("debug").hidden());

    Command evolves{"evolves"};
    evolves.about("Correct a relationship");
    evolves.arg(Arg::positional("memory_ids").num_args(2).required().help("Exactly two Memory IDs"));
    evolves.arg(Arg::option("decision")
                    .long_name("decision")
                    .choices({"keep-memory", "keep-both-linked", "mark-unrelated"})
                    .required());
    // The requirement runs one way: reason may be given without authoritative.
    evolves.arg(Arg::option("authoritative").long_name("authoritative").requires_arg("reason"));
    evolves.arg(Arg::option("reason").long_name("reason"));

    Command purge{"purge"};
    purge.about("Remove everything").hidden();

    Command memories{"memories"};
    memories.about("Memory operations").hidden_alias("m").subcommand_required().arg_required_else_help();
    // Not global, so it must be written before the subcommand.
    memories.arg(Arg::option("space").long_name("space").help("Space of the memories"));
    // The locals are moved from here on; anything still to be set on them has to come before this
    // line.
    memories.subcommand(std::move(search)).subcommand(std::move(evolves)).subcommand(std::move(purge));
    return memories;
}

inline Command schedules_command() {
    Command create{"create"};
    create.about("Create a schedule");
    // Rules between arguments name the id, "from_file", not the long name "from-file" that is
    // typed.
    create.arg(Arg::option("name").long_name("name").required_unless_present("from_file").help("Schedule name"));
    create.arg(Arg::option("from_file").long_name("from-file").value_name("PATH"));
    create.arg(Arg::option("repeat")
                   .long_name("repeat")
                   .value_set({"daily", "weekdays", "selected-weekdays", "weekly", "monthly"})
                   .required());
    // Values can come in one word split at the commas or from repeated options; append() is what
    // allows the repetition.
    create.arg(Arg::option("weekdays")
                   .long_name("weekdays")
                   .value_set({"mon", "tue", "wed", "thu", "fri", "sat", "sun"})
                   .value_delimiter(',')
                   .append()
                   .help("Weekdays, e.g. --weekdays mon,wed,fri"));
    create.arg(Arg::option("missed").long_name("missed").value_set({"skip", "run-once"}).default_value("run-once"));
    create.arg(Arg::option("day_of_month").long_name("day-of-month").u8().range(1, 31));
    create.arg(Arg::option("every").long_name("every").u16());
    create.arg(Arg::option("bytes").long_name("bytes").u32());
    create.arg(Arg::option("count").short_name('c').long_name("count").u64());
    // offset and shift are both i64 and differ only in allow_hyphen_values(), so that "--offset
    // -5" can be tested against "--shift=-2".
    create.arg(Arg::option("offset").long_name("offset").i64().allow_hyphen_values());
    create.arg(Arg::option("shift").long_name("shift").i64());
    create.arg(Arg::option("importance").long_name("importance").f64().default_value("0.5").help("Importance"));
    create.arg(Arg::option("ratio").long_name("ratio").f32());
    // Both aliases are hidden: --comment and -N fill note.
    create.arg(Arg::option("note").long_name("note").hidden_alias("comment").hidden_short_alias('N'));
    create.arg(Arg::flag("paused").short_name('p').long_name("paused").help("Create it paused"));
    // Has no long name, so -f is the only way to give it.
    create.arg(Arg::flag("force").short_name('f'));

    Command schedules{"schedules"};
    schedules.about("Recurring tasks");
    schedules.subcommand(std::move(create));
    return schedules;
}

inline Command working_memory_command() {
    // Built from the inside out, pin into items into working-memory. The three levels let a test
    // place a global at, below and well below the command that declares it.
    Command pin{"pin"};
    pin.about("Pin an item");
    pin.arg(Arg::positional("item").required().help("Item ID"));

    Command items{"items"};
    items.about("List items");
    items.arg(Arg::option("limit").long_name("limit").u32());
    items.subcommand(std::move(pin));

    Command wm{"working-memory"};
    wm.about("Working memory").hidden_alias("wm");
    // Global from working-memory downwards. Above it, directly after the program name, the option
    // is unknown.
    wm.arg(Arg::option("space").long_name("space").global().help("Space name"));
    wm.arg(Arg::option("space_id").long_name("space-id").global().help("Space ID"));
    wm.arg(Arg::option("agent").long_name("agent").global().hidden());
    wm.subcommand(std::move(items));
    return wm;
}

// Builds a new tree on each call, and parse_ok() and parse_error() call it for every parse, so no
// test can affect the tree of another.
inline Command test_tree() {
    Command root{"tolv"};
    root.about("Test client");
    root.version("0.10.83");
    // The id "api" is also the visible alias, while the main long name is "api-url". Tests read
    // the value by the id, whichever spelling was typed.
    root.arg(Arg::option("api")
                 .long_name("api-url")
                 .value_name("URL")
                 .visible_alias("api")
                 .hidden_alias("base-url")
                 .global()
                 .help("Override the API base URL"));
    root.arg(Arg::flag("json").short_name('j').long_name("json").global().help("Emit JSON"));
    root.arg(Arg::flag("trace").long_name("trace").global().hidden());
    root.subcommand(memories_command());
    root.subcommand(schedules_command());
    root.subcommand(working_memory_command());

    Command run{"run"};
    run.about("Run a program");
    run.arg(Arg::option("cwd").long_name("cwd").help("Working folder"));
    // trailing_var_arg() makes the first value end option parsing, so an option meant for run
    // itself has to stand before the program to run.
    run.arg(Arg::positional("args").one_or_more().trailing_var_arg().required().help("Program and arguments"));
    root.subcommand(std::move(run));

    Command status{"status"};
    status.about("Server health");
    root.subcommand(std::move(status));

    Command agents{"agents"};
    agents.about("Agent identities").long_about("Agent identities.\n\nEnroll with `enroll`.");
    agents.arg(Arg::option("name").long_name("name").help("Agent name").long_help("The agent's name, as enrolled"));
    // May stay empty, which lets "agents" parse on its own.
    agents.arg(Arg::positional("extra").zero_or_more().help("More names"));
    root.subcommand(std::move(agents));

    // A command line that names no subcommand is an error; with nothing given at all, its kind is
    // DisplayHelpOnMissingArgumentOrSubcommand.
    root.subcommand_required().arg_required_else_help();
    return root;
}

inline std::vector<std::string> argv_of(const std::vector<std::string>& words) {
    std::vector<std::string> argv;
    argv.reserve(words.size() + 1);
    // The parser expects the program first, as in main(), so `words` holds only what follows it.
    argv.emplace_back("/usr/local/bin/tolv");
    argv.insert(argv.end(), words.begin(), words.end());
    return argv;
}

// Parses `words` (without the program) against the test tree and expects success.
inline ArgMatches parse_ok(const std::vector<std::string>& words) {
    auto outcome = parse(test_tree(), argv_of(words));
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        ADD_FAILURE() << "unexpected parse error:\n" << error->message;
        // ADD_FAILURE() records the failure but does not leave the function, so something has to
        // be returned. The test goes on with empty matches.
        return ArgMatches();
    }
    return std::get<ArgMatches>(std::move(outcome));
}

// Parses `words` and expects an error.
inline ParseError parse_error(const std::vector<std::string>& words) {
    auto outcome = parse(test_tree(), argv_of(words));
    if (auto* error = std::get_if<ParseError>(&outcome)) {
        // `outcome` is local and not read again, so the error can be moved out of it.
        return std::move(*error);
    }
    ADD_FAILURE() << "expected a parse error";
    return ParseError{};
}

// The matches of the subcommand path below the root.
inline const ArgMatches& sub(const ArgMatches& matches, const std::vector<std::string>& path) {
    // A pointer, because the walk moves it from level to level and a reference cannot be rebound.
    const ArgMatches* level = &matches;
    for (const auto& name : path) {
        EXPECT_NE(level->subcommand_name(), nullptr) << "no subcommand where " << name << " was expected";
        // EXPECT_NE does not stop the test, so this check keeps the null name from being
        // dereferenced below. The caller then gets the matches it started with.
        if (level->subcommand_name() == nullptr) {
            return matches;
        }
        // A wrong name is reported, but the walk still descends into the subcommand that was
        // chosen.
        EXPECT_EQ(*level->subcommand_name(), name);
        level = level->subcommand_matches();
    }
    // Refers to a part of `matches`, or to `matches` itself for an empty path, and is valid only
    // as long as they are.
    return *level;
}

// Builds the full text of an error that shows a usage line. framed("m", "tolv run") gives "error:
// m", "Usage: tolv run" and the hint about --help, separated by blank lines and closed by a line
// break.
inline std::string framed(const std::string& message, const std::string& usage) {
    return "error: " + message + "\n\nUsage: " + usage + "\n\nFor more information, try '--help'.\n";
}

}  // namespace tolv::cli::test
