/*
 * Checks how the words of an `import` command line become an ImportArgs record, and how bad ones
 * are refused. Accepted lines are parsed to a record and compared with one built by hand. Refused
 * lines are compared by kind of error and by the start of their message. Those tests stay within
 * the grammar; the last one runs the whole command, where the exit code and the closing hint can
 * be seen too.
 */
#include "commands/import/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Builds an expected record. The default mode repeats the one the grammar must fill in, so a case
// without --mode checks that default; the exclusion flags keep the record's own initial values.
ImportArgs import_from(std::string path, std::string mode = "merge") {
    ImportArgs args;
    args.path = std::move(path);
    args.mode = std::move(mode);
    return args;
}

TEST(ImportGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        ImportArgs expected;
    };
    // Built apart from the table because the helper sets only path and mode.
    ImportArgs excluded = import_from("b.zip", "overwrite");
    excluded.no_memories = true;
    excluded.no_wm_archive = true;
    // Options may stand before or after the path, and --mode takes its value as the next word or
    // after an equals sign.
    const Case cases[] = {
        {{"import", "b.zip"}, import_from("b.zip")},
        {{"import", "b.zip", "--mode", "skip"}, import_from("b.zip", "skip")},
        {{"import", "--mode", "merge", "dir"}, import_from("dir")},
        {{"import", "b.zip", "--mode=overwrite", "--no-wm-archive", "--no-memories"}, excluded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const ImportArgs record = parse_verb(c.words, read_record<ImportArgs>);
        // Compared on its own first because a failure then prints both modes, while the check of
        // the whole record can only say that it was false.
        EXPECT_EQ(record.mode, c.expected.mode);
        EXPECT_TRUE(record == c.expected);
    }
}

TEST(ImportGrammarTest, BadCommandLinesAreRefused) {
    // "Merge" is close enough to a real value to earn a tip, "replace" is not. An empty "--mode="
    // is the same kind of error with a different first line.
    const RefusalStartCase cases[] = {
        // Letter case counts; the closest value is offered.
        {{"import", "x", "--mode", "Merge"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Merge' for '--mode <MODE>'\n  [possible values: merge, skip, overwrite]\n\n  tip: a "
         "similar value exists: 'merge'\n",
         {"--mode <MODE>"}},
        {{"import", "x", "--mode", "replace"},
         ErrorKind::InvalidValue,
         "error: invalid value 'replace' for '--mode <MODE>'\n  [possible values: merge, skip, overwrite]\n\n",
         {"--mode <MODE>"}},
        {{"import", "x", "--mode="},
         ErrorKind::InvalidValue,
         "error: a value is required for '--mode <MODE>' but none was supplied\n  [possible values: merge, skip, "
         "overwrite]\n\n",
         {"--mode <MODE>"}},
        {{"import"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:\n  <PATH>\n",
         {"<PATH>"}},
        // Export's own flags are not options of import.
        {{"import", "x", "--no-zip"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--no-zip' found\n",
         {"--no-zip"}},
        {{"import", "x", "--overwrite"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--overwrite' found\n",
         {"--overwrite"}},
    };
    for (const auto& c : cases) {
        expect_refusal_start(c);
    }
}

TEST(ImportGrammarTest, HelpShowsDefaultThenPossibleValues) {
    const std::string help = help_text({"import", "--help"});
    // The default has to come before the possible values, so both are searched for as one string.
    EXPECT_NE(help.find("Merge mode for existing records [default: merge] [possible values: merge, skip, overwrite]"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("use `tolv t import --file <path>`"), std::string::npos);
}

TEST(ImportGrammarEndToEnd, WrongCaseModeShowsValuesAndTip) {
    // The refusal ends with exit code 2, not the 1 of a command that ran and failed, and standard
    // output stays empty.
    const auto run = test::run_tolv({"import", "x", "--mode", "Merge"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("  [possible values: merge, skip, overwrite]\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("  tip: a similar value exists: 'merge'\n"), std::string::npos);
    EXPECT_NE(run.err.find("hint: '--mode <MODE>' isn't valid in this command."), std::string::npos);
}

}  // namespace
}  // namespace tolv::cli
