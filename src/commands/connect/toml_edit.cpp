#include <algorithm>
#include <cstdint>
#include <vector>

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

// The parser makes a table of each part of a dotted key or header and walks the tables it made by
// recursion, a level a table: tens of thousands of parts, or tables nested as deep by dotted keys of
// inline tables in arrays over many lines, overflow the stack. So a key or header of more than this
// many dots, or values nested deeper than two such keys and the parser's own bound on nested values,
// are not handed to it. Only the dots of keys and headers make tables: those of strings, comments
// and numbers are not counted.
constexpr std::size_t kMaxDotsInAKey = 1000;
constexpr std::size_t kParserNestedValues = 256;
constexpr std::size_t kMaxNesting = 2 * (kMaxDotsInAKey + 1) + kParserNestedValues;

// Past the string that opens at `pos` (a quote). A string of three quotes may run over lines where
// `multiline` (in a value); a string of one ends at its line's end, which it leaves to the caller.
std::size_t past_string(std::string_view text, std::size_t pos, bool multiline) {
    const char quote = text[pos];
    const bool basic = quote == '"';
    const std::string_view three = basic ? std::string_view("\"\"\"") : std::string_view("'''");
    if (multiline && text.substr(pos, 3) == three) {
        for (pos += 3; pos < text.size();) {
            if (text.substr(pos, 3) == three) {
                pos += 3;
                // A quote or two may end the text just before the closing three.
                for (int extra = 0; extra < 2 && pos < text.size() && text[pos] == quote; ++extra) {
                    ++pos;
                }
                return pos;
            }
            pos += basic && text[pos] == '\\' ? 2 : 1;
        }
        return text.size();
    }
    for (++pos; pos < text.size() && text[pos] != quote && text[pos] != '\n';) {
        pos += basic && text[pos] == '\\' && pos + 1 < text.size() && text[pos + 1] != '\n' ? 2 : 1;
    }
    return pos < text.size() && text[pos] == quote ? pos + 1 : pos;
}

// Reads the text as far as the tables its keys make: keys and headers of a line, keys of inline
// tables, and how deep values nest (an array a level, a table of a key its parts). In a loop, with a
// stack no deeper than the bound, whatever the text.
bool nests_shallowly(std::string_view text) {
    enum class Mode : std::uint8_t { LineStart, Header, Key, Value, Rest };
    struct Open {
        bool is_table = false;
        std::size_t depth = 0;
    };
    std::vector<Open> open;    // the arrays and inline tables a value is inside
    Mode mode = Mode::LineStart;
    std::size_t table = 0;     // how deep the table the last header named lies
    std::size_t header_extra = 0;  // an array of tables is one level more
    std::size_t dots = 0;      // of the key or header being read
    std::size_t depth = 0;     // of the value being read
    const auto start_key = [&] {
        mode = Mode::Key;
        dots = 0;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (c == '"' || c == '\'') {
            if (mode == Mode::LineStart) {
                start_key();
            }
            pos = past_string(text, pos, mode == Mode::Value);
            continue;
        }
        if (c == '#') {
            pos = std::min(text.find('\n', pos), text.size());
            continue;
        }
        switch (mode) {
            case Mode::LineStart:
                if (c == '[') {
                    mode = Mode::Header;
                    dots = 0;
                    header_extra = text.substr(pos + 1, 1) == "[" ? 1 : 0;
                    pos += 1 + header_extra;
                    continue;
                }
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    start_key();
                    continue;
                }
                break;
            case Mode::Header:
                if (c == '.' && ++dots > kMaxDotsInAKey) {
                    return false;
                }
                if (c == ']') {
                    table = dots + 1 + header_extra;
                    mode = Mode::Rest;
                } else if (c == '\n') {
                    mode = Mode::LineStart;
                }
                break;
            case Mode::Rest:
                if (c == '\n') {
                    mode = Mode::LineStart;
                }
                break;
            case Mode::Key:
                if (c == '.' && ++dots > kMaxDotsInAKey) {
                    return false;
                }
                if (c == '=') {
                    depth = (open.empty() ? table : open.back().depth) + dots + 1;
                    if (depth > kMaxNesting) {
                        return false;
                    }
                    mode = Mode::Value;
                } else if (c == '}' && !open.empty() && open.back().is_table) {
                    open.pop_back();
                    mode = Mode::Value;
                } else if (c == '\n' && open.empty()) {
                    mode = Mode::LineStart;
                }
                break;
            case Mode::Value:
                if (c == '[' || c == '{') {
                    open.push_back(Open{c == '{', depth});
                    if (c == '{') {
                        start_key();
                    } else if (++depth > kMaxNesting) {
                        return false;
                    }
                } else if ((c == ']' || c == '}') && !open.empty() && open.back().is_table == (c == '}')) {
                    open.pop_back();
                } else if (c == ',' && !open.empty()) {
                    if (open.back().is_table) {
                        start_key();
                    } else {
                        depth = open.back().depth + 1;
                    }
                } else if (c == '\n' && open.empty()) {
                    mode = Mode::LineStart;
                }
                break;
        }
        ++pos;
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
