// The review pages of `feed`: one review's block, the Space part of suggested commands, the reading of
// an events page, and `feed reviews` in process against the fake memory server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands/feed/review_items.h"
#include "core/output/text_out.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Renders one event through print_review_item into memory, so the cases below can compare the
// complete block, its closing blank line included, without running a command or a server.
std::string review_block(const Json& event) {
    std::ostringstream stream;
    TextOut out(stream, false, 0);
    print_review_item(out, event);
    return stream.str();
}

// All the optional lines appear here, and the full string comparison fixes their order as well as
// their text.
TEST(FeedReviewItemTest, TheBlockOfAWholeReview) {
    // The number 5 sits in both lists to show that entries which are not strings are dropped:
    // memories becomes "m1, m2" and the actions keep two names. The metadata carries rival values,
    // "x" and "other", and neither is printed, because the top-level related_memory_ids and the
    // description take precedence.
    const Json event = {
        {"id", "e1"},
        {"event_type", "flag_contradiction"},
        {"title", "Two dates disagree"},
        {"description", "The newer memory says 2025"},
        {"created_at", "2026-01-02T03:04:05Z"},
        {"related_memory_ids", {"m1", 5, "m2"}},
        {"metadata", {{"memory_ids", {"x"}}, {"reason", "other"}}},
        {"review",
         {{"allowed_actions", {"dismiss", 5, "keep_both_linked"}},
          {"recommended_action", "dismiss"},
          {"expires_at", "2026-02-01"}}},
    };
    EXPECT_EQ(review_block(event),
              "Two dates disagree\n"
              "  event: e1\n"
              "  type: flag_contradiction  created: 2026-01-02T03:04:05Z\n"
              "  memories: m1, m2\n"
              "  reason: The newer memory says 2025\n"
              "  actions: dismiss, keep_both_linked\n"
              "  recommended: dismiss (requires explicit approval)\n"
              "  unattended: leaves the inbox at 2026-02-01; no Memory changes\n"
              "\n");
}

// Pins what is printed when members are absent, null, blank or of the wrong type. An event that is
// an empty array renders exactly like an empty object, so a malformed event still yields a block.
TEST(FeedReviewItemTest, DefaultsAndFallbacks) {
    struct Case {
        Json event;
        std::string block;
    };
    // The actions line is printed even with nothing to list, which leaves a trailing space after
    // the colon. The last case cannot use this tail, because its recommended line comes between
    // the actions and the blank line.
    const std::string empty_tail = "  actions: \n\n";
    // A reason is left out when it is blank or merely repeats the title: with title, description
    // and metadata reason all "t", none is printed. In the last case an empty recommended_action
    // still gets its line, since the member is a string, while the numeric expires_at gives no
    // unattended line.
    const std::vector<Case> cases = {
        {Json::object(), "Memory review\n  event: unknown\n  type: review  created: \n" + empty_tail},
        {Json::array(), "Memory review\n  event: unknown\n  type: review  created: \n" + empty_tail},
        // A null title does not fall back to the description, which then is the reason.
        {{{"title", nullptr}, {"description", "d"}},
         "Memory review\n  event: unknown\n  type: review  created: \n  reason: d\n" + empty_tail},
        // The description stands in for the title and is not repeated as the reason.
        {{{"description", "d"}, {"metadata", {{"reason", "r"}}}},
         "d\n  event: unknown\n  type: review  created: \n  reason: r\n" + empty_tail},
        {{{"title", "t"}, {"description", "t"}, {"metadata", {{"reason", "t"}}}},
         "t\n  event: unknown\n  type: review  created: \n" + empty_tail},
        {{{"title", "t"}, {"description", "   "}, {"metadata", {{"reason", " \n"}}}},
         "t\n  event: unknown\n  type: review  created: \n" + empty_tail},
        // A related list that is null hides the metadata's ids; a missing one uses them.
        {{{"related_memory_ids", nullptr}, {"metadata", {{"memory_ids", {"x"}}}}},
         "Memory review\n  event: unknown\n  type: review  created: \n" + empty_tail},
        {{{"metadata", {{"memory_ids", {"x", "y"}}}}},
         "Memory review\n  event: unknown\n  type: review  created: \n  memories: x, y\n" + empty_tail},
        {{{"review", {{"recommended_action", ""}, {"expires_at", 3}}}},
         "Memory review\n  event: unknown\n  type: review  created: \n  actions: \n  recommended:  (requires "
         "explicit approval)\n\n"},
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so the event's JSON in the trace is what tells which of
        // them failed.
        SCOPED_TRACE(c.event.dump());
        EXPECT_EQ(review_block(c.event), c.block);
    }
}

