// Plain YAML scalars as a SKILL.md front matter names a skill: the core schema's null, boolean and
// number forms written as one pattern, the reference the one-pass classification is compared with;
// and names far longer than a recursion a character could read.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace tolv::test {

// Only for short texts: the matcher recurses once a character, and a long number overflows the stack.
inline bool reference_plain_scalar_is_string(const std::string& value) {
    static const std::regex not_string(
        R"(|~|null|Null|NULL|true|True|TRUE|false|False|FALSE|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+|)"
        R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?|[-+]?\.(inf|Inf|INF)|\.nan|\.NaN|\.NAN)");
    return !std::regex_match(value, not_string);
}

// The longest name a front matter of "name: {name}\n" holds within its bound of 64 KiB.
inline constexpr std::size_t kLongestFrontMatterName = 64 * 1024 - 7;

struct LongScalarName {
    std::string label;
    std::string name;
    bool is_string;  // else a number
};

// From 30,000 digits on, a matcher that recursed once a character overflowed the stack.
inline std::vector<LongScalarName> long_scalar_names() {
    return {
        {"100,000 digits", std::string(100'000, '7'), false},
        {"\".\" and 60,000 digits", "." + std::string(60'000, '1'), false},
        {"\"+\" and 60,000 digits", "+" + std::string(60'000, '1'), false},
        {"\"1e\" and 60,000 digits", "1e" + std::string(60'000, '9'), false},
        {"60,000 digits, a point and 60,000 digits", std::string(60'000, '3') + "." + std::string(60'000, '4'), false},
        {"64 KiB of digits", std::string(64 * 1024, '5'), false},
        {"digits to the front matter's bound", std::string(kLongestFrontMatterName, '5'), false},
        {"0x and 60,000 hex digits", "0x" + std::string(60'000, 'f'), false},
        {"60,000 letters", std::string(60'000, 'a'), true},
        {"60,000 digits and a letter", std::string(60'000, '1') + "x", true},
        {"\"1e\", 60,000 digits and a point", "1e" + std::string(60'000, '9') + ".", true},
    };
}

}  // namespace tolv::test
