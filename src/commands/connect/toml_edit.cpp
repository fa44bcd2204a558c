#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The parser's own debug checks abort on some malformed documents (a "[" ending its line) that it
// reports as parse errors once they are off. The file is the user's: it must give the error, in
// every build.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

#include "commands/connect/registration.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

constexpr std::size_t kNowhere = std::string_view::npos;

// Past the string that opens at `pos` (a quote). A string of three quotes may run over lines where
// `multiline` (in a value); one that never ends gives kNowhere. A string of one ends at its line's
// end, which it leaves to the caller.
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
        return kNowhere;
    }
    for (++pos; pos < text.size() && text[pos] != quote && text[pos] != '\n';) {
        pos += basic && text[pos] == '\\' && pos + 1 < text.size() && text[pos + 1] != '\n' ? 2 : 1;
    }
    return pos < text.size() && text[pos] == quote ? pos + 1 : pos;
}

// The line feed that ends the line `pos` is on, or the text's end.
std::size_t line_end(std::string_view text, std::size_t pos) {
    return std::min(text.find('\n', pos), text.size());
}

std::size_t past_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    return pos;
}

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The escape of a basic string at `pos` (past its backslash) added to `out`; past it, or kNowhere for
// one TOML does not know.
std::size_t read_escape(std::string_view text, std::size_t pos, std::string& out) {
    if (pos >= text.size()) {
        return kNowhere;
    }
    static constexpr std::string_view kLetters = "btnfr\"\\";
    static constexpr std::string_view kMeanings = "\b\t\n\f\r\"\\";
    const char letter = text[pos];
    if (const auto at = kLetters.find(letter); at != std::string_view::npos) {
        out += kMeanings[at];
        return pos + 1;
    }
    const std::size_t digits = letter == 'u' ? 4 : letter == 'U' ? 8 : 0;
    if (digits == 0 || text.size() - pos - 1 < digits) {
        return kNowhere;
    }
    std::uint32_t code = 0;
    const char* const first = text.data() + pos + 1;
    const auto [past, error] = std::from_chars(first, first + digits, code, 16);
    if (error != std::errc() || past != first + digits || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return kNowhere;
    }
    append_utf8(out, static_cast<char32_t>(code));
    return pos + 1 + digits;
}

// The quoted part of a key at `pos` as TOML reads it into `part`; past it, or kNowhere when it does
// not end on its line.
std::size_t read_quoted_part(std::string_view text, std::size_t pos, std::string& part) {
    const char quote = text[pos];
    part.clear();
    for (++pos; pos < text.size() && text[pos] != '\n';) {
        const char c = text[pos];
        if (c == quote) {
            return pos + 1;
        }
        if (c == '\\' && quote == '"') {
            pos = read_escape(text, pos + 1, part);
            if (pos == kNowhere) {
                return kNowhere;
            }
            continue;
        }
        part += c;
        ++pos;
    }
    return kNowhere;
}

// The dotted key at `pos` (blanks around its dots) as its parts; past it and the blanks after it, or
// kNowhere when a part is missing or does not end on its line.
std::size_t read_key(std::string_view text, std::size_t pos, std::vector<std::string>& parts) {
    parts.clear();
    while (true) {
        pos = past_blanks(text, pos);
        std::string part;
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            pos = read_quoted_part(text, pos, part);
            if (pos == kNowhere) {
                return kNowhere;
            }
        } else {
            const std::size_t start = pos;
            while (pos < text.size() && is_bare_key_char(text[pos])) {
                ++pos;
            }
            if (pos == start) {
                return kNowhere;
            }
            part.assign(text.substr(start, pos - start));
        }
        parts.push_back(std::move(part));
        pos = past_blanks(text, pos);
        if (pos >= text.size() || text[pos] != '.') {
            return pos;
        }
        ++pos;
    }
}

// One statement of a TOML text as a parser finds it: a table header, or a key and its value (which
// may run over lines), or a line it cannot read as either. Strings and comments hold none.
struct TomlStatement {
    enum class Kind : std::uint8_t { Table, ArrayOfTables, BadHeader, KeyValue, BadLine };
    Kind kind = Kind::BadLine;
    std::span<const std::string> table;  // a header's path; the table a key and value lie in
    std::span<const std::string> key;    // the parts of a key
    std::size_t line_start = 0;
    std::size_t key_start = 0;  // past the blanks that indent it
    std::size_t value_start = 0;
    std::size_t value_end = 0;  // before the blanks and comment that may follow the value
    std::size_t end = 0;        // the line feed of its last line, or the text's end
    std::size_t line = 0;       // of its start, counted from 1

