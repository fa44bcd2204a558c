/*
 * Keeps the numeric option defaults in one typed table and hands out their texts by slot.
 * default_text formats an entry on first request, under that slot's own once_flag, and returns a
 * reference to the stored string.
 */
#include "cli/grammar/defaults.h"

#include <array>
#include <charconv>
#include <mutex>
#include <variant>

namespace tolv::cli {
namespace {

using Typed = std::variant<long long, double>;

// Positional: entry n belongs to enumerator n of DefaultSlot, so ServePort, index 3, takes 14242.
// Insert in both places at once; a missing trailing entry would silently become integer 0.
constexpr std::array<Typed, static_cast<std::size_t>(DefaultSlot::Count)> typed_defaults{
    5LL,   20LL,  50LL,  14242LL, 0LL,   0LL,   0LL,   0LL,   1LL,   4LL,   5LL,   5LL,   5LL,
    7LL,   10LL,  10LL,  10LL,    10LL,  10LL,  20LL,  20LL,  20LL,  20LL,  20LL,  20LL,  20LL,
    20LL,  20LL,  24LL,  30LL,    50LL,  50LL,  50LL,  50LL,  100LL, 100LL, 200LL, 250LL, 500LL,
    8000LL, 8192LL, 128LL, 128LL, 50LL,  0.5,   0.78,  1.0,   1.0,   1.0,   120.0, 300.0,
};

struct Slot {
    std::once_flag once;
    std::string text;
};

// Returned by reference because a once_flag can be neither copied nor moved.
std::array<Slot, static_cast<std::size_t>(DefaultSlot::Count)>& slots() {
    static std::array<Slot, static_cast<std::size_t>(DefaultSlot::Count)> all;
    return all;
}

}  // namespace

std::string format_default_integer(long long value) { return std::to_string(value); }

std::string format_default_decimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating null, so result.ptr marks the end.
    return std::string(buffer, result.ptr);
}

const std::string& default_text(DefaultSlot slot) {
    auto& entry = slots()[static_cast<std::size_t>(slot)];
    std::call_once(entry.once, [&] {
        const Typed& typed = typed_defaults[static_cast<std::size_t>(slot)];
        if (const auto* integer = std::get_if<long long>(&typed)) {
            entry.text = format_default_integer(*integer);
        } else {
            entry.text = format_default_decimal(std::get<double>(typed));
        }
    });
    return entry.text;
}

}  // namespace tolv::cli
