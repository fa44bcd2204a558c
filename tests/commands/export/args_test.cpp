/*
 * Checks how the words after `export` become an ExportArgs record, which lines the parser refuses
 * and what the help lists. Expected records start from the struct's own defaults and have single
 * fields switched on, and the whole record is compared, so a flag that also touched another field
 * would fail.
 */
#include "commands/export/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Fields other than the path keep their ExportArgs defaults, so the plain `backup.zip` case also
// checks that parsing without flags leaves them alone.
ExportArgs export_to(std::string path) {
    ExportArgs args;
    args.path = std::move(path);
    return args;
}

TEST(ExportGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        ExportArgs expected;
    };
    ExportArgs some = export_to("out.zip");
    some.no_zip = true;
    some.overwrite = true;
    some.no_threads = true;
    some.no_source_files = true;
    ExportArgs every = export_to("dir");
    // Switches on the 13 flags that leave out content; `no_zip` and `overwrite` stay at their
    // defaults. A new flag of this kind must be added both here and to the words of the last case.
    for (bool* flag : {&every.no_memories, &every.no_threads, &every.no_messages, &every.no_entities, &every.no_labels,
                       &every.no_sources, &every.no_communities, &every.no_skills, &every.no_edges,
                       &every.no_working_memory, &every.no_wm_archive, &every.no_feed_events, &every.no_source_files}) {
        *flag = true;
    }
    const Case cases[] = {
        {{"export", "backup.zip"}, export_to("backup.zip")},
        {{"export", "--no-zip", "out.zip", "--overwrite", "--no-threads", "--no-source-files"}, some},
        {{"export", "dir", "--no-memories", "--no-threads", "--no-messages", "--no-entities", "--no-labels",
          "--no-sources", "--no-communities", "--no-skills", "--no-edges", "--no-working-memory", "--no-wm-archive",
          "--no-feed-events", "--no-source-files"},
         every},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const ExportArgs record = parse_verb(c.words, read_record<ExportArgs>);
        // The path is compared on its own first because the whole-record check below can only
        // report true or false.
        EXPECT_EQ(record.path, c.expected.path);
        EXPECT_TRUE(record == c.expected);
    }
}

TEST(ExportGrammarTest, BadCommandLinesAreRefused) {
    const RefusalCase cases[] = {
        {{"export"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<PATH>"}},
        {{"export", "a", "b"}, ErrorKind::UnknownArgument, "error: unexpected argument 'b' found", {"b"}},
        {{"export", "a", "--mode", "skip"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--mode' found",
         {"--mode"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(ExportGrammarTest, HelpShowsTheFlagsInOrder) {
    const std::string text = help_text({"export", "--help"});
    EXPECT_NE(text.find("Target export directory or .zip path"), std::string::npos) << text;
    // Each search starts where the previous flag was found, so a flag listed too early is missed
    // and the test fails.
    std::size_t at = 0;
    for (const char* flag :
         {"--no-zip", "--overwrite", "--no-memories", "--no-threads", "--no-messages", "--no-entities", "--no-labels",
          "--no-sources", "--no-communities", "--no-skills", "--no-edges", "--no-working-memory", "--no-wm-archive",
          "--no-feed-events", "--no-source-files"}) {
        // The two leading spaces skip mentions of a flag that follow a single space in running
        // text.
        const auto found = text.find(std::string("  ") + flag, at);
        // Stops at the first missing flag: npos carried into `at` would make the later searches
        // fail as well.
        ASSERT_NE(found, std::string::npos) << flag << "\n" << text;
        at = found;
    }
}

}  // namespace
}  // namespace tolv::cli
