/*
 * Turns the text typed for a processing setting into a typed value, or throws an Error that quotes
 * the offending text. A constant table gives each known key its kind, processing_setting_kind
 * looks the key up, and read_processing_setting passes the value to the reader for that kind. The
 * readers check form and representable range, but apply no limits particular to one setting.
 * Nothing here keeps state, so calls may come in any order.
 */
#include "commands/config/processing_settings.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

using Kind = ProcessingSettingKind;

// Keys are matched exactly, capitals included. The extent must follow the number of rows: one row
// too few leaves a blank entry that an empty key would match.
constexpr std::array<std::pair<std::string_view, Kind>, 44> kSettings{{
    {"autoWMRefresh", Kind::Boolean},
    {"autoKGExtraction", Kind::Boolean},
    {"autoSkillCurator", Kind::Boolean},
    {"autoDecayRefresh", Kind::Boolean},
    {"autoDailyBriefing", Kind::Boolean},
    {"autoSourceLearning", Kind::Boolean},
    {"autoThreadAnalysis", Kind::Boolean},
    {"agenticKgExtraction", Kind::Boolean},
    {"autoCrystallization", Kind::Boolean},
    {"autoOntologyCurator", Kind::Boolean},
    {"autoEVOLVESDetection", Kind::Boolean},
    {"autoInsightDetection", Kind::Boolean},
    {"autoSkillSuggestions", Kind::Boolean},
    {"autoMemoryTypeReview", Kind::Boolean},
    {"autoMemoryCompaction", Kind::Boolean},
    {"autoMemoryMaintenance", Kind::Boolean},
    {"backgroundIntelligence", Kind::Boolean},
    {"autoCommunityDetection", Kind::Boolean},
    {"autoLabelConsolidation", Kind::Boolean},
    {"autoGuidanceSuggestions", Kind::Boolean},
    {"autoHideLowRiskMemories", Kind::Boolean},
    {"autoArchiveStaleMemories", Kind::Boolean},
    {"publicUrlFirecrawlFallback", Kind::Boolean},
    {"generateCommunityAISummary", Kind::Boolean},
    {"refreshPagerankAfterCommunityDetection", Kind::Boolean},
    {"briefingHour", Kind::Integer},
    {"maxTokensPerDay", Kind::Integer},
    {"maxStepsPerTask", Kind::Integer},
    {"maxTokensPerHour", Kind::Integer},
    {"maxTokensPerTask", Kind::Integer},
    {"skillCuratorIntervalDays", Kind::Integer},
    {"guidanceReviewIntervalDays", Kind::Integer},
    {"crystallizationIntervalDays", Kind::Integer},
    {"skillSuggestionIntervalDays", Kind::Integer},
    {"ontologyCuratorIntervalDays", Kind::Integer},
    {"insightDetectionIntervalDays", Kind::Integer},
    {"memoryTypeReviewIntervalDays", Kind::Integer},
    {"memoryCompactionIntervalDays", Kind::Integer},
    {"memoryMaintenanceIntervalDays", Kind::Integer},
    {"communityDetectionIntervalDays", Kind::Integer},
    {"labelConsolidationIntervalDays", Kind::Integer},
    {"communityResolution", Kind::Decimal},
    {"kgExtractionConfidence", Kind::Decimal},
    {"agentMemoryImportanceCap", Kind::Decimal},
}};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the error instead of throwing it, so that the `throw` stays visible in each reader as
// the end of its path.
Error value_error(std::string_view value, std::string_view must) {
    return Error("'" + std::string(value) + "' must be " + std::string(must));
}

// Blanks around the word and its case do not matter, so " Yes " reads as true. The numeric readers
// are stricter and refuse surrounding blanks.
bool read_boolean(std::string_view value) {
    const std::string word = ascii_lower(trim_white_space(value));
    if (word == "true" || word == "yes" || word == "on" || word == "1") {
        return true;
    }
    if (word == "false" || word == "no" || word == "off" || word == "0") {
        return false;
    }
    throw value_error(value, "true/false, yes/no, on/off, or 1/0");
}

