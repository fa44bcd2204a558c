#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "commands/feed/args.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// The options of `feed` itself and the chosen verb of a command line.
struct FeedLine {
    FeedArgs feed;
    Argv command_path;
};

FeedLine feed_line(const Argv& args) {
    const auto line = parse_line(args);
    if (!line) {
        return {};
    }
    return {read_record<FeedArgs>(line->family_matches), line->command_path};
}

TEST(FeedGrammarTest, CommandLinesGiveTheOptionsAndTheVerb) {
    struct Case {
        std::vector<std::string> words;
        FeedArgs expected;
        Argv command_path = {"feed"};
    };
    FeedArgs all_five;
    all_five.all_events = true;
    all_five.limit = 5;
    FeedArgs everything;
    everything.days = 3;
    everything.event_type = "memory.saved";
    everything.date_from = "yesterday";
    everything.date_to = "2024-02-30";
    everything.space = "Team Notes";
    everything.space_id = "";
    FeedArgs zeros;
    zeros.days = 0;
    zeros.limit = 0;
    FeedArgs largest;
    largest.days = 4294967295u;
    largest.limit = 4294967295u;
    FeedArgs both_spaces;
    both_spaces.space = "a";
    both_spaces.space_id = "b";

    const Case cases[] = {
        {{"feed"}, FeedArgs{}},
        {{"f", "--all", "-n", "5"}, all_five},
        {{"feed", "--all", "--limit", "5"}, all_five},
        {{"feed", "--days", "3", "--type", "memory.saved", "--from", "yesterday", "--to", "2024-02-30", "--space",
          "Team Notes", "--space-id", "", "inbox"},
         everything,
         {"feed", "inbox"}},
        {{"feed", "--days", "0", "--limit", "0"}, zeros},
        {{"feed", "--days", "4294967295", "-n", "+4294967295"}, largest},
        // The pair is the handler's refusal, not the parser's.
        {{"feed", "--space", "a", "--space-id", "b"}, both_spaces},
        {{"feed", "inbox"}, FeedArgs{}, {"feed", "inbox"}},
        {{"feed", "reviews"}, FeedArgs{}, {"feed", "reviews"}},
        {{"feed", "catchup"}, FeedArgs{}, {"feed", "catchup"}},
        {{"feed", "kg-repair"}, FeedArgs{}, {"feed", "kg-repair"}},
        {{"feed", "resolve", "E1", "--action", "dismiss", "--json"}, FeedArgs{}, {"feed", "resolve"}},
        {{"feed", "todo"}, FeedArgs{}, {"feed", "inbox"}},
        {{"feed", "todos"}, FeedArgs{}, {"feed", "inbox"}},
        {{"feed", "kg-reindex"}, FeedArgs{}, {"feed", "kg-repair"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const FeedLine line = feed_line(c.words);
        EXPECT_TRUE(line.feed == c.expected);
        EXPECT_EQ(line.feed.days, c.expected.days);
        EXPECT_EQ(line.feed.limit, c.expected.limit);
        EXPECT_EQ(line.command_path, c.command_path);
    }
}

TEST(FeedGrammarTest, BadCommandLinesAreRefused) {
    const RefusalCase cases[] = {
        // The options of `feed` stand before the subcommand's name.
        {{"feed", "inbox", "--days", "3"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--days' found",
         {"--days"}},
        {{"feed", "--days=-1"},
         ErrorKind::ValueValidation,
         "error: invalid value '-1' for '--days <DAYS>': -1 is not in 0..=4294967295",
         {"--days <DAYS>"}},
        // A word that begins with "-" is not taken as the value.
        {{"feed", "--days", "-1"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--days <DAYS>' but none was supplied",
         {"--days <DAYS>"}},
        {{"feed", "--days", "1.5"},
         ErrorKind::ValueValidation,
         "error: invalid value '1.5' for '--days <DAYS>': invalid digit found in string",
         {"--days <DAYS>"}},
        {{"feed", "--limit", "4294967296"},
         ErrorKind::ValueValidation,
         "error: invalid value '4294967296' for '--limit <LIMIT>': 4294967296 is not in 0..=4294967295",
         {"--limit <LIMIT>"}},
        {{"feed", "--days="},
         ErrorKind::ValueValidation,
         "error: invalid value '' for '--days <DAYS>': cannot parse integer from empty string",
         {"--days <DAYS>"}},
        {{"feed", "--type"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--type <EVENT_TYPE>' but none was supplied",
         {"--type <EVENT_TYPE>"}},
        {{"feed", "--days", "3", "--days", "4"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--days <DAYS>' cannot be used multiple times",
         {"--days <DAYS>"}},
        {{"feed", "inboxes"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'inboxes'", {"inboxes"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(FeedGrammarTest, HelpShowsDefaultsAndHidesTheAlias) {
    const std::string help = help_text({"feed", "--help"});
    EXPECT_NE(help.find("How many days back to look (default: 7; use 1 for today) [default: 7]"), std::string::npos)
        << help;
    EXPECT_NE(help.find("Max events to fetch (default: 100) [default: 100]"), std::string::npos);
    EXPECT_NE(help.find("--space-id <SPACE_ID>"), std::string::npos);
    for (const char* name : {"inbox", "reviews", "catchup", "kg-repair", "resolve"}) {
        EXPECT_NE(help.find(std::string("  ") + name), std::string::npos) << name;
    }

    const std::string root_help = help_text({"--help"});
    EXPECT_EQ(root_help.find("  f "), std::string::npos);
    EXPECT_NE(root_help.find("  feed "), std::string::npos);
}

TEST(FeedVerbGrammarTest, InboxAndReviewsRecords) {
    FeedInboxArgs inbox_defaults;
    FeedInboxArgs inbox_set;
    inbox_set.limit = 5;
    inbox_set.no_health = true;
    inbox_set.space = " Team ";
    inbox_set.space_id = "";
    for (const Argv& words :
         {Argv{"feed", "inbox"}, Argv{"feed", "todo"}, Argv{"f", "todos"}, Argv{"feed", "-n", "5", "inbox"}}) {
        SCOPED_TRACE(testing::PrintToString(words));
        EXPECT_TRUE(parse_verb(words, read_record<FeedInboxArgs>) == inbox_defaults);
    }
    EXPECT_TRUE(parse_verb({"feed", "todos", "-n", "5", "--no-health", "--space", " Team ", "--space-id", ""},
                           read_record<FeedInboxArgs>) == inbox_set);

    FeedReviewsArgs reviews;
    EXPECT_TRUE(parse_verb({"feed", "reviews"}, read_record<FeedReviewsArgs>) == reviews);
    reviews.limit = 4294967295u;
    reviews.offset = 0;
    reviews.space_id = "my space";
    EXPECT_TRUE(parse_verb({"feed", "reviews", "--limit", "4294967295", "--offset", "0", "--space-id", "my space"},
                           read_record<FeedReviewsArgs>) == reviews);
}

TEST(FeedVerbGrammarTest, CatchupRepairAndResolveRecords) {
    EXPECT_EQ(parse_verb({"feed", "catchup"}, read_record<FeedCatchupArgs>).horizon, "7");
    EXPECT_EQ(parse_verb({"feed", "catchup", "--horizon", "today"}, read_record<FeedCatchupArgs>).horizon, "today");
    EXPECT_TRUE(parse_verb({"feed", "kg-repair"}, read_record<FeedKgRepairArgs>) == FeedKgRepairArgs{});
    FeedKgRepairArgs repair{true, 0, 9};
    EXPECT_TRUE(parse_verb({"feed", "kg-reindex", "--run", "--scan-limit", "0", "--batch-size", "9"},
                           read_record<FeedKgRepairArgs>) == repair);

    FeedResolveArgs resolve;
    resolve.event_id = "E1";
    resolve.action = FeedResolveAction::KeepBothLinked;
    resolve.memory_ids = {"a", "b,c"};
    resolve.plan_id = "P";
    EXPECT_TRUE(parse_verb({"feed", "resolve", "E1", "--action", "keep-both-linked", "--memory-id", "a", "--memory-id",
                            "b,c", "--apply-plan", "P"},
                           read_record<FeedResolveArgs>) == resolve);
    const FeedResolveArgs plain =
        parse_verb({"feed", "resolve", "E1", "--action", "dismiss", "--preview"}, read_record<FeedResolveArgs>);
    EXPECT_EQ(plain.action, FeedResolveAction::Dismiss);
    EXPECT_TRUE(plain.preview);
    EXPECT_TRUE(plain.memory_ids.empty());
    EXPECT_FALSE(plain.plan_id.has_value());
    EXPECT_EQ(name_of(FeedResolveAction::KeepNewerAsLatest), "keep-newer-as-latest");
    EXPECT_EQ(name_of(FeedResolveAction::CustomNoteOnly), "custom-note-only");
}

TEST(FeedVerbGrammarTest, BadVerbLinesAreRefused) {
    const RefusalCase cases[] = {
        {{"feed", "inbox", "--days", "3"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--days' found",
         {"--days"}},
        {{"feed", "catchup", "--horizon", "Today"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Today' for '--horizon <HORIZON>'",
         {"--horizon <HORIZON>"},
         "[possible values: today, 3, 7, off]"},
        {{"feed", "catchup", "--horizon", "14"},
         ErrorKind::InvalidValue,
         "error: invalid value '14' for '--horizon <HORIZON>'",
         {"--horizon <HORIZON>"},
         "[possible values: today, 3, 7, off]"},
        {{"feed", "resolve", "E", "--action", "Dismiss"},
         ErrorKind::InvalidValue,
         "error: invalid value 'Dismiss' for '--action <ACTION>'",
         {"--action <ACTION>"},
         "[possible values: keep-newer-as-latest, keep-older-as-latest, keep-both-linked, no-change-needed, dismiss, "
         "custom-note-only]"},
        {{"feed", "resolve", "E"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"--action <ACTION>"}},
        {{"feed", "resolve", "--action", "dismiss"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<EVENT_ID>"}},
        {{"feed", "resolve", "E1", "--action", "dismiss", "--preview", "--plan-id", "P"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--plan-id <PLAN_ID>' cannot be used with '--preview'",
         {"--plan-id <PLAN_ID>"}},
        {{"feed", "reviews", "-n", "1.5"},
         ErrorKind::ValueValidation,
         "error: invalid value '1.5' for '--limit <LIMIT>': invalid digit found in string",
         {"--limit <LIMIT>"}},
        {{"feed", "reviews", "--offset", "4294967296"},
         ErrorKind::ValueValidation,
         "error: invalid value '4294967296' for '--offset <OFFSET>': 4294967296 is not in 0..=4294967295",
         {"--offset <OFFSET>"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(FeedVerbGrammarTest, HelpShowsTheVerbsButNoHiddenAlias) {
    const std::string help = help_text({"feed", "--help"});
    EXPECT_NE(help.find("Show the bounded Feed inbox without opening the app"), std::string::npos) << help;
    EXPECT_NE(help.find("Preview a graph decision, or apply its exact --plan-id. Notes apply directly"),
              std::string::npos);
    for (const char* hidden : {"todo", "kg-reindex"}) {
        EXPECT_EQ(help.find(hidden), std::string::npos) << hidden;
    }
    const std::string resolve = help_text({"feed", "resolve", "--help"});
    EXPECT_EQ(resolve.find("apply-plan"), std::string::npos) << resolve;
    EXPECT_NE(resolve.find("Timeline review event ID from `tolv feed reviews`"), std::string::npos);
    const std::string catchup = help_text({"feed", "catchup", "--help"});
    EXPECT_NE(catchup.find("[default: 7] [possible values: today, 3, 7, off]"), std::string::npos) << catchup;
    const std::string inbox = help_text({"feed", "inbox", "--help"});
    EXPECT_NE(inbox.find("Space NAME for pending reviews. Global Memory Health is hidden in scoped inboxes"),
              std::string::npos)
        << inbox;
}

TEST(FeedGrammarEndToEnd, MisplacedOptionEndsWithHintOrJson) {
    const auto plain = test::run_tolv({"feed", "inbox", "--days", "3"});
    EXPECT_EQ(plain.code, 2);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(first_line(plain.err), "error: unexpected argument '--days' found");
    EXPECT_NE(plain.err.find("hint: '--days' isn't valid in this command."), std::string::npos) << plain.err;

    const auto json = test::run_tolv({"feed", "inbox", "--days", "3", "--json"});
    EXPECT_EQ(json.code, 2);
    EXPECT_EQ(json.err, "");
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["error"], "bad_arguments");
    EXPECT_EQ(object["message"], "error: unexpected argument '--days' found");
    EXPECT_EQ(object["invalid_arg"], "--days");
}

}  // namespace
}  // namespace tolv::cli
