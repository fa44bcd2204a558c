// The setting names and the reading of a typed value by the setting's kind, messages included.
#include "commands/config/processing_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/error.h"

namespace tolv {
namespace {

using Kind = ProcessingSettingKind;

// Tests two functions that build on the same setting names: `processing_setting_kind` maps a name
// to its kind or to nothing, and `read_processing_setting` turns a typed text into a bool, a
// 64-bit integer or a double according to that kind. Names are tested first, then accepted values,
// then refusals, which arrive as a thrown `Error`. The tables show that the kinds differ in
// strictness: booleans ignore case and outer blanks, while numbers are refused when a blank
// surrounds them.
TEST(ProcessingSettingsTest, NamesAreMatchedExactly) {
    // `nullopt` marks an unknown name. The near misses change one thing each: case, a blank before
    // or after, a shortened name, a lengthened one, and the empty text.
    const std::pair<std::string, std::optional<Kind>> cases[] = {
        {"autoWMRefresh", Kind::Boolean},
        {"refreshPagerankAfterCommunityDetection", Kind::Boolean},
        {"briefingHour", Kind::Integer},
        {"labelConsolidationIntervalDays", Kind::Integer},
        {"communityResolution", Kind::Decimal},
        {"agentMemoryImportanceCap", Kind::Decimal},
        {"autowmrefresh", std::nullopt},
        {"AutoWMRefresh", std::nullopt},
        {" briefingHour", std::nullopt},
        {"briefingHour ", std::nullopt},
        {"briefing", std::nullopt},
        {"briefingHourX", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [key, kind] : cases) {
        // The brackets make a leading or trailing blank in the key visible when a row fails.
        EXPECT_EQ(processing_setting_kind(key), kind) << "[" << key << "]";
    }
}

// Looks the names up one at a time, grouped by expected kind. Moving a setting to another kind
// changes how its typed value is read, so its name has to move between these lists as well.
TEST(ProcessingSettingsTest, EveryKindHasItsCountOfNames) {
    const char* const boolean[] = {
        "autoWMRefresh", "autoKGExtraction", "autoSkillCurator", "autoDecayRefresh", "autoDailyBriefing",
        "autoSourceLearning", "autoThreadAnalysis", "agenticKgExtraction", "autoCrystallization",
        "autoOntologyCurator", "autoEVOLVESDetection", "autoInsightDetection", "autoSkillSuggestions",
        "autoMemoryTypeReview", "autoMemoryCompaction", "autoMemoryMaintenance", "backgroundIntelligence",
        "autoCommunityDetection", "autoLabelConsolidation", "autoGuidanceSuggestions", "autoHideLowRiskMemories",
        "autoArchiveStaleMemories", "publicUrlFirecrawlFallback", "generateCommunityAISummary",
        "refreshPagerankAfterCommunityDetection"};
    const char* const integer[] = {
        "briefingHour", "maxTokensPerDay", "maxStepsPerTask", "maxTokensPerHour", "maxTokensPerTask",
        "skillCuratorIntervalDays", "guidanceReviewIntervalDays", "crystallizationIntervalDays",
        "skillSuggestionIntervalDays", "ontologyCuratorIntervalDays", "insightDetectionIntervalDays",
        "memoryTypeReviewIntervalDays", "memoryCompactionIntervalDays", "memoryMaintenanceIntervalDays",
        "communityDetectionIntervalDays", "labelConsolidationIntervalDays"};
    // The kind does not follow from the wording of a name, so a setting such as
    // `agentMemoryImportanceCap` has to be listed as a decimal explicitly.
    const char* const decimal[] = {"communityResolution", "kgExtractionConfidence", "agentMemoryImportanceCap"};
    for (const char* key : boolean) {
        EXPECT_EQ(processing_setting_kind(key), Kind::Boolean) << key;
    }
    for (const char* key : integer) {
        EXPECT_EQ(processing_setting_kind(key), Kind::Integer) << key;
    }
    for (const char* key : decimal) {
        EXPECT_EQ(processing_setting_kind(key), Kind::Decimal) << key;
    }
}

// One accepted input, with the value it must become.
struct ReadCase {
    std::string key;
    std::string value;
    // The type of the initialiser picks the alternative: `true` is a bool, `std::int64_t{7}` an
    // integer, `0.5` a double. That is why the integer rows spell out the type.
    ProcessingSettingValue expected;
};

TEST(ProcessingSettingsTest, ValuesAreReadByKind) {
    // The same text reads differently by kind: "1" is `true` for `autoWMRefresh` and 1.0 for
    // `communityResolution`. Blanks trimmed around a boolean include the no-break space and the em
    // space, not just ASCII ones. Integers take a sign and leading zeros, and both ends of the
    // 64-bit range still fit. Reading applies no range of its own to a setting: `briefingHour`
    // accepts 99 and -3.
    const ReadCase cases[] = {
        {"autoWMRefresh", "yes", true},
        {"autoWMRefresh", "  yes \t", true},
        {"autoWMRefresh", "ON", true},
        {"autoWMRefresh", "1", true},
        {"autoWMRefresh", "True", true},
        {"autoWMRefresh", "\u00a0on\u2003", true},
        {"autoWMRefresh", "off", false},
        {"autoWMRefresh", "NO", false},
        {"autoWMRefresh", "0", false},
        {"autoWMRefresh", "false", false},
        {"briefingHour", "+7", std::int64_t{7}},
        {"briefingHour", "-3", std::int64_t{-3}},
        {"briefingHour", "99", std::int64_t{99}},
        {"briefingHour", "007", std::int64_t{7}},
        {"maxTokensPerDay", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"maxTokensPerDay", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"communityResolution", "0.5", 0.5},
        {"communityResolution", ".5", 0.5},
        {"communityResolution", "5.", 5.0},
        {"communityResolution", "1e-3", 0.001},
        {"communityResolution", "-2E+2", -200.0},
        {"communityResolution", "+1", 1.0},
        {"communityResolution", "1", 1.0},
    };
    for (const auto& c : cases) {
        const auto value = read_processing_setting(c.key, c.value);
        // Comparing the variants already covers the alternative; checking the index separately
        // tells a wrong type, such as integer 1 for 1.0, from a wrong number.
        EXPECT_EQ(value.index(), c.expected.index()) << c.key << " [" << c.value << "]";
        EXPECT_EQ(value, c.expected) << c.key << " [" << c.value << "]";
    }
}

// The message repeats the input unchanged, blanks included, and its wording depends on the kind.
TEST(ProcessingSettingsTest, RefusalsNameWhatWasTyped) {
    // Integers one step beyond either 64-bit limit are refused rather than clamped or wrapped.
    // Decimals have two messages: "must be a finite number" for NaN, the infinities and 1e999,
    // which overflows a double, and "must be a number" for text that does not parse, such as "1e"
    // or the hexadecimal "0x10".
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"autowmrefresh", "yes"}, "'autowmrefresh' is not a valid kdiredava processing setting"},
        {{"BriefingHour", "7"}, "'BriefingHour' is not a valid kdiredava processing setting"},
        {{"autoWMRefresh", "y"}, "'y' must be true/false, yes/no, on/off, or 1/0"},
        {{"autoWMRefresh", "2"}, "'2' must be true/false, yes/no, on/off, or 1/0"},
        {{"autoWMRefresh", ""}, "'' must be true/false, yes/no, on/off, or 1/0"},
        {{"briefingHour", " 7"}, "' 7' must be an integer"},
        {{"briefingHour", "7 "}, "'7 ' must be an integer"},
        {{"briefingHour", "7.0"}, "'7.0' must be an integer"},
        {{"briefingHour", "9223372036854775808"}, "'9223372036854775808' must be an integer"},
        {{"briefingHour", "-9223372036854775809"}, "'-9223372036854775809' must be an integer"},
        {{"briefingHour", "+"}, "'+' must be an integer"},
        {{"briefingHour", "+-5"}, "'+-5' must be an integer"},
        {{"briefingHour", ""}, "'' must be an integer"},
        {{"briefingHour", "1_000"}, "'1_000' must be an integer"},
        {{"briefingHour", "1,000"}, "'1,000' must be an integer"},
        {{"communityResolution", "NaN"}, "'NaN' must be a finite number"},
        {{"communityResolution", "inf"}, "'inf' must be a finite number"},
        {{"communityResolution", "-Infinity"}, "'-Infinity' must be a finite number"},
        {{"communityResolution", "1e999"}, "'1e999' must be a finite number"},
        {{"communityResolution", "abc"}, "'abc' must be a number"},
        {{"communityResolution", "."}, "'.' must be a number"},
        {{"communityResolution", "1e"}, "'1e' must be a number"},
        {{"communityResolution", " 0.5"}, "' 0.5' must be a number"},
        {{"communityResolution", "0x10"}, "'0x10' must be a number"},
        {{"communityResolution", ""}, "'' must be a number"},
    };
    for (const auto& [input, message] : cases) {
        const auto& [key, value] = input;
        try {
            // The result is dropped because the call is expected to throw; returning at all is the
            // failure.
            read_processing_setting(key, value);
            // Reached only when nothing was thrown. It records the failure without stopping, so
            // the remaining rows still run.
            ADD_FAILURE() << key << " [" << value << "] was accepted";
        } catch (const Error& error) {
            // Compares the full text of `chain()`, so extra context wrapped around the message
            // would fail too.
            EXPECT_EQ(error.chain(), message) << key << " [" << value << "]";
        }
    }
}

}  // namespace
}  // namespace tolv
