// Command lines of `skills`: the record each verb is read into, and the lines the parser refuses.
#include "commands/skills/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/grammar/grammar_test_support.h"

// Expected records name only the fields a case sets; the rest keep their initial values.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Each line chooses the verb at `path` (aliases resolved) and reads into the expected record.
template <class Record>
void expect_records(const std::vector<std::string>& path, const std::vector<RecordCase<Record>>& cases) {
    // The path and the record are checked separately: parse_line tells which verb was chosen,
    // parse_verb what was read from the rest. The ASSERT leaves this helper at the first line that
    // does not parse, but the calling test goes on with its next group.
    for (const auto& c : cases) {
        const auto line = parse_line(c.args);
        ASSERT_TRUE(line.has_value()) << shown(c.args);
        EXPECT_EQ(line->command_path, path) << shown(c.args);
        // The records are compared with their own ==, and the message names the command line,
        // since a bare EXPECT_TRUE would not say which case failed.
        EXPECT_TRUE(parse_verb(c.args, read_record<Record>) == c.expected) << shown(c.args);
    }
}

TEST(SkillsRecordsTest, ListMatchShow) {
    // The first row shows the defaults, stage active and limit 100. The limit accepts 0 and goes
    // up to 4294967295, the largest unsigned 32-bit value. The `ls` row must give the path of
    // `list`.
    expect_records<SkillsListArgs>({"skills", "list"}, {
        {{"skills", "list"}, {"active", 100}},
        {{"skills", "ls", "--stage", "all", "-n", "0"}, {"all", 0}},
        {{"skills", "list", "--limit", "4294967295", "--stage", "archived"}, {"archived", 4294967295u}},
    });
    // Task words stay separate entries, and a quoted "a b" remains one of them. After "--" the
    // parser stops looking for options, so "-c" becomes a task word. Without -n the limit is 5.
    expect_records<SkillsMatchArgs>({"skills", "match"}, {
        {{"skills", "match", "fix", "the", "build"}, {{"fix", "the", "build"}, 5}},
        {{"skills", "match", "-n", "2", "a b", "--", "-c"}, {{"a b", "-c"}, 2}},
    });
    // `cat` is an alias of `show`. The id is kept exactly as typed, slash and space included, so
    // escaping it is left to whoever builds a request from it.
    expect_records<SkillsShowArgs>({"skills", "show"}, {
        {{"skills", "show", "sk1"}, {"sk1", false}},
        {{"skills", "cat", "a/b c", "--no-body"}, {"a/b c", true}},
    });
}

TEST(SkillsRecordsTest, ImportCreateEnroll) {
    // Options may stand on either side of the URL, and the URL itself is not checked at this
    // stage: a bare "u" is read like any other.
    expect_records<SkillsImportArgs>({"skills", "import"}, {
        {{"skills", "import", "https://x/y"}, {"https://x/y", false, false}},
        {{"skills", "import", "--force", "u", "-y"}, {"u", true, true}},
    });
    // A repeated --memory adds to the list in the order given, so m1 comes before m2.
    expect_records<SkillsCreateArgs>({"skills", "create"}, {
        {{"skills", "create", "--name", "Deploy", "--memory", "m1", "--memory", "m2", "--thread", "t1"},
         {.name = "Deploy", .memory = {"m1", "m2"}, .thread = {"t1"}}},
        {{"skills", "create", "--note", "", "--source", "s1", "--name", "N", "--yes"},
         {.name = "N", .note = "", .source = {"s1"}, .yes = true}},
    });
    // Neither a path nor --all is required: the bare verb is a valid line and yields the initial
    // record.
    expect_records<SkillsEnrollArgs>({"skills", "enroll"}, {
        {{"skills", "enroll"}, {}},
        {{"skills", "enroll", "./myskill", "--no-take-ownership", "-y"},
         {.path = "./myskill", .no_take_ownership = true, .yes = true}},
        {{"skills", "enroll", "--all", "--yes"}, {.all = true, .yes = true}},
    });
}