    bool ends_section() const { return kind == Kind::Table || kind == Kind::ArrayOfTables || kind == Kind::BadHeader; }
};

// What a text leaves open at its end: a multi-line string, an array or an inline table that never
// closes, and the line it opens on; none when `what` is empty.
struct TomlOpenEnd {
    std::string_view what;
    std::size_t line = 0;
};

// Hands the statements of `text` to `visit` in order until it returns false, and says what the text
// leaves open at its end. The strings that hold a line feed are added to `strings_over_lines` (their
// starts and ends) where it is given. A loop over the text whatever it holds; a value's nested arrays
// and tables are counted, never followed.
template <class Visit>
TomlOpenEnd scan_toml(std::string_view text, Visit&& visit,
                      std::vector<std::pair<std::size_t, std::size_t>>* strings_over_lines = nullptr) {
    std::vector<std::string> table;
    std::vector<std::string> key;
    bool table_known = true;  // a header that could not be read leaves the keys below it unplaced
    std::size_t line = 1;
    std::size_t counted = 0;
    const auto line_of = [&](std::size_t pos) {
        line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                    text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        counted = pos;
        return line;
    };
    const auto past_value_string = [&](std::size_t pos) {
        const std::size_t end = past_string(text, pos, true);
        if (strings_over_lines && end != kNowhere && text.substr(pos, end - pos).find('\n') != std::string_view::npos) {
            strings_over_lines->emplace_back(pos, end);
        }
        return end;
    };
    const auto past_brackets = [&](std::size_t pos) {
        std::size_t depth = 0;
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == '"' || c == '\'') {
                pos = past_value_string(pos);
                if (pos == kNowhere) {
                    return kNowhere;
                }
                continue;
            }
            if (c == '#') {
                pos = line_end(text, pos);
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                return pos + 1;
            }
            ++pos;
        }
        return kNowhere;
    };
    // A byte-order mark may open the text.
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        const std::size_t line_start = pos;
        std::size_t at = pos;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) {
            ++at;
        }
        if (at >= text.size()) {
            break;
        }
        if (text[at] == '\n') {
            pos = at + 1;
            continue;
        }
        if (text[at] == '#') {
            pos = line_end(text, at);
            continue;
        }
        TomlStatement statement;
        statement.line_start = line_start;
        statement.key_start = at;
        statement.line = line_of(at);
        if (text[at] == '[') {
            const bool array = text.substr(at, 2) == "[[";
            const std::string_view close = array ? "]]" : "]";
            std::size_t after = read_key(text, at + close.size(), key);
            if (after != kNowhere && text.substr(after, close.size()) == close) {
                table.swap(key);
                table_known = true;
                statement.kind = array ? TomlStatement::Kind::ArrayOfTables : TomlStatement::Kind::Table;
                statement.table = table;
                after += close.size();
            } else {
                table.clear();
                table_known = false;
                statement.kind = TomlStatement::Kind::BadHeader;
                after = at;
            }
            statement.end = line_end(text, after);
        } else {
            const std::size_t after = read_key(text, at, key);
            if (after == kNowhere || after >= text.size() || text[after] != '=') {
                statement.end = line_end(text, at);
            } else {
                statement.kind = table_known ? TomlStatement::Kind::KeyValue : TomlStatement::Kind::BadLine;
                statement.table = table;
                statement.key = key;
                const std::size_t value = past_blanks(text, after + 1);
                statement.value_start = value;
                const char first = value < text.size() ? text[value] : '\n';
                if (first == '"' || first == '\'') {
                    statement.value_end = past_value_string(value);
                    if (statement.value_end == kNowhere) {
                        return {"multi-line string", statement.line};
                    }
                } else if (first == '[' || first == '{') {
                    statement.value_end = past_brackets(value);
                    if (statement.value_end == kNowhere) {
                        return {first == '[' ? "array" : "inline table", statement.line};
                    }
                } else {
                    std::size_t end = std::min(text.find_first_of("#\n", value), text.size());
                    while (end > value && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
                        --end;
                    }
                    statement.value_end = end;
                }
                statement.end = line_end(text, statement.value_end);
            }
        }
        if (!visit(statement)) {
            return {};
        }
        pos = statement.end;
    }
    return {};
}