// An optional sign and at least one digit, nothing else (no blanks, no separators), in range.
std::int64_t read_integer(std::string_view value) {
    // The sign is taken off for the digit check alone. Only one is removed, so "--5" still holds a
    // "-" and is refused, as is a sign by itself.
    std::string_view digits = value;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        digits.remove_prefix(1);
    }
    bool well_formed = !digits.empty();
    for (char c : digits) {
        well_formed = well_formed && is_digit(c);
    }
    std::int64_t number = 0;
    if (well_formed) {
        // A "+" is the only thing the conversion does not take itself.
        const std::string_view text = value[0] == '+' ? value.substr(1) : value;
        // "+7" is converted as "7" and "-5" as it stands. One past the largest 64-bit value,
        // 9223372036854775808, passes the digit check but sets `error` here, and so falls through
        // to the throw below.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size()) {
            return number;
        }
    }
    throw value_error(value, "an integer");
}

// Digits on at least one side of an optional point, then an optional exponent with digits.
bool is_decimal_notation(std::string_view text) {
    std::size_t pos = 0;
    // Returns how many digits follow `start`, not where they end; the caller moves `pos` on by
    // that count.
    auto digits_from = [&](std::size_t start) {
        std::size_t end = start;
        while (end < text.size() && is_digit(text[end])) {
            ++end;
        }
        return end - start;
    };
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
    std::size_t count = digits_from(pos);
    pos += count;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t fraction = digits_from(pos);
        pos += fraction;
        count += fraction;
    }
    // The count covers both sides of the point, so "1." and ".5" pass while "." and "-" do not.
    if (count == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        const std::size_t exponent = digits_from(pos);
        if (exponent == 0) {
            return false;
        }
        pos += exponent;
    }
    // Anything left over makes the text invalid: "1.2.3" stops at position 3 of 5.
    return pos == text.size();
}

// Spots the words that strtod would accept as non-finite values, with or without a sign and in any
// case, so that read_decimal can say "a finite number" where the notation check would just say "a
// number".
bool is_special_word(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        text.remove_prefix(1);
    }
    const std::string word = ascii_lower(text);
    return word == "inf" || word == "infinity" || word == "nan";
}

double read_decimal(std::string_view value) {
    if (is_special_word(value)) {
        throw value_error(value, "a finite number");
    }
    // Has to come before the conversion, which on its own would take leading blanks, hexadecimal
    // such as "0x10", or just the valid start of "5abc".
    if (!is_decimal_notation(value)) {
        throw value_error(value, "a number");
    }
    // The text holds only digits, signs, one point and an exponent letter, so the conversion reads
    // all of it; a value beyond the range of a double comes back infinite.
    const std::string text(value);
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    // "1e999" comes back infinite and is refused below.
    const double number = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(number)) {
        throw value_error(value, "a finite number");
    }
    return number;
}

}  // namespace

// An unknown key gives an empty result, not an error; read_processing_setting is the one that
// turns it into a message.
std::optional<ProcessingSettingKind> processing_setting_kind(std::string_view key) {
    for (const auto& [name, kind] : kSettings) {
        if (name == key) {
            return kind;
        }
    }
    return std::nullopt;
}

// The key is checked before the value, so an unknown key is reported even when the value is
// malformed too. The kind fixes the type of the result: "2" becomes an integer for `briefingHour`
// but a double for `communityResolution`.
ProcessingSettingValue read_processing_setting(std::string_view key, std::string_view value) {
    const auto kind = processing_setting_kind(key);
    if (!kind) {
        throw Error("'" + std::string(key) + "' is not a valid kdiredava processing setting");
    }
    switch (*kind) {
        case Kind::Boolean:
            return read_boolean(value);
        case Kind::Integer:
            return read_integer(value);
        case Kind::Decimal:
            // Decimal leaves the switch for the return after it, which gives the function a return
            // on every path.
            break;
    }
    return read_decimal(value);
}

}  // namespace tolv
