// The `library` grammar: every verb's command lines into their records, the refused ones with the
// parser's texts, and the help of the family and of its verbs.
#include "commands/library/args.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(LibraryGrammarTest, EachNameAndAliasReachesItsVerb) {
    // Each row pairs a typed line with the path it must resolve to. The aliases lib, s, l and
    // sources all come out as "library", so code that looks at the path needs to know one name.
    // The bare family name stays a path of one word; no "list" is added to it here.
    const std::pair<Argv, Argv> cases[] = {
        {{"library"}, {"library"}},
        {{"library", "list"}, {"library", "list"}},
        {{"lib", "save-attachment", "P", "--provider", "p", "--thread-id", "t", "--message-id", "m",
          "--attachment-id", "a"},
         {"library", "save-attachment"}},
        {{"s", "search-chunks", "X", "q"}, {"library", "search-chunks"}},
        {{"l", "analyze", "X"}, {"library", "analyze"}},
        {{"sources", "extract", "X"}, {"library", "extract"}},
    };
    for (const auto& [args, path] : cases) {
        const auto line = parse_line(args);
        // The line is dereferenced next, so a failed parse has to end the test here.
        ASSERT_TRUE(line) << shown(args);
        EXPECT_EQ(line->command_path, path) << shown(args);
    }
}

TEST(LibraryGrammarTest, HelpListsTheVerbsInOrderWithTheirAbouts) {
    // The two spaces before each verb tie the text to the start of an entry rather than to a
    // mention of the word in a description. They also matter for "search", whose name begins the
    // later "search-chunks" as well.
    expect_in_order(help_text({"library", "--help"}),
                    {"Commands:\n", "  list", "List Library artifacts (default)", "  add",
                     "Add file(s) or URL(s) to Library", "  save-attachment",
                     "Explicitly save one Thread attachment to Library", "  show", "Show artifact details", "  read",
                     "Read parsed artifact content", "  search", "Search Library artifacts by name/summary (FTS)",
                     "  delete", "Delete artifact(s)", "  move", "Move Library artifacts to another space", "  extract",
                     "Queue memory extraction for a Library artifact", "  search-chunks",
                     "Search within an artifact's indexed chunks", "  analyze",
                     "Analyze a tabular artifact (CSV/TSV/XLSX/XLSM/XLSB/XLS/ODS)"});
}