TEST(SkillsRecordsTest, VersionsAndEvaluation) {
    // The rounds default to 4. The help text speaks of 1-8, but the parser also reads 0 and 20 as
    // given, so code that uses the record can't count on that range.
    expect_records<SkillsSharpenArgs>({"skills", "sharpen"}, {
        {{"skills", "sharpen", "sk1"}, {"sk1", 4}},
        {{"skills", "sharpen", "sk1", "--rounds", "0"}, {"sk1", 0}},
        {{"skills", "sharpen", "--rounds", "20", "sk1"}, {"sk1", 20}},
    });
    // The words after the skill id are the instruction, kept as separate entries and not joined
    // here.
    expect_records<SkillsRefineArgs>({"skills", "refine"}, {
        {{"skills", "refine", "sk1", "add", "a", "step"}, {"sk1", {"add", "a", "step"}}},
    });
    expect_records<SkillsEvalArgs>({"skills", "eval"}, {
        {{"skills", "eval", "sk1"}, {"sk1", false, false}},
        {{"skills", "eval", "--strict", "sk1", "--run"}, {"sk1", true, true}},
    });
    // `eval-case` is a group with verbs of its own, so the command path has three parts.
    expect_records<SkillsEvalCaseListArgs>({"skills", "eval-case", "list"}, {
        {{"skills", "eval-case", "list", "sk1"}, {"sk1"}},
    });
    // One --task takes words until the next option, so "write haiku" needs no quotes, and a second
    // --task appends to the same list. The text of --checks-json is stored unparsed, and stays
    // unset when the option is absent.
    expect_records<SkillsEvalCaseAddArgs>({"skills", "eval-case", "add"}, {
        {{"skills", "eval-case", "add", "s", "--task", "write", "haiku", "--negative"},
         {"s", {"write", "haiku"}, true, std::nullopt}},
        {{"skills", "eval-case", "add", "s", "--task", "one", "--task", "two"}, {"s", {"one", "two"}, false}},
        {{"skills", "eval-case", "add", "s", "--task", "t", "--checks-json", "[{\"contains\": \"x\"}]"},
         {"s", {"t"}, false, "[{\"contains\": \"x\"}]"}},
    });
    // The two positional values are told apart by order alone: skill id first, then task id.
    expect_records<SkillsEvalCaseDeleteArgs>({"skills", "eval-case", "delete"}, {
        {{"skills", "eval-case", "delete", "sk1", "t/9"}, {"sk1", "t/9", false}},
        {{"skills", "eval-case", "delete", "-y", "sk1", "t9"}, {"sk1", "t9", true}},
    });
}

TEST(SkillsRecordsTest, StagingAndLifecycle) {
    // These four verbs share one record type, so the path check is what tells them apart.
    for (const char* verb : {"apply", "activate", "deactivate", "archive"}) {
        expect_records<SkillsIdYesArgs>({"skills", verb}, {
            {{"skills", verb, "sk1"}, {"sk1", false}},
            {{"skills", verb, "-y", "sk1"}, {"sk1", true}},
        });
    }
    // A line with neither --body nor --stdin is accepted by the grammar, which leaves both fields
    // at their initial values. The `body` alias resolves to `replace-body`.
    expect_records<SkillsReplaceBodyArgs>({"skills", "replace-body"}, {
        {{"skills", "replace-body", "sk1"}, {.skill_id = "sk1"}},
        {{"skills", "body", "sk1", "--body", ""}, {.skill_id = "sk1", .body = ""}},
        {{"skills", "replace-body", "sk1", "--stdin", "--yes"}, {.skill_id = "sk1", .stdin = true, .yes = true}},
    });
    // The path names a file inside the skill, while --file names the source of the new text. With
    // --body the text comes from the command line instead.
    expect_records<SkillsEditArgs>({"skills", "edit"}, {
        {{"skills", "edit", "sk1", "SKILL.md", "--file", "./new.md"},
         {.skill_id = "sk1", .path = "SKILL.md", .file = "./new.md"}},
        {{"skills", "edit", "sk1", "scripts/run.py", "--body", "x", "-y"},
         {.skill_id = "sk1", .path = "scripts/run.py", .body = "x", .yes = true}},
    });
    // The reason is optional, and the record keeps "not given" apart from a given text.
    expect_records<SkillsDismissArgs>({"skills", "dismiss"}, {
        {{"skills", "dismiss", "sk1"}, {"sk1", std::nullopt, false}},
        {{"skills", "dismiss", "sk1", "--reason", "dup", "--yes"}, {"sk1", "dup", true}},
    });
    // The version is a signed 64-bit number. Its lowest value is joined to the option with an
    // equals sign, because a separate word starting with a dash is refused, as the errors test
    // further down shows. A leading plus is accepted, so +7 is read as 7.
    expect_records<SkillsOutcomeArgs>({"skills", "outcome"}, {
        {{"skills", "outcome", "sk1", "--version", "3", "--outcome", "completed_with_deviation"},
         {.skill_id = "sk1", .version = 3, .outcome = "completed_with_deviation"}},
        {{"skills", "outcome", "sk1", "--version=-9223372036854775808", "--outcome", "failed", "--deviations", "d",
          "--missing", "m", "--failure", "f"},
         {"sk1", INT64_MIN, "failed", "d", "m", "f"}},
        {{"skills", "outcome", "sk1", "--version", "+7", "--outcome", "abandoned"},
         {.skill_id = "sk1", .version = 7, .outcome = "abandoned"}},
    });
}

