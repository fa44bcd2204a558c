// The families whose subcommands are declared by name only so far (library, fs, spaces, skills,
// schedules, rules): each name reads as its own alternative, and an optional subcommand that is not
// given stays absent.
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
    EXPECT_EQ(parse_record<Spaces>({"spaces"}), Spaces{});
    EXPECT_EQ(parse_record<Skills>({"skills"}), Skills{});
    EXPECT_EQ(parse_record<Schedules>({"schedules", "--json"}), Schedules{});
    EXPECT_EQ(parse_record<Rules>({"rules"}), Rules{});
}

TEST(NamedFamiliesGrammarTest, EachNameReadsAsItsOwnAlternative) {
    EXPECT_EQ(parse_record<Spaces>({"spaces", "enable"}), Spaces{SpacesEnable{}});
    EXPECT_EQ(parse_record<Spaces>({"spaces", "disable"}), Spaces{SpacesDisable{}});
    EXPECT_EQ(parse_record<Rules>({"rules", "review"}), Rules{RulesReview{}});
    EXPECT_EQ(parse_record<Rules>({"rules", "delete"}), Rules{RulesDeleteArgs{}});
    EXPECT_EQ(parse_record<Schedules>({"schedules", "pause"}), Schedules{SchedulesCommand{SchedulesCommand::Pause{}}});
    EXPECT_EQ(parse_record<Schedules>({"schedules", "resume"}),
              Schedules{SchedulesCommand{SchedulesCommand::Resume{}}});
    // Four verbs share one record; the alternative tells them apart.
    const std::pair<Argv, std::size_t> skills[] = {
        {{"skills", "apply"}, 10},   {{"skills", "activate"}, 13},   {{"skills", "deactivate"}, 14},
        {{"skills", "archive"}, 15}, {{"skills", "disconnect"}, 21},
    };
    for (const auto& [args, index] : skills) {
        const Skills record = parse_record<Skills>(args);
        ASSERT_TRUE(record.command) << shown(args);
        EXPECT_EQ(record.command->value.index(), index) << shown(args);
    }
    EXPECT_EQ(parse_record<Skills>({"skills", "eval-case", "add"}),
              Skills{SkillsCommand{SkillsCommand::EvalCase{SkillsEvalCaseAddArgs{}}}});
}

TEST(NamedFamiliesGrammarTest, RequiredSubcommandsShowTheirHelp) {
    EXPECT_NE(help_for_missing_subcommand({"skills", "eval-case"}).find("Commands:\n  list"), std::string::npos);
}

}  // namespace
}  // namespace tolv::cli