// The path of a table header such as "[features]".
std::vector<std::string> header_path(std::string_view header) {
    std::vector<std::string> path;
    scan_toml(header, [&](const TomlStatement& statement) {
        path.assign(statement.table.begin(), statement.table.end());
        return false;
    });
    return path;
}

bool starts_with(std::span<const std::string> path, std::span<const std::string> prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// A key or table path as TOML writes it: each part bare where it can be, else quoted.
std::string key_text(std::span<const std::string> path) {
    std::string text;
    for (const auto& part : path) {
        if (!text.empty()) {
            text += '.';
        }
        if (!part.empty() && std::all_of(part.begin(), part.end(), is_bare_key_char)) {
            text += part;
            continue;
        }
        text += '"';
        for (const char c : part) {
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
    }
    return text;
}

// A table the edit sets keys in, read from its header.
struct TomlTarget {
    std::vector<std::string> path;
    const TomlTable* table = nullptr;

    bool names_key(std::string_view part) const {
        return std::any_of(table->pairs.begin(), table->pairs.end(), [&](const auto& pair) { return pair.first == part; });
    }
    // The path of the key `part` of the table.
    std::vector<std::string> key_path(const std::string& part) const {
        std::vector<std::string> key = path;
        key.push_back(part);
        return key;
    }
};

// What in `statement` defines the target's table or one of its keys in a form that a header of the
// table and plain keys under it would collide with; empty when nothing does.
std::string obstacle(std::string_view text, const TomlStatement& statement, const TomlTarget& target) {
    const std::span<const std::string> path = target.path;
    const auto on_line = [&](std::string_view what, std::span<const std::string> subject, std::string_view how) {
        return "line " + std::to_string(statement.line) + " " + std::string(what) + " " + key_text(subject) +
               std::string(how);
    };
    const auto names_a_key_below = [&](std::span<const std::string> full) {
        return full.size() > path.size() && starts_with(full, path) && target.names_key(full[path.size()]);
    };
    switch (statement.kind) {
        case TomlStatement::Kind::Table:
            if (names_a_key_below(statement.table)) {
                return on_line("makes", statement.table.first(path.size() + 1), " a table");
            }
            return {};
        case TomlStatement::Kind::ArrayOfTables:
            if (starts_with(path, statement.table)) {
                return on_line("makes", statement.table, " an array of tables");
            }
            if (names_a_key_below(statement.table)) {
                return on_line("makes", statement.table.first(path.size() + 1), " an array of tables");
            }
            return {};
        case TomlStatement::Kind::KeyValue:
            break;
        case TomlStatement::Kind::BadHeader:
        case TomlStatement::Kind::BadLine:
            return {};
    }
    // The key's whole path is the table's followed by the key's parts.
    const std::span<const std::string> table = statement.table;
    const std::span<const std::string> key = statement.key;
    const std::size_t length = table.size() + key.size();
    const std::size_t shared = std::min(length, path.size());
    const bool on_path = starts_with(path, table.first(std::min(table.size(), shared))) &&
                         (shared <= table.size() || starts_with(path.subspan(table.size()), key.first(shared - table.size())));
    if (!on_path) {
        return {};
    }
    if (length <= path.size()) {
        const bool inline_table = text.substr(statement.value_start, 1) == "{";
        return on_line("sets", path.first(length), inline_table ? " as an inline table" : " to a value, not a table");
    }
    if (table.size() < path.size()) {
        return on_line("sets", path, " through a dotted key");
    }
    if (table.size() == path.size() && key.size() > 1 && target.names_key(key[0])) {
        return on_line("sets", target.key_path(key[0]), " through a dotted key");
    }
    return {};
}

// The text with the carriage return that ends a line outside strings dropped and a line feed after
// its last line: the form an edited text is written in. A string keeps its bytes.
std::string with_line_feeds(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> strings;
    scan_toml(text, [](const TomlStatement&) { return true; }, &strings);
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t next = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t feed = text.find('\n', pos);
        if (feed == kNowhere) {
            out.append(text.substr(pos));
            out += '\n';
            break;
        }
        while (next < strings.size() && strings[next].second <= feed) {
            ++next;
        }
        const bool in_string = next < strings.size() && strings[next].first < feed;
        const std::size_t cut = !in_string && feed > pos && text[feed - 1] == '\r' ? feed - 1 : feed;
        out.append(text.substr(pos, cut - pos));
        out += '\n';
        pos = feed + 1;
    }
    return out;
}

// Sets `key` to `value` in the target's table of `text` (a text with_line_feeds gave): a differing
// value is replaced with its line's indentation and comment kept, a missing key goes right below the
// header, a missing table is appended. Whether the text changed.
bool ensure_key(std::string& text, const TomlTarget& target, std::string_view key, std::string_view value) {
    std::optional<std::size_t> header_end;
    std::optional<TomlStatement> found;
    scan_toml(text, [&](const TomlStatement& statement) {
        if (!header_end) {
            if (statement.kind == TomlStatement::Kind::Table && std::ranges::equal(statement.table, target.path)) {
                header_end = statement.end;
            }
            return true;
        }
        if (statement.ends_section()) {
            return false;
        }
        if (statement.kind == TomlStatement::Kind::KeyValue && statement.key.size() == 1 && statement.key[0] == key) {
            found = statement;
            return false;
        }
        return true;
    });
    const std::string setting = std::string(key) + " = " + std::string(value);
    if (!header_end) {
        const std::string_view body = std::string_view(text).substr(0, text.empty() ? 0 : text.size() - 1);
        if (!text.empty() && !is_blank(body.substr(body.rfind('\n') + 1))) {
            text += '\n';
        }
        text += target.table->header;
        text += '\n';
        text += setting;
        text += '\n';
        return true;
    }
    if (!found) {
        text.insert(*header_end + 1, setting + '\n');
        return true;
    }
    const std::string_view view = text;
    if (view.substr(found->value_start, found->value_end - found->value_start) == value) {
        return false;
    }
    std::string line(view.substr(found->line_start, found->key_start - found->line_start));
    line += setting;
    // A comment after the value stays; anything else there is no TOML and goes with the value.
    const std::string_view rest = view.substr(found->value_end, found->end - found->value_end);
    if (const auto first = rest.find_first_not_of(" \t\r"); first != kNowhere && rest[first] == '#') {
        line += rest;
    }
    text.replace(found->line_start, found->end - found->line_start, line);
    return true;
}

}  // namespace