TEST(SkillsRecordsTest, Hosts) {
    // These verbs have no arguments of their own. --json is not part of their record, so the
    // records are equal wherever the flag stands.
    expect_records<SkillsJsonOnlyArgs>({"skills", "hosts"}, {{{"skills", "hosts"}, {}}, {{"--json", "skills", "hosts"}, {}}});
    expect_records<SkillsJsonOnlyArgs>({"skills", "sync"}, {{{"skills", "sync", "--json"}, {}}});
    // Without --path the record holds no path at all, which keeps it distinct from a path the user
    // typed.
    expect_records<SkillsConnectArgs>({"skills", "connect"}, {
        {{"skills", "connect", "claude"}, {"claude", std::nullopt}},
        {{"skills", "connect", "codex", "--path", "/mnt/c/x y"}, {"codex", "/mnt/c/x y"}},
    });
    expect_records<SkillsHostArgs>({"skills", "disconnect"}, {{{"skills", "disconnect", "all"}, {"all"}}});
}

TEST(SkillsRecordsTest, JsonBeforeOrAfterTheVerb) {
    // The flag is read into the parsed line itself, whether it comes before the verb, after it, or
    // in its short form -j.
    for (const Argv& args : {Argv{"--json", "skills", "list"}, Argv{"skills", "list", "--json"}, Argv{"skills", "list", "-j"}}) {
        const auto line = parse_line(args);
        ASSERT_TRUE(line.has_value());
        EXPECT_TRUE(line->json) << shown(args);
    }
}

// The first line of the message is the same for any missing argument; which one is missing shows
// in the list of argument names beside it.
const std::string missing_required = "error: the following required arguments were not provided:";

// Builds the first line of an invalid-value error. For example, "1.5", "--rounds <ROUNDS>" and a
// reason give: invalid value '1.5' for '--rounds <ROUNDS>', then a colon and the reason. Without a
// reason the line stops after the option.
std::string invalid(const std::string& value, const std::string& option, const std::string& reason) {
    return "error: invalid value '" + value + "' for '" + option + "'" + (reason.empty() ? "" : ": " + reason);
}

// The parameters follow the order of the message, not of the command line: the argument that came
// later is named first. `--body x --stdin` therefore reports that '--stdin' cannot be used with
// '--body <BODY>'.
std::string conflict(const std::string& second, const std::string& first) {
    return "error: the argument '" + second + "' cannot be used with '" + first + "'";
}