TEST(LibraryGrammarTest, VerbHelpShowsFormsDefaultsAndTexts) {
    // The default in brackets has to agree with the one in the record, which the tests of the
    // records below compare on their own.
    expect_in_order(help_text({"library", "list", "--help"}),
                    {"-n, --limit <LIMIT>", "[default: 20]", "--type <SOURCE_TYPE>",
                     "Filter by type: file, url, obsidian_note", "--state <LIFECYCLE_STATE>",
                     "-l, --label <LABELS>", "Filter by source label (repeatable)", "--space <SPACE>",
                     "Space name or alias, resolved once to an exact stored ID", "--space-id <SPACE_ID>"});
    expect_in_order(help_text({"library", "add", "--help"}),
                    {"<TARGET>...", "File path(s) or URL(s) to ingest", "-c, --comment <COMMENT>",
                     "-l, --label <LABELS>", "Label to assign (repeatable)", "--space <SPACE>", "--space-id",
                     "--pdf-render-scale <PDF_RENDER_SCALE>",
                     "Scanned-PDF vision render scale (0.5-2.0; 1.0 = 72 DPI)"});
    expect_in_order(help_text({"library", "read", "--help"}),
                    {"<ID>", "Artifact ID", "--offset <OFFSET>", "[default: 0]", "--limit <LIMIT>",
                     "[default: 8000]"});
    // The ids stand in square brackets because they are optional here: a whole source Space can be
    // named instead. The last text belongs to the plain --space option, which exists beside the
    // two target and the two all-in-space options.
    expect_in_order(help_text({"library", "move", "--help"}),
                    {"[ID]...", "Artifact ID(s) to move", "--to-space <TARGET_SPACE>", "Target Space name or alias",
                     "--to-space-id <TARGET_SPACE_ID>", "Exact target Space ID", "--all-in-space <ALL_IN_SPACE>",
                     "Move every artifact in this source space", "--all-in-space-id <ALL_IN_SPACE_ID>",
                     "Move every artifact in this exact source Space ID", "--exclude <EXCLUDE_SOURCE_IDS>",
                     "Artifact ID to keep when using --all-in-space (repeatable)", "-f, --force",
                     "Skip confirmation prompt", "--dry-run", "Preview what would move without making changes",
                     "Source Space name or alias, resolved once to an exact stored ID"});
    // The blank after "--wait" keeps this text from being satisfied by "--wait-timeout".
    expect_in_order(help_text({"library", "extract", "--help"}),
                    {"--wait ", "Wait until the queued extraction leaves Task Center", "--wait-timeout <WAIT_TIMEOUT>",
                     "Seconds to wait for --wait before returning", "[default: 300]"});
    expect_in_order(help_text({"library", "search-chunks", "--help"}),
                    {"<ID>", "<QUERY>", "Search query", "-n, --limit <LIMIT>", "[default: 5]"});
    expect_in_order(help_text({"library", "analyze", "--help"}),
                    {"--column <COLUMNS>", "Column name to analyze (repeatable)"});
    // The text is kept in a variable because it is searched twice, the second time for something
    // that must be absent.
    const std::string save = help_text({"library", "save-attachment", "--help"});
    expect_in_order(save, {"<PATH>", "Host-local file path selected by the user or host adapter",
                           "--provider <PROVIDER>", "--thread-id <THREAD_ID>", "--message-id <MESSAGE_ID>",
                           "--attachment-id <ATTACHMENT_ID>", "--space <SPACE>", "--space-id <SPACE_ID>"});
    // The --space option of this verb goes without the description that list and move show for
    // theirs.
    EXPECT_EQ(save.find("resolved once"), std::string::npos) << save;
}

TEST(LibraryGrammarTest, ListAndSearchLinesGiveRecords) {
    LibraryListArgs filtered;
    filtered.limit = 2;
    filtered.source_type = "file";
    filtered.lifecycle_state = "indexed";
    // Each -l or --label adds one entry to the same list, and the grammar does not split at
    // commas, so "b,c" remains a single label.
    filtered.labels = {"a", "b,c"};
    // A Space name and a Space id may stand on one line here: the parser records both and reports
    // no conflict between them.
    filtered.space = "A";
    filtered.space_id = "B";
    LibraryListArgs zero;
    zero.limit = 0;
    // A line without options must equal a default-constructed record, which ties the parser's
    // defaults to those of the struct.
    EXPECT_EQ(parse_verb({"library", "list"}, read_record<LibraryListArgs>), LibraryListArgs{});
    EXPECT_EQ(parse_verb({"library", "list", "-n", "2", "--type", "file", "--state", "indexed", "-l", "a", "--label",
                          "b,c", "--space", "A", "--space-id", "B"},
                         read_record<LibraryListArgs>),
              filtered);
    // A leading plus sign is accepted, and zero is a valid limit that is not swapped for the
    // default of 20.
    EXPECT_EQ(parse_verb({"library", "list", "-n", "+0"}, read_record<LibraryListArgs>), zero);

    LibrarySearchArgs search;
    search.query = "q one";
    search.labels = {"x"};
    EXPECT_EQ(parse_verb({"library", "search", "q one", "-l", "x"}, read_record<LibrarySearchArgs>), search);

    LibraryReadArgs read;
    read.id = "X";
    EXPECT_EQ(parse_verb({"library", "read", "X"}, read_record<LibraryReadArgs>), read);
    // The record from the previous check is reused, so the id stays X and only the two numbers
    // differ from the defaults.
    read.offset = 4000;
    read.limit = 10;
    EXPECT_EQ(parse_verb({"library", "read", "X", "--offset", "4000", "--limit", "10"}, read_record<LibraryReadArgs>), read);

    LibraryShowArgs show;
    show.id = "X";
    // An empty value is recorded as an empty string, which is not the same as an option that was
    // left out.
    show.space_id = "";
    EXPECT_EQ(parse_verb({"library", "show", "X", "--space-id", ""}, read_record<LibraryShowArgs>), show);
}