// The limit is 240 characters, not bytes. The newline searched for right after the expected text
// proves that nothing follows the cut.
TEST(FeedReviewItemTest, TheReasonIsCutAtWholeCharacters) {
    const std::string long_reason(300, 'r');
    EXPECT_NE(review_block({{"title", "t"}, {"description", long_reason}}).find("  reason: " + std::string(240, 'r') + "\n"),
              std::string::npos);
    // Each of these characters takes two bytes in UTF-8, so 241 of them make 482 bytes, one
    // character over the limit. A limit counted in bytes would stop after 120 of them.
    std::string wide;
    for (int index = 0; index < 241; ++index) {
        wide += "\u00e9";
    }
    // The first 480 bytes are 240 whole characters at two bytes each.
    const std::string block = review_block({{"title", "t"}, {"description", wide}});
    EXPECT_NE(block.find("  reason: " + wide.substr(0, 480) + "\n"), std::string::npos) << block;
}

// Quoting keeps a suggested command pasteable into a shell. Letters, digits and the marks - _ . /
// : stay bare, while a space, a quote, = or @ makes the whole word quoted. An empty word needs its
// quotes, or the shell would drop the argument. Inside single quotes an apostrophe cannot be
// escaped, so the quoting is closed, an escaped one added, and the quoting reopened.
TEST(FeedSuggestionTest, ShellQuoteAndSpaceSuffix) {
    EXPECT_EQ(shell_quote("a-Z_0.9/x:y"), "a-Z_0.9/x:y");
    EXPECT_EQ(shell_quote(""), "''");
    EXPECT_EQ(shell_quote("my space"), "'my space'");
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
    EXPECT_EQ(shell_quote("a=b"), "'a=b'");
    EXPECT_EQ(shell_quote("a@b"), "'a@b'");

    // The first argument is the Space name, the second its id. The name is trimmed and wins over
    // the id, but a blank name counts as absent and lets the id through. An id is used even when
    // empty, giving a quoted empty word; only when both are absent is there no suffix.
    EXPECT_EQ(space_option_suffix(std::string("  Team Notes "), std::nullopt), " --space 'Team Notes'");
    EXPECT_EQ(space_option_suffix(std::string("team-1"), std::string("x")), " --space team-1");
    EXPECT_EQ(space_option_suffix(std::string("   "), std::string("abc")), " --space-id abc");
    EXPECT_EQ(space_option_suffix(std::nullopt, std::string("")), " --space-id ''");
    EXPECT_EQ(space_option_suffix(std::string("o'k"), std::nullopt), " --space 'o'\\''k'");
    EXPECT_EQ(space_option_suffix(std::nullopt, std::nullopt), "");
}

// More reviews follow when offset plus count is still below the total. With 2 events of 7, offset
// 0 reaches 2 and more follow; offset 5 reaches 7 and the list is finished.
TEST(FeedEventsPageTest, EventsTotalAndMore) {
    const JsonDocument two(R"({"events":[{},{}],"total":7})");
    EventsPage page = read_events_page(two.root());
    EXPECT_EQ(page.count, 2u);
    EXPECT_EQ(page.total, 7);
    EXPECT_TRUE(reviews_follow(two.root(), page, 0));
    EXPECT_FALSE(reviews_follow(two.root(), page, 5));
    // An explicit has_more overrides the arithmetic: 0 + 2 is below 7, yet nothing follows.
    const JsonDocument no_more(R"({"events":[{},{}],"total":7,"has_more":false})");
    EXPECT_FALSE(reviews_follow(no_more.root(), read_events_page(no_more.root()), 0));

    // A bare array is read as the events themselves, and its length, 3, stands in for the missing
    // total.
    const JsonDocument bare("[1,2,3]");
    page = read_events_page(bare.root());
    EXPECT_EQ(page.total, 3);
    EXPECT_FALSE(reviews_follow(bare.root(), page, 0));

    // A total that is not a whole non-negative number is not taken over: 4.0 gives way to the
    // count of 1. Events that are not an array read as an empty page.
    EXPECT_EQ(read_events_page(JsonDocument(R"({"total":-1,"events":[]})").root()).total, 0);
    EXPECT_EQ(read_events_page(JsonDocument(R"({"total":4.0,"events":[1]})").root()).total, 1);
    EXPECT_TRUE(read_events_page(JsonDocument(R"({"events":"x"})").root()).events.empty());
}

// Shared by the scripted replies and the request lookups, so both refer to the same endpoint.
const std::string kPending = "/agent/feed/events";

// The events carry only an id and a title, so their blocks show the defaults for the rest. Ids
// start at e0 on any page, whatever the offset.
Json events_of(int count) {
    Json events = Json::array();
    for (int index = 0; index < count; ++index) {
        events.push_back({{"id", "e" + std::to_string(index)}, {"title", "T"}});
    }
    return events;
}