TomlEdit ensure_toml_tables(std::string_view text, std::span<const TomlTable> tables) {
    std::vector<TomlTarget> targets;
    for (const auto& table : tables) {
        targets.push_back(TomlTarget{header_path(table.header), &table});
    }
    std::string edited = with_line_feeds(text);
    bool changed = false;
    for (const auto& target : targets) {
        for (const auto& [key, value] : target.table->pairs) {
            changed = ensure_key(edited, target, key, value) || changed;
        }
    }
    if (!changed) {
        return TomlEdit{std::string(text), false, {}};
    }
    std::string refusal;
    const TomlOpenEnd open = scan_toml(text, [&](const TomlStatement& statement) {
        for (const auto& target : targets) {
            refusal = obstacle(text, statement, target);
            if (!refusal.empty()) {
                return false;
            }
        }
        return true;
    });
    if (refusal.empty() && !open.what.empty()) {
        refusal = "the " + std::string(open.what) + " that opens on line " + std::to_string(open.line) + " does not end";
    }
    if (!refusal.empty()) {
        return TomlEdit{std::string(text), false, std::move(refusal)};
    }
    return TomlEdit{std::move(edited), true, {}};
}

TomlEdit ensure_toml_keys(std::string_view text, std::string_view header,
                          std::span<const std::pair<std::string_view, std::string_view>> pairs) {
    const TomlTable table{header, pairs};
    return ensure_toml_tables(text, std::span(&table, 1));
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
            pos = std::min(past_string(text, pos, mode == Mode::Value), text.size());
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

// The document `text` holds, or none when it is no TOML or nests too deep to be read.
std::optional<toml::table> parsed(std::string_view text) {
    if (!nests_shallowly(text)) {
        return std::nullopt;
    }
    try {
        return toml::parse(with_stand_ins(text));
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

}  // namespace

bool is_valid_toml(std::string_view text) {
    return parsed(text).has_value();
}

bool toml_sets_tables(std::string_view text, std::span<const TomlTable> tables) {
    const auto root = parsed(text);
    if (!root) {
        return false;
    }
    for (const auto& table : tables) {
        const toml::table* at = &*root;
        for (const auto& part : header_path(table.header)) {
            at = at->get_as<toml::table>(part);
            if (at == nullptr) {
                return false;
            }
        }
        for (const auto& [key, value] : table.pairs) {
            const toml::table wanted = toml::parse("value = " + std::string(value));
            if ((*at)[key] != wanted["value"]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace tolv