TEST(LibraryGrammarTest, WritingLinesGiveRecords) {
    LibraryAddArgs add;
    add.target = {"a.md", "https://e.x/b"};
    // The empty comment is given on the line, so the field must hold an empty text rather than
    // stay unset.
    add.comment = "";
    add.labels = {"a", "b"};
    // The help names 0.5 to 2.0 as the scale, but the grammar checks only that the text is a
    // number, so 3 reaches the record unchanged.
    add.pdf_render_scale = 3.0F;
    EXPECT_EQ(parse_verb({"library", "add", "a.md", "https://e.x/b", "-c", "", "-l", "a", "-l", "b",
                          "--pdf-render-scale", "3"},
                         read_record<LibraryAddArgs>),
              add);
    // The field is compared with a float literal: 0.7 has no exact binary form, and the double 0.7
    // would differ from the float nearest to it.
    EXPECT_EQ(parse_verb({"library", "add", "x", "--pdf-render-scale", "0.7"}, read_record<LibraryAddArgs>).pdf_render_scale,
              0.7F);

    // The braces fill the members by position: path, provider, thread, message and attachment,
    // then the two Space options, which this line leaves out. Reordering the members of the struct
    // would silently shift these texts.
    LibrarySaveAttachmentArgs save{"P", "p", "t", "m", "a", std::nullopt, std::nullopt};
    EXPECT_EQ(parse_verb({"library", "save-attachment", "P", "--provider", "p", "--thread-id", "t", "--message-id",
                          "m", "--attachment-id", "a"},
                         read_record<LibrarySaveAttachmentArgs>),
              save);

    LibraryDeleteArgs del;
    del.id = {"a", "b"};
    EXPECT_EQ(parse_verb({"library", "delete", "a", "b"}, read_record<LibraryDeleteArgs>), del);
    // The same ids are parsed again with both switches, showing that -f and --dry-run may be
    // combined.
    del.force = true;
    del.dry_run = true;
    EXPECT_EQ(parse_verb({"library", "delete", "a", "b", "-f", "--dry-run"}, read_record<LibraryDeleteArgs>), del);

    LibraryMoveArgs move;
    // The target is all the grammar insists on: with neither ids nor a source Space the line still
    // parses, and the record simply has no artifacts named.
    move.target_space = "T";
    EXPECT_EQ(parse_verb({"library", "move", "--to-space", "T"}, read_record<LibraryMoveArgs>), move);
    LibraryMoveArgs all;
    // This line selects by source Space with two exclusions. --space and --space-id are separate
    // fields from the target and the all-in-space ones, so they can be given along with them.
    all.target_space_id = "T";
    all.all_in_space_id = "S";
    all.exclude_source_ids = {"x", "y"};
    all.force = true;
    all.space = "A";
    all.space_id = "B";
    EXPECT_EQ(parse_verb({"library", "move", "--to-space-id", "T", "--all-in-space-id", "S", "--exclude", "x",
                          "--exclude", "y", "-f", "--space", "A", "--space-id", "B"},
                         read_record<LibraryMoveArgs>),
              all);
}

TEST(LibraryGrammarTest, ToolAndExtractionLinesGiveRecords) {
    LibraryExtractArgs extract;
    extract.id = "X";
    EXPECT_EQ(parse_verb({"library", "extract", "X"}, read_record<LibraryExtractArgs>), extract);
    // The timeout is a floating-point number of seconds, so fractions are kept.
    extract.wait_timeout = 2.5;
    EXPECT_EQ(parse_verb({"library", "extract", "X", "--wait-timeout", "2.5"}, read_record<LibraryExtractArgs>), extract);
    // "inf" passes the float parser and arrives as infinity, so code that uses the timeout has to
    // cope with a wait that has no end.
    EXPECT_TRUE(std::isinf(parse_verb({"library", "extract", "X", "--wait-timeout", "inf"}, read_record<LibraryExtractArgs>)
                               .wait_timeout));

    LibrarySearchChunksArgs chunks;
    chunks.id = "X";
    chunks.query = "q";
    EXPECT_EQ(parse_verb({"library", "search-chunks", "X", "q"}, read_record<LibrarySearchChunksArgs>), chunks);
    // The parse above was compared with this record, so the check pins the shared default to the 5
    // that the help prints.
    EXPECT_EQ(chunks.limit, 5U);

    LibraryAnalyzeArgs analyze;
    analyze.id = "X";
    EXPECT_EQ(parse_verb({"library", "analyze", "X"}, read_record<LibraryAnalyzeArgs>), analyze);
    // Repeated --column options are collected in the order in which they are typed.
    analyze.columns = {"a", "b"};
    EXPECT_EQ(parse_verb({"library", "analyze", "X", "--column", "a", "--column", "b"}, read_record<LibraryAnalyzeArgs>),
              analyze);
}

