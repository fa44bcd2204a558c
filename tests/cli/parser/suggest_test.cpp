// Jaro similarity and the suggestion rule behind the "tip: a similar ..." lines.
#include <gtest/gtest.h>

#include "cli/parser/parser.h"

namespace tolv::cli {
namespace {

TEST(ParserSuggestTest, JaroSimilarity) {
    // With m matching characters, similarity is the mean of m/length of a, m/length of b, and the
    // share of matches that are in order. For week/weekly m is 4: (4/4 + 4/6 + 1) / 3, about
    // 0.889.
    struct Case {
        const char* a;
        const char* b;
        double similarity;
    };
    const Case cases[] = {
        {"week", "weekly", (1.0 + 4.0 / 6.0 + 1.0) / 3.0},
        {"week", "weekdays", (1.0 + 0.5 + 1.0) / 3.0},
        {"day", "daily", (2.0 / 3.0 + 2.0 / 5.0 + 1.0) / 3.0},
        {"mun", "mon", (2.0 / 3.0 + 2.0 / 3.0 + 1.0) / 3.0},
        {"mun", "sun", (2.0 / 3.0 + 2.0 / 3.0 + 1.0) / 3.0},
        {"Daily", "daily", (0.8 + 0.8 + 1.0) / 3.0},
        // One transposition: MARTHA/MARHTA.
        {"MARTHA", "MARHTA", (1.0 + 1.0 + 5.0 / 6.0) / 3.0},
        {"DIXON", "DICKSONX", (4.0 / 5.0 + 4.0 / 8.0 + 1.0) / 3.0},
        {"JELLYFISH", "SMELLYFISH", (8.0 / 9.0 + 8.0 / 10.0 + 1.0) / 3.0},
        // Two-letter words have a match window of zero: swapped letters do not match.
        {"ab", "ba", 0.0},
        {"abc", "abc", 1.0},
        {"abc", "xyz", 0.0},
        {"", "abc", 0.0},
        {"abc", "", 0.0},
        // Characters, not bytes.
        {"gr\xC3\xBC\xC3\x9F"
         "e",
         "gr\xC3\xBC\xC3\x9F"
         "e",
         1.0},
        {"\xC3\xBC", "u", 0.0},
    };
    for (const auto& c : cases) {
        // The sums of fractions are rounded in floating point, so they are compared with a small
        // tolerance.
        EXPECT_NEAR(jaro_similarity(c.a, c.b), c.similarity, 1e-12) << c.a << " / " << c.b;
    }
}

TEST(ParserSuggestTest, MostSimilarAboveThresholdWinsAndTiesGoToTheLater) {
    const std::vector<std::string> repeat{"daily", "weekdays", "selected-weekdays", "weekly", "monthly"};
    const std::vector<std::string> weekdays{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    // "weekly" scores about 0.889 and beats "weekdays" with 0.833.
    EXPECT_EQ(did_you_mean("week", repeat), "weekly");
    EXPECT_EQ(did_you_mean("Daily", repeat), "daily");
    // The best candidate, "daily", reaches only about 0.689, which is too low to be suggested.
    EXPECT_EQ(did_you_mean("day", repeat), std::nullopt);
    // "mon" and "sun" both score 7/9, about 0.778. That is enough for a suggestion, and "sun" wins
    // because it stands later in the list.
    EXPECT_EQ(did_you_mean("mun", weekdays), "sun");
    EXPECT_EQ(did_you_mean("", weekdays), std::nullopt);
    EXPECT_EQ(did_you_mean("dismissed", {"keep-newer-as-latest", "keep-older-as-latest", "keep-both-linked",
                                         "no-change-needed", "dismiss", "custom-note-only"}),
              "dismiss");
    EXPECT_EQ(did_you_mean("memorie", {"memories", "threads", "help"}), "memories");
    // Without candidates there is no suggestion.
    EXPECT_EQ(did_you_mean("x", {}), std::nullopt);
}

}  // namespace
}  // namespace tolv::cli
