/*
 * Parses the START:END text into the full list of indices it covers. parse_source_range splits the
 * text, read_bound reads each side and read_i64 does the strict number check. The checks run from
 * the form of the text to the sign, the order and the size, and the list is built only after all
 * have passed.
 */
#include "commands/memories/source_range.h"

#include <charconv>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/json/list_helpers.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// An optional "+" or "-" and one or more ASCII digits, nothing else; none when out of range.
std::optional<std::int64_t> read_i64(std::string_view text) {
    // Holds the text without its sign, for the check only. "+-5" fails because just one sign is
    // taken off.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // from_chars takes a leading "-" but not a "+".
    const std::string_view number = text.front() == '-' ? text : digits;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Catches a value too large for 64 bits, such as 9223372036854775808, which passes the digit
    // check above.
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::int64_t read_bound(std::string_view text, std::string_view name) {
    if (auto value = read_i64(trim_white_space(text))) {
        return *value;
    }
    // Quotes the side as it was typed, before trimming.
    throw Error("--source-range " + std::string(name) + " must be an integer (got '" + std::string(text) + "')");
}

}  // namespace

std::vector<std::int64_t> parse_source_range(std::string_view text) {
    // Only the first colon splits: "1:2:3" leaves "2:3" as END, which is then refused as no
    // integer.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        throw Error("--source-range must be START:END (e.g. 12:18)");
    }
    const std::int64_t start = read_bound(text.substr(0, colon), "START");
    const std::int64_t end = read_bound(text.substr(colon + 1), "END");
    if (start < 0 || end < 0) {
        throw Error("--source-range indices must be non-negative");
    }
    if (end < start) {
        throw Error("--source-range END (" + std::to_string(end) + ") must be >= START (" + std::to_string(start) +
                    ")");
    }
    // Both are non-negative, so the difference cannot overflow.
    if (end - start >= kMaxSourceRangeMessages) {
        // The count is the difference plus one: 0:9999 has 10000 indices and passes, 0:10000 has
        // 10001 and ends here.
        throw Error("--source-range spans more than " + std::to_string(kMaxSourceRangeMessages) +
                    " messages; narrow it");
    }
    return inclusive_range_to_vec(start, end);
}

}  // namespace tolv