// Positional arguments are reported by their placeholder alone, options together with their name.
// Three dots mark the ones that take several words, such as <TASK>... for `match`.
TEST(SkillsErrorsTest, MissingArguments) {
    // Where a verb needs two values, the row supplies one and expects the other to be named, as
    // for `edit sk1`, which still lacks <PATH>. The two `outcome` rows do this from both sides.
    expect_refusals({
        {{"skills", "match"}, ErrorKind::MissingRequiredArgument, missing_required, {"<TASK>..."}},
        {{"skills", "show"}, ErrorKind::MissingRequiredArgument, missing_required, {"<SKILL_ID>"}},
        {{"skills", "refine", "sk1"}, ErrorKind::MissingRequiredArgument, missing_required, {"<INSTRUCTION>..."}},
        {{"skills", "import"}, ErrorKind::MissingRequiredArgument, missing_required, {"<URL>"}},
        {{"skills", "create", "--memory", "m1"}, ErrorKind::MissingRequiredArgument, missing_required,
         {"--name <NAME>"}},
        {{"skills", "edit", "sk1"}, ErrorKind::MissingRequiredArgument, missing_required, {"<PATH>"}},
        {{"skills", "eval-case", "delete", "sk1"}, ErrorKind::MissingRequiredArgument, missing_required,
         {"<TASK_ID>"}},
        {{"skills", "eval-case", "add", "s"}, ErrorKind::MissingRequiredArgument, missing_required,
         {"--task <TASK>"}},
        // The task words run on to the next option, so the skill id placed after them is one of them.
        {{"skills", "eval-case", "add", "--task", "a", "b", "s", "--negative"},
         ErrorKind::MissingRequiredArgument, missing_required, {"<SKILL_ID>"}},
        {{"skills", "outcome", "sk1", "--outcome", "failed"}, ErrorKind::MissingRequiredArgument, missing_required,
         {"--version <VERSION>"}},
        {{"skills", "outcome", "sk1", "--version", "1"}, ErrorKind::MissingRequiredArgument, missing_required,
         {"--outcome <OUTCOME>"}},
        {{"skills", "connect"}, ErrorKind::MissingRequiredArgument, missing_required, {"<HOST>"}},
        {{"skills", "disconnect"}, ErrorKind::MissingRequiredArgument, missing_required, {"<HOST>"}},
    });
}

// Three kinds of refusal share this table: arguments that exclude each other, words outside a
// fixed set, and numbers that do not fit.
TEST(SkillsErrorsTest, ConflictsValueSetsAndNumbers) {
    // Value sets are case-sensitive, so ACTIVE is refused, and those rows also expect the list of
    // possible values. The numbers are one past their limits: 4294967296 exceeds unsigned 32 bits
    // and 9223372036854775808 exceeds signed 64 bits, and the two are worded differently. An
    // option typed as -n is reported under its long name, --limit.
    expect_refusals({
        {{"skills", "replace-body", "sk1", "--body", "x", "--stdin"}, ErrorKind::ArgumentConflict,
         conflict("--stdin", "--body <BODY>"), {"--stdin"}},
        {{"skills", "edit", "sk1", "p", "--file", "f", "--body", "x"}, ErrorKind::ArgumentConflict,
         conflict("--body <BODY>", "--file <FILE>"), {"--body <BODY>"}},
        {{"skills", "enroll", "./x", "--all"}, ErrorKind::ArgumentConflict, conflict("--all", "<PATH>"), {"--all"}},
        {{"skills", "eval-case", "add", "s", "--negative", "--checks-json", "[]", "--task", "t"},
         ErrorKind::ArgumentConflict, conflict("--checks-json <JSON>", "--negative"), {"--checks-json <JSON>"}},
        {{"skills", "list", "--stage", "ACTIVE"}, ErrorKind::InvalidValue,
         "error: invalid value 'ACTIVE' for '--stage <STAGE>'", {"--stage <STAGE>"},
         "[possible values: active, draft, candidate, promotable, stale, archived, all]"},
        {{"skills", "outcome", "sk1", "--version", "1", "--outcome", "done"}, ErrorKind::InvalidValue,
         "error: invalid value 'done' for '--outcome <OUTCOME>'", {"--outcome <OUTCOME>"},
         "[possible values: completed, completed_with_deviation, failed, abandoned]"},
        {{"skills", "list", "-n", "4294967296"}, ErrorKind::ValueValidation,
         invalid("4294967296", "--limit <LIMIT>", "4294967296 is not in 0..=4294967295"), {"--limit <LIMIT>"}},
        {{"skills", "sharpen", "sk1", "--rounds", "1.5"}, ErrorKind::ValueValidation,
         invalid("1.5", "--rounds <ROUNDS>", "invalid digit found in string"), {"--rounds <ROUNDS>"}},
        {{"skills", "outcome", "sk1", "--version=9223372036854775808", "--outcome", "failed"},
         ErrorKind::ValueValidation,
         invalid("9223372036854775808", "--version <VERSION>", "number too large to fit in target type"),
         {"--version <VERSION>"}},
    });
}

