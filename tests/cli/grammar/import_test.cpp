/*
 * Checks how `import` command lines become an ImportArgs record or a ParseError. The grammar tests
 * go through parse_words, which gets back a variant holding one or the other from cli_try_parse.
 * The last test goes through run_tolv instead and looks at the exit code and both outputs. Message
 * texts are matched literally, so rewording an error or the help means editing these tests.
 */
#include <gtest/gtest.h>

#include "cli/grammar/root.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

std::variant<Cli, ParseError> parse_words(std::vector<std::string> words) {
    // Puts the program name in front so that the tables can leave it out. `words` is a copy, so
    // the insert doesn't touch the caller's row.
    words.insert(words.begin(), "tolv");
    return cli_try_parse(words);
}

// The default mode equals the parser's own, so `import_from("b.zip")` is also what a line without
// `--mode` must give. Fields not set here keep the defaults of ImportArgs.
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
    // Built apart from the table because import_from sets the path and the mode, not the flags.
    ImportArgs excluded = import_from("b.zip", "overwrite");
    excluded.no_memories = true;
    excluded.no_wm_archive = true;
    const Case cases[] = {
        {{"import", "b.zip"}, import_from("b.zip")},
        {{"import", "b.zip", "--mode", "skip"}, import_from("b.zip", "skip")},
        {{"import", "--mode", "merge", "dir"}, import_from("dir")},
        {{"import", "b.zip", "--mode=overwrite", "--no-wm-archive", "--no-memories"}, excluded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        // `error` and `record` below point into this variant, so it must stay alive for the whole
        // iteration.
        auto outcome = parse_words(c.words);
        if (auto* error = std::get_if<ParseError>(&outcome)) {
            ADD_FAILURE() << error->message;
            // There is no Cli to read after a parse error, and `std::get<Cli>` would throw; the
            // remaining rows still run.
            continue;
        }
        const auto* record = std::get_if<ImportArgs>(&std::get<Cli>(outcome).command);
        ASSERT_NE(record, nullptr);
        // Compared by itself first because a mismatch here prints both modes, while the check of
        // the whole record only reports false.
        EXPECT_EQ(record->mode, c.expected.mode);
        EXPECT_TRUE(*record == c.expected);
    }
}

TEST(ImportGrammarTest, BadCommandLinesAreRefused) {
    struct Case {
        std::vector<std::string> words;
        ErrorKind kind;
        std::string message;  // from the start
        std::vector<std::string> invalid_args;
    };
    const Case cases[] = {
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
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto outcome = parse_words(c.words);
        const auto* error = std::get_if<ParseError>(&outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
        // Compares as many characters as the row gives, so whatever follows in the message is free
        // to change. A message shorter than the row still fails, since substr stops at its end.
        EXPECT_EQ(error->message.substr(0, c.message.size()), c.message);
        EXPECT_EQ(error->invalid_args, c.invalid_args);
    }
}

TEST(ImportGrammarTest, HelpShowsDefaultThenPossibleValues) {
    auto outcome = parse_words({"import", "--help"});
    // Help comes back as the ParseError alternative, with the help text as its message, not as a
    // Cli.
    const auto* help = std::get_if<ParseError>(&outcome);
    ASSERT_NE(help, nullptr);
    EXPECT_NE(help->message.find(
                  "Merge mode for existing records [default: merge] [possible values: merge, skip, overwrite]"),
              std::string::npos)
        << help->message;
    EXPECT_NE(help->message.find("use `tolv t import --file <path>`"), std::string::npos);
}

TEST(ImportGrammarEndToEnd, WrongCaseModeShowsValuesAndTip) {
    const auto run = test::run_tolv({"import", "x", "--mode", "Merge"});
    // A refused command line ends with code 2 and leaves `out` empty; the explanation goes to
    // `err`.
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("  [possible values: merge, skip, overwrite]\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("  tip: a similar value exists: 'merge'\n"), std::string::npos);
    EXPECT_NE(run.err.find("hint: '--mode <MODE>' isn't valid in this command."), std::string::npos);
}

}  // namespace
}  // namespace tolv::cli
