// Command lines of `fs`: the records they fill, and the ones the parser refuses.
#include "commands/fs/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

// Expected records name only the fields a case sets; the rest keep their initial values.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Parses each line twice: once for the command path, where an alias must have become the verb's
// full name, and once for the filled record. The ASSERT guards the dereference of line and leaves
// only this helper, so later groups in the same test still run. The record check reports the
// command line on failure, not the differing fields.
template <class Record>
void expect_records(const Argv& path, const std::vector<RecordCase<Record>>& cases) {
    for (const auto& c : cases) {
        const auto line = parse_line(c.args);
        ASSERT_TRUE(line.has_value()) << shown(c.args);
        EXPECT_EQ(line->command_path, path) << shown(c.args);
        EXPECT_TRUE(parse_verb(c.args, read_record<Record>) == c.expected) << shown(c.args);
    }
}

// Zero and 4294967295 are the two ends of the accepted limit, the full range of an unsigned 32-bit
// number. Neither end is altered while parsing.
TEST(FsRecordsTest, BrowsingVerbs) {
    expect_records<FsLsArgs>({"fs", "ls"}, {
        {{"fs", "ls"}, {.path = "/", .limit = 200}},
        {{"fs", "ls", "/memories", "-n", "0", "--cursor", "", "-l"},
         {.path = "/memories", .limit = 0, .cursor = "", .long_ = true}},
        {{"fs", "ls", "--limit=4294967295", "--long"}, {.path = "/", .limit = 4294967295u, .long_ = true}},
    });
    // Options may stand on both sides of the path without changing the record. A line of 0 is
    // stored as given.
    expect_records<FsCatArgs>({"fs", "cat"}, {
        {{"fs", "cat", "/m/a.md"}, {.path = "/m/a.md"}},
        {{"fs", "cat", "--line", "0", "/m/a.md", "--lines", "3", "--fragment", "#h", "--raw", "--frontmatter"},
         {.path = "/m/a.md", .line = 0u, .lines = 3u, .fragment = "#h", .raw = true, .frontmatter = true}},
    });
    expect_records<FsStatArgs>({"fs", "stat"}, {{{"fs", "stat", "/m"}, {.path = "/m"}}});
    // The alias caps and the full name both have to report the path fs capabilities, since the
    // helper compares that path for both rows.
    expect_records<FsCapabilities>({"fs", "capabilities"}, {{{"fs", "caps"}, {}}, {{"fs", "capabilities"}, {}}});
}

// The three verbs share the default path /memories but not their defaults for size: find and grep
// start with a limit of 50, recall with a k of 20.
TEST(FsRecordsTest, SearchVerbs) {
    expect_records<FsFindArgs>({"fs", "find"}, {
        {{"fs", "find"}, {.path = "/memories", .limit = 50}},
        {{"fs", "find", "/notes", "--type", "t", "--unit-type", "u", "--label", "", "--since", "s", "--until", "v",
          "--mentions", "m", "-n", "5", "--cursor", "c", "--jsonl", "--paths"},
         {.path = "/notes", .type_ = "t", .unit_type = "u", .label = "", .since = "s", .until = "v", .mentions = "m",
          .limit = 5, .cursor = "c", .jsonl = true, .paths = true}},
    });
    // A second bare word is the path, not more of the query, so "two words" searches for two under
    // words. The record holds only the flags that were typed: plain grep leaves ignore_case unset
    // here, although its request goes out with ignore_case=true.
    expect_records<FsGrepArgs>({"fs", "grep"}, {
        {{"fs", "grep", "deadline"}, {.query = "deadline", .path = "/memories", .limit = 50}},
        {{"fs", "grep", "two", "words"}, {.query = "two", .path = "words", .limit = 50}},
        {{"fs", "grep", "q", "-i", "-E"},
         {.query = "q", .path = "/memories", .limit = 50, .regex = true, .ignore_case = true}},
        {{"fs", "grep", "q", "--case-sensitive", "-E"},
         {.query = "q", .path = "/memories", .limit = 50, .regex = true, .case_sensitive = true}},
        {{"fs", "grep", "q", "-F", "--case-sensitive", "--unit-type", "u", "--cursor", "c", "--jsonl"},
         {.query = "q", .path = "/memories", .unit_type = "u", .limit = 50, .cursor = "c", .fixed_strings = true,
          .case_sensitive = true, .jsonl = true}},
    });
    // For recall, -i is short for --in and takes a path, unlike the flag of the same letter in
    // grep. In "--in /x q" the option consumes /x, which leaves q as the query.
    expect_records<FsRecallArgs>({"fs", "recall"}, {
        {{"fs", "recall", "deadline"}, {.query = "deadline", .path = "/memories", .k = 20}},
        {{"fs", "recall", "q", "-i", "/notes", "-k", "0", "--paths"},
         {.query = "q", .path = "/notes", .k = 0, .paths = true}},
        {{"fs", "recall", "--in", "/x", "q", "--unit-type", "u"},
         {.query = "q", .path = "/x", .unit_type = "u", .k = 20}},
    });
}

