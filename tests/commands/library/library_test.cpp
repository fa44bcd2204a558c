// `library`: verbs declared by name only so far, and the listing it runs without one.
#include "commands/library/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "cli/grammar/named_subcommands.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"
#include "support/not_built.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

TEST(LibraryGrammarTest, EachNameAndAliasReachesItsVerb) {
    const std::pair<Argv, Argv> cases[] = {
        {{"library"}, {"library"}},
        {{"library", "list"}, {"library", "list"}},
        {{"lib", "save-attachment"}, {"library", "save-attachment"}},
        {{"s", "search-chunks"}, {"library", "search-chunks"}},
        {{"l", "analyze"}, {"library", "analyze"}},
        {{"sources", "extract"}, {"library", "extract"}},
    };
    for (const auto& [args, path] : cases) {
        const auto line = parse_line(args);
        ASSERT_TRUE(line) << shown(args);
        EXPECT_EQ(line->command_path, path) << shown(args);
    }
}

TEST(LibraryGrammarTest, HelpListsTheVerbsInOrder) {
    expect_in_order(help_text({"library", "--help"}),
                    {"Commands:\n", "  list", "  add", "  save-attachment", "  show", "  read", "  search",
                     "  delete", "  move", "  extract", "  search-chunks", "  analyze"});
}

TEST(LibraryGrammarTest, TheListingDefaultsToTwentyWithoutFilters) {
    const LibraryListArgs listing = parse_verb({"library", "list"}, read_no_arguments<LibraryListArgs>);
    EXPECT_EQ(listing.limit, 20U);
    EXPECT_EQ(listing, LibraryListArgs{});
}

// Without a verb the listing runs, as `list` would (its handler is not built yet).
TEST(LibraryRunTest, EachLineReachesItsHandler) {
    test::expect_not_built({
        {{"library"}, "library list"},
        {{"sources"}, "library list"},
        {{"s", "list"}, "library list"},
        {{"lib", "show"}, "library show"},
        {{"l", "search-chunks"}, "library search-chunks"},
    });
}

}  // namespace
}  // namespace tolv::cli