// The rows also show limits of the grammar that are easy to miss. read has --limit but no short
// -n, and search takes one positional, so a query of two words must be quoted. move needs one of
// its two target options but not both; when none is given, the error names --to-space alone.
TEST(LibraryGrammarTest, RefusedCommandLines) {
    // Each row holds the words, the kind of error, its text and the arguments it names. With "-n
    // -1" the value is missing, whereas "--limit=-1" attaches it, so it gets as far as the range
    // check. 4294967296 is 2^32, one more than a 32-bit unsigned limit can hold. A repeated
    // --limit is refused instead of letting the last one win. In a conflict the text starts with
    // the option that came second on the line.
    expect_refusals({
        {{"library", "read", "X", "-n", "5"}, ErrorKind::UnknownArgument, "error: unexpected argument '-n' found",
         {"-n"}},
        {{"library", "search", "a", "b"}, ErrorKind::UnknownArgument, "error: unexpected argument 'b' found", {"b"}},
        {{"library", "move", "a"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--to-space <TARGET_SPACE>"}},
        {{"library", "move", "--to-space", "T", "--to-space-id", "U"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--to-space-id <TARGET_SPACE_ID>' cannot be used with '--to-space <TARGET_SPACE>'",
         {"--to-space-id <TARGET_SPACE_ID>"}},
        {{"library", "move", "--to-space", "T", "--all-in-space", "A", "--all-in-space-id", "B"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--all-in-space-id <ALL_IN_SPACE_ID>' cannot be used with '--all-in-space "
         "<ALL_IN_SPACE>'",
         {"--all-in-space-id <ALL_IN_SPACE_ID>"}},
        {{"library", "add", "x", "--pdf-render-scale", "abc"},
         ErrorKind::ValueValidation,
         "error: invalid value 'abc' for '--pdf-render-scale <PDF_RENDER_SCALE>': invalid float literal",
         {"--pdf-render-scale <PDF_RENDER_SCALE>"}},
        // A word that starts with a dash is an option, not the value: the limit is missing.
        {{"library", "list", "-n", "-1"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--limit <LIMIT>' but none was supplied",
         {"--limit <LIMIT>"}},
        {{"library", "list", "--limit=-1"},
         ErrorKind::ValueValidation,
         "error: invalid value '-1' for '--limit <LIMIT>': -1 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"library", "list", "-n", "4294967296"},
         ErrorKind::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"library", "list", "--limit", "1", "--limit", "2"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--limit <LIMIT>' cannot be used multiple times",
         {"--limit <LIMIT>"}},
        {{"library", "add"}, ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:", {"<TARGET>..."}},
        {{"library", "delete"}, ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:", {"<ID>..."}},
        {{"library", "search-chunks", "X"}, ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:", {"<QUERY>"}},
        {{"library", "save-attachment", "P", "--provider", "p", "--thread-id", "t", "--message-id", "m"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--attachment-id <ATTACHMENT_ID>"}},
        {{"library", "extract", "X", "--wait-timeout", "soon"},
         ErrorKind::ValueValidation,
         "error: invalid value 'soon' for '--wait-timeout <WAIT_TIMEOUT>': invalid float literal",
         {"--wait-timeout <WAIT_TIMEOUT>"}},
    });
}

}  // namespace
}  // namespace tolv::cli