TEST(SkillsErrorsTest, RepeatsExtrasAndNegativeNumbersApart) {
    // A negative number as a separate word after --version must be refused, in contrast to the
    // form joined with an equals sign. The exact wording is left open.
    const auto error = parse_error({"skills", "outcome", "sk1", "--version", "-3", "--outcome", "failed"});
    // Checks just that the refusal is a real error and not a request for help.
    EXPECT_NE(error.kind, ErrorKind::DisplayHelp) << error.message;
    // A flag or a single-value option may appear once, even when the repeat says the same thing;
    // the last value does not win. Verbs without positional arguments report a surplus word as
    // unexpected.
    expect_refusals({
        {{"skills", "show", "sk1", "--no-body", "--no-body"}, ErrorKind::ArgumentConflict,
         "error: the argument '--no-body' cannot be used multiple times", {"--no-body"}},
        {{"skills", "list", "--stage", "all", "--stage", "draft"}, ErrorKind::ArgumentConflict,
         "error: the argument '--stage <STAGE>' cannot be used multiple times", {"--stage <STAGE>"}},
        {{"skills", "hosts", "extra"}, ErrorKind::UnknownArgument, "error: unexpected argument 'extra' found",
         {"extra"}},
        {{"skills", "sync", "extra"}, ErrorKind::UnknownArgument, "error: unexpected argument 'extra' found",
         {"extra"}},
    });
}

TEST(SkillsHelpTest, AliasesAreHiddenAndDefaultsShown) {
    const std::string help = help_text({"skills", "--help"});
    // An alias could show up in two layouts: as an indented entry of its own in the command list,
    // or after a comma behind the main name. Both are searched, and the surrounding characters
    // keep "ls" from matching inside longer words.
    for (const char* alias : {"ls", "cat", "body"}) {
        EXPECT_EQ(help.find(std::string("  ") + alias + " "), std::string::npos) << alias << "\n" << help;
        EXPECT_EQ(help.find(std::string(", ") + alias), std::string::npos) << alias << "\n" << help;
    }
    // Checks order as well as presence, so each description has to follow the command it belongs
    // to.
    expect_in_order(help, {"  list ", "List your skills", "  replace-body ", "Stage an exact replacement for SKILL.md"});
    expect_in_order(help_text({"skills", "list", "-h"}),
                    {"--stage <STAGE>", "[default: active]", "[possible values: active, draft, candidate, promotable, "
                     "stale, archived, all]", "--limit <LIMIT>", "[default: 100]"});
    // The range 1-8 exists here as help text; the record test above shows that the parser itself
    // does not apply it.
    expect_in_order(help_text({"skills", "sharpen", "--help"}), {"Max optimize rounds (1-8, default 4)", "[default: 4]"});
    expect_in_order(help_text({"skills", "eval-case", "add", "--help"}), {"--task <TASK>", "--negative", "--checks-json <JSON>"});
    expect_in_order(help_text({"skills", "import", "--help"}), {"<URL>", "github.com or gist link"});
}

// A group named without a verb answers with its own help, which lists the verbs and what they do.
TEST(SkillsHelpTest, EvalCaseAloneShowsItsHelp) {
    expect_in_order(help_for_missing_subcommand({"skills", "eval-case"}),
                    {"Author and manage benchmark cases", "Commands:\n", "  list", "List authored benchmark cases",
                     "  add", "Add one output or should-not-trigger case", "  delete",
                     "Delete one authored case by task id"});
}

}  // namespace
}  // namespace tolv::cli
