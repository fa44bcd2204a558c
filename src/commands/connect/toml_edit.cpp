#include <algorithm>

// The parser's own debug checks abort on some malformed documents (a "[" ending its line) that it
// reports as parse errors once they are off. The file is the user's: it must give the error, in
// every build.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

#include "commands/connect/registration.h"
#include "core/json/text_lists.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

bool is_key_line(std::string_view line, std::string_view key) {
    std::string_view rest = trim_start_white_space(line);
    if (!rest.starts_with(key)) {
        return false;
    }
    rest = trim_start_white_space(rest.substr(key.size()));
    return rest.starts_with('=');
}

bool starts_table(std::string_view line) {
    return trim_start_white_space(line).starts_with('[');
}

}  // namespace

TomlEdit ensure_toml_keys(std::string_view text, std::string_view header,
                          std::span<const std::pair<std::string_view, std::string_view>> pairs) {
    std::vector<std::string> lines = collect_lines(text);
    bool changed = false;
    for (const auto& pair : pairs) {
        const std::string_view key = pair.first;
        const std::string_view value = pair.second;
        const std::string setting = std::string(key) + " = " + std::string(value);
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return trim_white_space(line) == header; });
        if (at == lines.end()) {
            if (!lines.empty() && !is_blank(lines.back())) {
                lines.emplace_back();
            }
            lines.emplace_back(header);
            lines.push_back(setting);
            changed = true;
            continue;
        }
        const auto section_end = std::find_if(at + 1, lines.end(), [](const std::string& line) { return starts_table(line); });
        const auto found =
            std::find_if(at + 1, section_end, [&](const std::string& line) { return is_key_line(line, key); });
        if (found == section_end) {
            lines.insert(at + 1, setting);
            changed = true;
            continue;
        }
        const auto current = trim_white_space(std::string_view(*found).substr(found->find('=') + 1));
        if (current != value) {
            const std::string_view indent =
                std::string_view(*found).substr(0, found->size() - trim_start_white_space(*found).size());
            *found = std::string(indent) + setting;
            changed = true;
        }
    }
    if (!changed) {
        return TomlEdit{std::string(text), false};
    }
    std::string result;
    for (const auto& line : lines) {
        result += line;
        result += '\n';
    }
    return TomlEdit{std::move(result), true};
}

namespace {

// The parser's test for Unicode blanks has no answer for these letters and symbols: it reaches code
// it marks unreachable, which an optimised build may turn into anything. TOML takes neither outside
// strings and comments, and inside both any letter is alike, so one the test answers stands in.
bool trips_blank_test(char32_t code) {
    return (code >= 0xA1 && code <= 0x499) || (code >= 0x2C5E && code <= 0x3057 && code != 0x3000) ||
           (code >= 0xFB26 && code <= 0xFEFE);
}

std::string with_stand_ins(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (step.valid && trips_blank_test(step.code)) {
            append_utf8(out, U'\u4E00');
        } else {
            out.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
    return out;
}

// The parser builds a table for each part of a dotted key and walks them by recursion, a level a part:
// tens of thousands of parts overflow the stack. A key, a table header and an inline table are each
// written on one line, so a text whose lines hold at most this many dots nests no deeper than two such
// lines and the parser's own bound on nested values.
constexpr std::size_t kMaxDotsInALine = 1000;

bool nests_shallowly(std::string_view text) {
    std::size_t dots = 0;
    for (const char c : text) {
        if (c == '\n') {
            dots = 0;
        } else if (c == '.' && ++dots > kMaxDotsInALine) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_valid_toml(std::string_view text) {
    if (!nests_shallowly(text)) {
        return false;
    }
    try {
        (void)toml::parse(with_stand_ins(text));
        return true;
    } catch (const toml::parse_error&) {
        return false;
    }
}

}  // namespace tolv