// The parser accepts a write with no content source at all. The frontmatter and the record version
// are kept as text, so "{}" and "7" are not interpreted at this stage.
TEST(FsRecordsTest, ChangingVerbs) {
    expect_records<FsWriteArgs>({"fs", "write"}, {
        {{"fs", "write", "/m/a.md"}, {.path = "/m/a.md"}},
        {{"fs", "write", "/m/a.md", "--stdin", "--frontmatter-json", "{}", "--record-version", "7"},
         {.path = "/m/a.md", .stdin = true, .frontmatter_json = "{}", .record_version = "7"}},
        {{"fs", "write", "/m/a.md", "--file", "f.md"}, {.path = "/m/a.md", .file = "f.md"}},
        {{"fs", "write", "/m/a.md", "--body", ""}, {.path = "/m/a.md", .body = ""}},
    });
    expect_records<FsRmArgs>({"fs", "rm"}, {
        {{"fs", "rm", "/m/a.md"}, {.path = "/m/a.md"}},
        {{"fs", "rm", "-f", "/m/a.md", "--space", "Work"}, {.path = "/m/a.md", .space = "Work", .force = true}},
        {{"fs", "rm", "/m/a.md", "--space-id", "s1", "--force"},
         {.path = "/m/a.md", .space_id = "s1", .force = true}},
    });
}

// The flag belongs to the line as a whole rather than to a verb's record, which is why it is read
// from the parsed line. It works before the family and after the verb, in its long and its short
// form.
TEST(FsRecordsTest, JsonBeforeTheFamilyOrAfterTheVerb) {
    for (const Argv& args : {Argv{"--json", "fs", "caps"}, Argv{"fs", "ls", "--json"}, Argv{"fs", "rm", "p", "-j"}}) {
        const auto line = parse_line(args);
        ASSERT_TRUE(line) << shown(args);
        EXPECT_TRUE(line->json) << shown(args);
    }
}

// A row gives the command line, the kind of error, the first line of the message and the argument
// names it blames. When two options exclude each other, the one typed later is blamed: -E -F
// complains about --fixed-strings. Messages use the long name even if the short one was typed, and
// show the value's placeholder where the option takes one. The range rows sit just outside both
// ends, at -1 and at 4294967296. Repeating is refused for plain flags such as -l as well as for
// options with values.
TEST(FsGrammarTest, RefusedCommandLines) {
    expect_refusals({
        {{"fs", "grep", "q", "-E", "-F"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--fixed-strings' cannot be used with '--regex'",
         {"--fixed-strings"}},
        {{"fs", "grep", "q", "-i", "--case-sensitive"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--case-sensitive' cannot be used with '--ignore-case'",
         {"--case-sensitive"}},
        {{"fs", "write", "p", "--body", "b", "--stdin"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--stdin' cannot be used with '--body <BODY>'",
         {"--stdin"}},
        {{"fs", "write", "p", "--stdin", "--file", "f"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--file <FILE>' cannot be used with '--stdin'",
         {"--file <FILE>"}},
        {{"fs", "ls", "--limit=-1"},
         ErrorKind::ValueValidation,
         "error: invalid value '-1' for '--limit <LIMIT>': -1 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"fs", "ls", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"fs", "ls", "-l", "-l"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--long' cannot be used multiple times",
         {"--long"}},
        {{"fs", "recall", "two", "words"}, ErrorKind::UnknownArgument, "error: unexpected argument 'words' found",
         {"words"}},
        {{"fs", "grep", "a", "b", "c"}, ErrorKind::UnknownArgument, "error: unexpected argument 'c' found", {"c"}},
        {{"fs", "find", "--label", "a", "--label", "b"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--label <LABEL>' cannot be used multiple times",
         {"--label <LABEL>"}},
        {{"fs", "cat"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<PATH>"}},
        {{"fs", "recall", "q", "-k"},
         ErrorKind::InvalidValue,
         "error: a value is required for '-k <K>' but none was supplied",
         {"-k <K>"}},
        {{"fs", "move"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'move'", {"move"}},
    });
}

// The family without a verb must print help, with the verbs in the listed order, which is not
// alphabetical. The two leading spaces in the patterns tie them to the indented command list.
TEST(FsGrammarTest, AloneShowsItsHelpWithTheVerbsInOrderAndNoAlias) {
    const std::string help = help_for_missing_subcommand({"fs"});
    expect_in_order(help, {"Commands:\n", "  capabilities  Show supported roots, verbs, limits", "  ls", "  cat",
                           "  stat", "  find", "  grep", "  recall", "  write", "  rm"});
    // Searching for the alias is conclusive, because "capabilities" does not contain "caps": its
    // fifth letter onward already differs, as in "capab".
    EXPECT_EQ(help.find("caps"), std::string::npos) << help;
}

// The defaults in the help are the same values the record tests expect for ls, 200 and /. The
// remaining checks keep -i documented as a path option for recall and as a flag for grep, so that
// neither help text takes over the other's meaning.
TEST(FsGrammarTest, HelpShowsDefaultsAndTheTwoMeaningsOfDashI) {
    const std::string ls = help_text({"fs", "ls", "--help"});
    EXPECT_NE(ls.find("[default: 200]"), std::string::npos) << ls;
    EXPECT_NE(ls.find("[default: /]"), std::string::npos) << ls;
    const std::string recall = help_text({"fs", "recall", "-h"});
    EXPECT_NE(recall.find("-i, --in <PATH>"), std::string::npos) << recall;
    EXPECT_NE(recall.find("-k <K>"), std::string::npos) << recall;
    const std::string grep = help_text({"fs", "grep", "-h"});
    EXPECT_NE(grep.find("-i, --ignore-case"), std::string::npos) << grep;
}

}  // namespace
}  // namespace tolv::cli
