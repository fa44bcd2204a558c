// What a successful match holds: token forms, globals at every depth, subtree globals, pass-through
// positionals, "--", subcommand aliases, defaults and flags.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/parser/test_tree.h"

namespace tolv::cli::test {
namespace {

using Words = std::vector<std::string>;

// Returns a reference into the matches passed in, so they must outlive its use. Passing a
// temporary, as in search_of(parse_ok(...)).get_int(...), works because the temporary lives to the
// end of the full expression; to keep the reference in a variable, name the root matches first.
const ArgMatches& search_of(const ArgMatches& matches) {
    return sub(matches, {"memories", "search"});
}

TEST(ParserMatchingTest, OptionValueForms) {
    // "-en5" is a cluster: -e is the flag explain, and -n then takes the rest of the word, 5. In
    // "-en" "5" nothing is left after -n, so its value is the next word.
    const Words forms[] = {
        {"--limit", "5"}, {"--limit=5"}, {"-n", "5"}, {"-n5"}, {"-n=5"}, {"-en5"}, {"-en", "5"},
    };
    for (const auto& form : forms) {
        Words words{"memories", "search", "q"};
        // The form goes after the positional, so a "5" that the option failed to take would turn
        // up as a second query word and break the check on "query".
        words.insert(words.end(), form.begin(), form.end());
        const ArgMatches matches = parse_ok(words);
        EXPECT_EQ(search_of(matches).get_int("limit"), 5) << testing::PrintToString(form);
        EXPECT_EQ(search_of(matches).get_texts("query"), Words{"q"}) << testing::PrintToString(form);
    }
}

TEST(ParserMatchingTest, FlagsAreAlwaysPresent) {
    const ArgMatches plain = parse_ok({"memories", "search", "q"});
    // A flag that was not given still has an entry, holding false. Only source() tells it apart
    // from one that was typed.
    EXPECT_TRUE(plain.contains("json"));
    EXPECT_FALSE(plain.get_flag("json"));
    EXPECT_EQ(plain.source("json"), ValueSource::Default);
    EXPECT_FALSE(search_of(plain).get_flag("explain"));
    EXPECT_EQ(search_of(plain).source("explain"), ValueSource::Default);
    EXPECT_FALSE(search_of(plain).get_flag("debug"));  // hidden, still present

    // A cluster may mix a global of the root with an option of the command.
    const ArgMatches cluster = parse_ok({"memories", "search", "q", "-je"});
    // Each letter of "-je" is stored at the level that declares it: json in the root matches,
    // explain in those of search.
    EXPECT_TRUE(cluster.get_flag("json"));
    EXPECT_EQ(cluster.source("json"), ValueSource::CommandLine);
    EXPECT_TRUE(search_of(cluster).get_flag("explain"));
    // A global flag given twice stays true; a command's own flag may be given once.
    EXPECT_TRUE(parse_ok({"-j", "status", "--json"}).get_flag("json"));
    // -e and --explain are two spellings of one flag, so this counts as giving it twice.
    EXPECT_EQ(parse_error({"memories", "search", "q", "-e", "--explain"}).kind, ErrorKind::ArgumentConflict);
}

TEST(ParserMatchingTest, RepeatableOptionsKeepCommandLineOrder) {
    // The four labels use a separate word twice, then "-l=c", whose "=" is not part of the value,
    // then the attached "-lb". The second b is kept: values are neither sorted nor merged.
    const ArgMatches matches = parse_ok({"memories", "search", "-l", "b", "q", "--label", "a", "-l=c", "-lb"});
    EXPECT_EQ(search_of(matches).get_texts("label"), (Words{"b", "a", "c", "b"}));
    EXPECT_EQ(search_of(matches).get_texts("query"), Words{"q"});
    // The option has no default, so its list is empty when it is not given.
    EXPECT_TRUE(search_of(parse_ok({"memories", "search", "q"})).get_texts("label").empty());
}

TEST(ParserMatchingTest, PositionalsCollectValuesAroundOptions) {
    // "-n" takes the 3, and "notes" then continues the query that "release" began.
    EXPECT_EQ(search_of(parse_ok({"memories", "search", "release", "-n", "3", "notes"})).get_texts("query"),
              (Words{"release", "notes"}));
    // memory_ids wants exactly two values; an option standing between them does not end the count.
    const ArgMatches evolves = parse_ok({"memories", "evolves", "a", "--decision", "keep-memory", "b"});
    EXPECT_EQ(sub(evolves, {"memories", "evolves"}).get_texts("memory_ids"), (Words{"a", "b"}));
    // Unlike a flag, an optional positional without values has no entry at all.
    EXPECT_FALSE(sub(parse_ok({"agents"}), {"agents"}).contains("extra"));
    EXPECT_EQ(sub(parse_ok({"agents", "x", "y"}), {"agents"}).get_texts("extra"), (Words{"x", "y"}));
}

TEST(ParserMatchingTest, HyphenValues) {
    // "-" alone is a value, as an option's value and as a positional.
    EXPECT_EQ(sub(parse_ok({"run", "--cwd", "-", "x"}), {"run"}).get_text("cwd"), "-");
    EXPECT_EQ(search_of(parse_ok({"memories", "search", "-"})).get_texts("query"), Words{"-"});
    // After "--" every word is a positional value.
    const ArgMatches escaped = parse_ok({"memories", "search", "--", "-x", "--limit", "-h"});
    EXPECT_EQ(search_of(escaped).get_texts("query"), (Words{"-x", "--limit", "-h"}));
    // The "--limit" after "--" went into the query, so limit keeps its default of 10.
    EXPECT_EQ(search_of(escaped).get_int("limit"), 10);
    // An attached value may begin with "-"; a separate one only where the option allows it.
    const ArgMatches create = sub(parse_ok({"schedules", "create", "--name", "n", "--repeat", "daily", "--shift=-2",
                                            "--offset", "-5", "--importance=-1"}),
                                  {"schedules", "create"});
    // shift is declared without allow_hyphen_values(), so its negative value has to be attached
    // with "="; offset has the setting and takes "-5" as a word of its own.
    EXPECT_EQ(create.get_int("shift"), -2);
    EXPECT_EQ(create.get_int("offset"), -5);
    EXPECT_EQ(create.get_float("importance"), -1.0);
}

TEST(ParserMatchingTest, RootGlobalsAtEveryDepthLandInTheRootMatches) {
    // The lines vary the depth at which the option stands and also its spelling: --api-url, the
    // visible alias --api and the hidden alias --base-url all fill the id "api".
    const Words lines[] = {
        {"--api-url", "u", "memories", "search", "q"}, {"memories", "--api-url=u", "search", "q"},
        {"memories", "search", "q", "--api", "u"},     {"memories", "search", "--base-url", "u", "q"},
        {"wm", "items", "pin", "x", "--api-url", "u"},
    };
    for (const auto& line : lines) {
        const ArgMatches matches = parse_ok(line);
        EXPECT_EQ(matches.get_text("api"), "u") << testing::PrintToString(line);
        EXPECT_EQ(matches.source("api"), ValueSource::CommandLine);
        // The walk starts one level below the root, since the root is where the value belongs. It
        // ends at the deepest chosen command, where subcommand_matches() returns null.
        const ArgMatches* level = matches.subcommand_matches();
        while (level != nullptr) {
            EXPECT_FALSE(level->contains("api")) << testing::PrintToString(line);
            level = level->subcommand_matches();
        }
    }
    EXPECT_TRUE(parse_ok({"wm", "items", "pin", "x", "-j"}).get_flag("json"));
    EXPECT_TRUE(parse_ok({"status", "--trace"}).get_flag("trace"));
}

TEST(ParserMatchingTest, SubtreeGlobalsLandInTheDeclaringCommand) {
    // The option stands after working-memory, after items and after pin in turn. The alias wm is
    // typed in two of the lines, but the matches are looked up by the full name in all three.
    const Words lines[] = {
        {"working-memory", "--space", "s", "items", "pin", "x"},
        {"wm", "items", "--space", "s", "pin", "x"},
        {"wm", "items", "pin", "x", "--space=s"},
    };
    for (const auto& line : lines) {
        const ArgMatches matches = parse_ok(line);
        const ArgMatches& wm = sub(matches, {"working-memory"});
        EXPECT_EQ(wm.get_text("space"), "s") << testing::PrintToString(line);
        // The value is not copied down to the level where it was typed: pin holds only its own
        // item.
        EXPECT_FALSE(sub(matches, {"working-memory", "items", "pin"}).contains("space"));
        EXPECT_EQ(sub(matches, {"working-memory", "items", "pin"}).get_text("item"), "x");
    }
    // items does not require its subcommand, so the line may stop before pin.
    const ArgMatches hidden = parse_ok({"wm", "items", "--agent", "a", "--space-id", "i"});
    EXPECT_EQ(sub(hidden, {"working-memory"}).get_text("agent"), "a");
    EXPECT_EQ(sub(hidden, {"working-memory"}).get_text("space_id"), "i");
    // Without a subcommand the optional one stays unchosen.
    const ArgMatches alone = parse_ok({"working-memory", "--space", "s"});
    // No choice is reported as a null pointer, not as an empty name, so callers have to test it
    // before dereferencing.
    EXPECT_EQ(sub(alone, {"working-memory"}).subcommand_name(), nullptr);
}

TEST(ParserMatchingTest, OptionsOfACommandStandBeforeItsSubcommand) {
    // This space belongs to memories and is not global, unlike the one of working-memory. It is
    // known only until the subcommand is named.
    EXPECT_EQ(sub(parse_ok({"memories", "--space", "s", "search", "q"}), {"memories"}).get_text("space"), "s");
    const ParseError after = parse_error({"memories", "search", "q", "--space", "s"});
    EXPECT_EQ(after.kind, ErrorKind::UnknownArgument);
    // The error names the option as typed, without the value that followed it.
    EXPECT_EQ(after.invalid_args, Words{"--space"});
    // A subtree global is unknown above its subtree.
    EXPECT_EQ(parse_error({"--space", "s", "wm"}).kind, ErrorKind::UnknownArgument);
}

TEST(ParserMatchingTest, TrailingPassThrough) {
    // An empty cwd or api means that the option must be absent from the matches, not that its
    // value is an empty text.
    struct Case {
        Words line;
        Words args;
        std::optional<std::string> cwd;
        std::optional<std::string> api;
        bool json;
    };
    // In the second case the first --cwd is still an option of run and takes /tmp. "git" then
    // becomes the first value, so the second --cwd, its x and even "--" end up in args. In "run --
    // --" the first "--" ends the options and is dropped, while the second is kept as a value.
    const Case cases[] = {
        {{"run", "git", "log", "--oneline", "-n", "3"}, {"git", "log", "--oneline", "-n", "3"}, {}, {}, false},
        // Once the first value is taken every later word is a value: options, "--", -h included.
        {{"run", "--cwd", "/tmp", "git", "--cwd", "x", "--", "-h", "--json"},
         {"git", "--cwd", "x", "--", "-h", "--json"},
         "/tmp",
         {},
         false},
        // Before it, known options (globals too) are options and "--" ends the options.
        {{"run", "--api-url", "u", "-j", "cmd", "--api-url", "v"}, {"cmd", "--api-url", "v"}, {}, "u", true},
        {{"run", "--", "--cwd", "x"}, {"--cwd", "x"}, {}, {}, false},
        {{"run", "--", "--"}, {"--"}, {}, {}, false},
        // An unknown option is the first value.
        {{"run", "--unknown", "y"}, {"--unknown", "y"}, {}, {}, false},
        {{"run", "-x", "-j"}, {"-x", "-j"}, {}, {}, false},
        {{"run", "-5"}, {"-5"}, {}, {}, false},
    };
    for (const auto& c : cases) {
        const ArgMatches matches = parse_ok(c.line);
        const ArgMatches& run = sub(matches, {"run"});
        EXPECT_EQ(run.get_texts("args"), c.args) << testing::PrintToString(c.line);
        // This catches a --cwd that was both passed through and read as an option: "run -- --cwd
        // x" must leave cwd empty.
        EXPECT_EQ(run.get_text("cwd"), c.cwd) << testing::PrintToString(c.line);
        // api and json are globals of the root, so they are read from the root matches although
        // they are typed after run.
        EXPECT_EQ(matches.get_text("api"), c.api) << testing::PrintToString(c.line);
        EXPECT_EQ(matches.get_flag("json"), c.json) << testing::PrintToString(c.line);
    }
    // -h before the first value is still help.
    EXPECT_EQ(parse_error({"run", "-h", "git"}).kind, ErrorKind::DisplayHelp);
    EXPECT_EQ(parse_error({"run", "--help"}).kind, ErrorKind::DisplayHelp);
}

TEST(ParserMatchingTest, SubcommandNamesAliasesAndHiddenCommands) {
    const ArgMatches alias = parse_ok({"m", "search", "q"});
    // This has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(alias.subcommand_name(), nullptr);
    EXPECT_EQ(*alias.subcommand_name(), "memories");
    // With an empty path sub() returns the matches it was given, so this reads the name chosen at
    // the root.
    EXPECT_EQ(*sub(parse_ok({"wm"}), {}).subcommand_name(), "working-memory");
    // purge is hidden, which does not keep it from being parsed.
    EXPECT_EQ(*sub(parse_ok({"memories", "purge"}), {"memories"}).subcommand_name(), "purge");
    // Names match exactly: no prefixes.
    EXPECT_EQ(parse_error({"memories", "sea", "q"}).kind, ErrorKind::InvalidSubcommand);
    // "stat" is the beginning of "status" only, and even an unambiguous prefix is refused.
    EXPECT_EQ(parse_error({"stat"}).kind, ErrorKind::InvalidSubcommand);
}

TEST(ParserMatchingTest, HiddenAliasesOfOptions) {
    const ArgMatches matches = parse_ok({"schedules", "create", "--name", "n", "--repeat", "daily", "--comment", "c"});
    // A value given through an alias is stored under the id of the option, here "note".
    EXPECT_EQ(sub(matches, {"schedules", "create"}).get_text("note"), "c");
    // "-Nc" is the hidden short alias with the value c attached, while "-pf" is a cluster of two
    // flags.
    const ArgMatches short_alias = parse_ok({"schedules", "create", "--name", "n", "--repeat", "daily", "-Nc", "-pf"});
    EXPECT_EQ(sub(short_alias, {"schedules", "create"}).get_text("note"), "c");
    EXPECT_TRUE(sub(short_alias, {"schedules", "create"}).get_flag("paused"));
    EXPECT_TRUE(sub(short_alias, {"schedules", "create"}).get_flag("force"));
}

TEST(ParserMatchingTest, RequirementsAndConflictsCountOnlyTheCommandLine) {
    // required_unless_present is satisfied by the other argument.
    EXPECT_FALSE(
        sub(parse_ok({"schedules", "create", "--from-file", "f", "--repeat", "daily"}), {"schedules", "create"})
            .contains("name"));
    // --since conflicts with --mode, whose default does not count.
    EXPECT_EQ(search_of(parse_ok({"memories", "search", "q", "--since", "x"})).get_text("mode"), "normal");
    // "normal" is also the default, but here it was typed. The conflict depends on where the value
    // came from, not on what it is.
    EXPECT_EQ(parse_error({"memories", "search", "q", "--mode", "normal", "--since", "x"}).kind,
              ErrorKind::ArgumentConflict);
    // --authoritative requires --reason, not the other way round.
    EXPECT_TRUE(sub(parse_ok({"memories", "evolves", "a", "b", "--decision", "keep-memory", "--reason", "r"}),
                    {"memories", "evolves"})
                    .contains("reason"));
}

TEST(ParserMatchingTest, TakingTheSubcommandMovesItOut) {
    // Not const, since take_subcommand() changes the matches it is called on.
    ArgMatches matches = parse_ok({"memories", "search", "q"});
    auto taken = matches.take_subcommand();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->first, "memories");
    // After the take the level looks as if no subcommand had been chosen, and a second take
    // returns an empty optional.
    EXPECT_EQ(matches.subcommand_name(), nullptr);
    EXPECT_FALSE(matches.take_subcommand().has_value());
    // The taken matches bring their own subcommand with them, so a command line can be unpacked
    // level by level in this way.
    auto search = taken->second.take_subcommand();
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(search->first, "search");
    EXPECT_EQ(search->second.get_texts("query"), Words{"q"});
    EXPECT_EQ(search->second.subcommand_name(), nullptr);
}

TEST(ParserMatchingTest, ReadingAnotherKindThanDeclaredIsAGrammarFault) {
    const ArgMatches matches = parse_ok({"memories", "search", "q"});
    const ArgMatches& search = search_of(matches);
    // limit is declared as u32 and is read with get_int(). Neither the text getter nor get_u64()
    // converts it; both throw. The casts to void only discard the result, as the throw is what
    // counts.
    EXPECT_THROW((void)search.get_text("limit"), std::logic_error);
    EXPECT_THROW((void)search.get_u64("limit"), std::logic_error);
    EXPECT_THROW((void)search.get_flag("mode"), std::logic_error);
    // An id that was never declared does not throw: it reads as empty or false. A misspelled id
    // therefore looks just like an argument that was not given.
    EXPECT_FALSE(search.get_int("no_such_id").has_value());
    EXPECT_FALSE(search.get_flag("no_such_id"));
}

TEST(ParserMatchingTest, EmptyArgvUsesTheRootName) {
    // parse() is called directly because argv_of() puts a program path first, so parse_ok() and
    // parse_error() cannot produce an empty argv.
    auto outcome = parse(test_tree(), {});
    // ASSERT stops the test here; std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<ParseError>(outcome));
    EXPECT_EQ(std::get<ParseError>(outcome).kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
}

}  // namespace
}  // namespace tolv::cli::test
