// The families whose subcommands are declared by name only so far (library, fs): each name reads as
// its own alternative, and an optional subcommand that is not given stays absent.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using grammar_test::Argv;
using grammar_test::help_for_missing_subcommand;
using grammar_test::help_text;
using grammar_test::parse_record;
using grammar_test::shown;

TEST(NamedFamiliesGrammarTest, OptionalSubcommandsStayAbsent) {
    EXPECT_EQ(parse_record<Library>({"library"}), Library{});
}

TEST(NamedFamiliesGrammarTest, EachNameReadsAsItsOwnAlternative) {
    const std::pair<Argv, Library> library[] = {
        {{"library", "list"}, Library{LibraryListArgs{}}},
        {{"lib", "save-attachment"}, Library{LibrarySaveAttachmentArgs{}}},
        {{"s", "search-chunks"}, Library{LibrarySearchChunksArgs{}}},
        {{"l", "analyze"}, Library{LibraryAnalyzeArgs{}}},
    };
    for (const auto& [args, expected] : library) {
        EXPECT_EQ(parse_record<Library>(args), expected) << shown(args);
    }
    EXPECT_EQ(parse_record<Fs>({"fs", "capabilities"}), Fs{FsCapabilities{}});
    EXPECT_EQ(parse_record<Fs>({"fs", "rm"}), Fs{FsRmArgs{}});
}

TEST(NamedFamiliesGrammarTest, RequiredSubcommandsShowTheirHelp) {
    EXPECT_NE(help_for_missing_subcommand({"fs"}).find("Commands:\n  capabilities"), std::string::npos);
}

}  // namespace
}  // namespace tolv::cli