// Expected text for events_of(count), in the same order; a change to the events or to the block
// layout has to be made in both helpers.
std::string review_blocks_of(int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += "T\n  event: e" + std::to_string(index) + "\n  type: review  created: \n  actions: \n\n";
    }
    return text;
}

// Offset 20 with two events shows positions 21 to 22, and since 22 is below 57 the suggested
// command continues at offset 22.
TEST(FeedReviewsTest, APageWithTheNextPageCommand) {
    FakeServer server;
    server.on("GET", kPending, FakeReply::json(200, {{"events", events_of(2)}, {"total", 57}}));
    const RunResult run = test::run_against(server, {"feed", "reviews", "-n", "2", "--offset", "20", "--space-id", "my space"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Pending Memory reviews (showing 21-22 of 57)\n\n" + review_blocks_of(2) +
                           "Next page: tolv feed reviews -n 2 --offset 22 --space-id 'my space'\n");
    // The whole target is compared, so the fixed filters and the order of the pairs are pinned
    // too. The Space id is form-encoded here as my+space, but shell-quoted in the printed command.
    EXPECT_EQ(server.only_request().target,
              "/agent/feed/events?review_only=true&unresolved_only=true&last_n_days=365&limit=2&offset=20&"
              "include_total=true&space_id=my+space");
}

TEST(FeedReviewsTest, HeadingsHintsAndEmptyPages) {
    struct Case {
        std::vector<std::string> args;
        Json reply;
        std::string out;
        std::string limit;
    };
    // The limit is clamped to 1..100, and the suggested command repeats the clamped value: -n 0
    // becomes 1 and -n 1000 becomes 100. has_more decides over the total in both directions: true
    // yields a next page without any total, false suppresses it at 1 of 9. A reply that is just a
    // string counts as having no reviews.
    const std::vector<Case> cases = {
        {{"feed", "reviews"}, {{"events", events_of(5)}, {"total", 5}}, "Pending Memory reviews (5)\n\n" + review_blocks_of(5), "20"},
        {{"feed", "reviews", "-n", "0"}, {{"events", events_of(1)}, {"total", 3}},
         "Pending Memory reviews (showing 1-1 of 3)\n\n" + review_blocks_of(1) + "Next page: tolv feed reviews -n 1 --offset 1\n",
         "1"},
        {{"feed", "reviews", "-n", "1000"}, {{"events", events_of(1)}, {"has_more", true}},
         "Pending Memory reviews (1)\n\n" + review_blocks_of(1) + "Next page: tolv feed reviews -n 100 --offset 1\n", "100"},
        {{"feed", "reviews", "--offset", "10"}, {{"events", events_of(5)}},
         "Pending Memory reviews (showing 11-15 of 5)\n\n" + review_blocks_of(5), "20"},
        {{"feed", "reviews"}, {{"events", events_of(1)}, {"total", 9}, {"has_more", false}},
         "Pending Memory reviews (showing 1-1 of 9)\n\n" + review_blocks_of(1), "20"},
        {{"feed", "reviews", "--offset", "100"}, {{"events", Json::array()}, {"total", 57}},
         "No pending Memory reviews on this page. 57 pending in total; try --offset 0.\n", "20"},
        {{"feed", "reviews"}, {{"events", Json::array()}, {"total", 0}}, "No pending Memory reviews.\n", "20"},
        {{"feed", "reviews"}, "unexpected", "No pending Memory reviews.\n", "20"},
        {{"feed", "reviews", "--space", " team-1 "}, {{"events", events_of(1)}, {"total", 2}},
         "Pending Memory reviews (showing 1-1 of 2)\n\n" + review_blocks_of(1) +
             "Next page: tolv feed reviews -n 20 --offset 1 --space team-1\n",
         "20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        FakeServer server;
        // Only the row with --space needs the list of Spaces; in the others that scripted reply
        // stays unused.
        server.allow_unused_replies();
        server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "sp-1"}, {"name", "team-1"}}}}}));
        server.on("GET", kPending, FakeReply::json(200, c.reply));
        const RunResult run = test::run_against(server, c.args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        // Looks at the events endpoint alone, because resolving a Space name adds a request of its
        // own. The size is asserted before the first element is read.
        const auto requests = server.requests_to("GET", kPending);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].query_value("limit"), c.limit);
    }
}

// The mistyped total and the unknown member must both survive, since JSON output bypasses the page
// reading. Comparing parsed values leaves the layout of the text open.
TEST(FeedReviewsTest, JsonPrintsTheReplyAsItCame) {
    FakeServer server;
    const Json reply = {{"events", events_of(1)}, {"total", "odd"}, {"extra", 1}};
    server.on("GET", kPending, FakeReply::json(200, reply));
    const RunResult run = test::run_against(server, {"--json", "feed", "reviews"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Json::parse(run.out), reply);
}

}  // namespace
}  // namespace tolv
