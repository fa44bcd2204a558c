/*
 * Checks the default values of command-line options in text form, as default_text returns them for
 * a slot. One test names selected slots, another walks the whole enum by position, and the rest
 * cover decimal formatting and the identity of the returned string.
 */
#include "cli/grammar/defaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tolv::cli {
namespace {

TEST(DefaultsTest, TextsOfEveryKind) {
    struct Case {
        DefaultSlot slot;
        const char* text;
    };
    const Case cases[] = {
        {DefaultSlot::SchedulesPreviewCount, "5"},
        {DefaultSlot::ServePort, "14242"},
        {DefaultSlot::ThreadsListOffset, "0"},
        {DefaultSlot::MemoriesSearchLimit, "10"},
        {DefaultSlot::FsRecallK, "20"},
        {DefaultSlot::SchedulesCreateMaxOutputTokens, "8192"},
        {DefaultSlot::ThreadsSyncCheckpointBatchSize, "128"},
        {DefaultSlot::RulesUpsertPriority, "50"},
        {DefaultSlot::MemoriesAddImportance, "0.5"},
        {DefaultSlot::MemoriesReclassifyMinConfidence, "0.78"},
        {DefaultSlot::CommunitiesDetectResolution, "1"},
        {DefaultSlot::MemoriesLinkAddStrength, "1"},
        {DefaultSlot::MemoriesReclassifyWaitTimeout, "120"},
        {DefaultSlot::LibraryExtractWaitTimeout, "300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(default_text(c.slot), c.text) << static_cast<int>(c.slot);
    }
}

TEST(DefaultsTest, EverySlotHasItsText) {
    // Listed in the order of the enum, so inserting or moving a slot means doing the same here.
    const char* const texts[] = {"5",   "20",  "50",  "14242", "0",    "0",    "0",   "0",   "1",   "4",   "5",
                                 "5",   "5",   "7",   "10",    "10",   "10",   "10",  "10",  "20",  "20",  "20",
                                 "20",  "20",  "20",  "20",    "20",   "20",   "24",  "30",  "50",  "50",  "50",
                                 "50",  "100", "100", "200",   "250",  "500",  "8000", "8192", "128", "128", "50",
                                 "0.5", "0.78", "1",  "1",     "1",    "120",  "300"};
    // Count must be the last enumerator, with the slots numbered from 0 without gaps. A slot added
    // without a text here then stops the build.
    static_assert(std::size(texts) == static_cast<std::size_t>(DefaultSlot::Count));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(default_text(static_cast<DefaultSlot>(i)), texts[i]) << i;
    }
}

TEST(DefaultsTest, DecimalTextReadsBackToTheSameValue) {
    // Exact equality is meant: the text must parse to the very double that the literal 0.78 gives.
    EXPECT_EQ(std::strtod(default_text(DefaultSlot::MemoriesReclassifyMinConfidence).c_str(), nullptr), 0.78);
    // Large values are written out in full, a 1 and 21 zeros, not with an exponent.
    EXPECT_EQ(format_default_decimal(1e21), "1000000000000000000000");
}

TEST(DefaultsTest, TextIsBuiltOnce) {
    // Comparing addresses, not contents, shows that both calls return a reference to one stored
    // string.
    const std::string* first = &default_text(DefaultSlot::FeedDays);
    EXPECT_EQ(first, &default_text(DefaultSlot::FeedDays));
}

}  // namespace
}  // namespace tolv::cli
