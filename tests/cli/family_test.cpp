// The verbs of the program's families as the command line reaches them: a verb's arguments are
// declared only when it is reached, and a hidden alias, declared with them, still finds its verb.
#include "cli/family.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "cli/parser/data.h"

namespace tolv::cli {
namespace {

using grammar_test::parse_line;

TEST(FamilyVerbsTest, AHiddenAliasReachesItsVerb) {
    const struct {
        grammar_test::Argv args;
        std::vector<std::string> path;
    } cases[] = {
        {{"skills", "ls"}, {"skills", "list"}},
        {{"skills", "cat", "s1"}, {"skills", "show"}},
        {{"skills", "body", "s1", "--body", "x"}, {"skills", "replace-body"}},
        {{"schedules", "ls"}, {"schedules", "list"}},
        {{"fs", "caps"}, {"fs", "capabilities"}},
        {{"feed", "todo"}, {"feed", "inbox"}},
        {{"feed", "todos"}, {"feed", "inbox"}},
        {{"feed", "kg-reindex"}, {"feed", "kg-repair"}},
        // A verb named like another verb's alias elsewhere is still itself.
        {{"fs", "ls"}, {"fs", "ls"}},
        {{"fs", "cat", "/a"}, {"fs", "cat"}},
    };
    for (const auto& c : cases) {
        const auto line = parse_line(c.args);
        ASSERT_TRUE(line.has_value()) << grammar_test::shown(c.args);
        EXPECT_EQ(line->command_path, c.path) << grammar_test::shown(c.args);
    }
}

// A word is looked up by name before any sibling is declared to learn its aliases: that finds the same
// subcommand only while no alias of one subcommand is the name of another.
void expect_no_alias_names_a_sibling(const Command& command, const std::string& path) {
    command.complete_declaration();
    const auto& subs = command.data().subcommands;
    for (const auto& sub : subs) {
        sub.complete_declaration();
        for (const auto& alias : sub.data().hidden_aliases) {
            for (const auto& other : subs) {
                EXPECT_NE(alias, other.name()) << path << ' ' << sub.name() << " has the alias " << alias;
            }
        }
    }
    for (const auto& sub : subs) {
        expect_no_alias_names_a_sibling(sub, path + ' ' + sub.name());
    }
}

TEST(FamilyVerbsTest, NoHiddenAliasIsTheNameOfASibling) {
    expect_no_alias_names_a_sibling(root_command(all_families()), "tolv");
}

// A parent's help lists its subcommands before any is declared: a declaration that changed what the
// list shows (the text beside the name, or whether it is listed) would show otherwise once declared.
void expect_declaring_keeps_the_listing(const Command& command, const std::string& path) {
    const std::string about = command.data().about;
    const bool hidden = command.data().hidden;
    command.complete_declaration();
    EXPECT_EQ(command.data().about, about) << path;
    EXPECT_EQ(command.data().hidden, hidden) << path;
    for (const auto& sub : command.data().subcommands) {
        expect_declaring_keeps_the_listing(sub, path + ' ' + sub.name());
    }
}

TEST(FamilyVerbsTest, DeclaringACommandChangesNothingItsParentLists) {
    expect_declaring_keeps_the_listing(root_command(all_families()), "tolv");
}

}  // namespace
}  // namespace tolv::cli
