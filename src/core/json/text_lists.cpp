/*
 * Cuts local texts into lists. Two splitters carry most of the work: `for_each_comma_piece` feeds
 * the tag, label and option lists, and `collect_line_refs` feeds the line, heading and TOML table
 * readers, which then filter what it yields. Functions that return `std::string_view` point into
 * the caller's text, so that text must outlive the result; the others copy. No state is kept
 * between calls, and malformed pieces are skipped rather than reported.
 */
#include "core/json/text_lists.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Hands `visit` each trimmed piece that is not blank, in text order, so " a, ,b" gives "a" and
// then "b". The pieces are views into `text`.
template <class Visit>
void for_each_comma_piece(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(',', start);
        const auto piece =
            trim_white_space(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!piece.empty()) {
            visit(piece);
        }
        // The test comes after the visit, so the piece behind the last comma, or a text with no
        // comma at all, is still handed over.
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

}  // namespace

MarkdownHeadingLevel markdown_heading_level(std::string_view line) {
    const auto rest = trim_start_white_space(line);
    std::size_t hashes = 0;
    while (hashes < rest.size() && rest[hashes] == '#') {
        ++hashes;
    }
    // The size test comes before `rest[hashes]`, since a line of nothing but "#" has no character
    // there. "## a" gives true and 2, "####### a" gives false and 7, and "#a" gives false and 1.
    return MarkdownHeadingLevel{hashes >= 1 && hashes <= 6 && hashes < rest.size() && rest[hashes] == ' ', hashes};
}

std::vector<std::string_view> collect_line_refs(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // An empty text never enters the loop and has no lines, and a text ending in a line feed stops
    // here. Empty lines in between stay: "a\n\nb\n" gives "a", "" and "b".
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Only a carriage return that belongs to a line ending goes; one at the end of an
        // unfinished last line is kept as content.
        if (end != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> collect_lines(std::string_view text) {
    const auto refs = collect_line_refs(text);
    return std::vector<std::string>(refs.begin(), refs.end());
}

std::vector<std::string_view> take_lines(std::string_view text, std::size_t count) {
    auto lines = collect_line_refs(text);
    std::vector<std::string_view> last;
    // Walks from the end, so a `count` above the number of lines gives them all and 0 gives none.
    for (auto line = lines.rbegin(); line != lines.rend() && last.size() < count; ++line) {
        last.push_back(*line);
    }
    return last;
}

std::vector<std::string_view> reverse_list(std::span<const std::string_view> lines) {
    return std::vector<std::string_view>(lines.rbegin(), lines.rend());
}

std::vector<std::string> split_comma_list(std::string_view text) {
    std::vector<std::string> pieces;
    for_each_comma_piece(text, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

std::vector<std::string> tui_split_comma_list(std::string_view text) {
    return split_comma_list(text);
}

std::string join_with_blanks(std::span<const std::string> words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += words[i];
    }
    return text;
}

std::string replace_char(std::string_view text, char from, char to) {
    std::string out(text);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

std::vector<std::string> dedupe_trimmed_ids(const std::vector<std::string>& ids) {
    std::vector<std::string> cleaned;
    // `std::less<>` lets the set be searched with a view, so a repeated id is found without
    // building a string for it.
    std::set<std::string, std::less<>> seen;
    for (const auto& id : ids) {
        const std::string_view trimmed = trim_white_space(id);
        if (trimmed.empty() || seen.count(trimmed) != 0) {
            continue;
        }
        seen.emplace(trimmed);
        cleaned.emplace_back(trimmed);
    }
    return cleaned;
}

std::vector<std::string> collect_tags(std::span<const std::string> tags, const std::optional<std::string>& tags_csv) {
    constexpr std::size_t kMaxTags = 20;
    constexpr std::size_t kMaxTagChars = 80;
    // The repeat test compares whole trimmed pieces, so two long tags that share their first 80
    // characters both stay (as the same text).
    std::vector<std::string_view> seen;
    std::vector<std::string> result;
    // Both sources go through this one test, so the limit and the repeat check span them together.
    // The views in `seen` point into the arguments, which outlive the call. Once the list is full,
    // later pieces are passed over.
    const auto keep = [&](std::string_view piece) {
        if (result.size() < kMaxTags && std::find(seen.begin(), seen.end(), piece) == seen.end()) {
            seen.push_back(piece);
            result.emplace_back(first_chars(piece, kMaxTagChars));
        }
    };
    for (const auto& tag : tags) {
        for_each_comma_piece(tag, keep);
    }
    if (tags_csv) {
        for_each_comma_piece(*tags_csv, keep);
    }
    return result;
}

// The literal values are copied as views without trimming, so a literal "a,b" stays one label
// while the same text in `lists` gives two. Repeats are kept, and the arguments must outlive the
// result.
std::vector<std::string_view> collect_label_args(std::span<const std::string> literal,
                                                 std::span<const std::string> lists) {
    std::vector<std::string_view> labels(literal.begin(), literal.end());
    for (const auto& list : lists) {
        for_each_comma_piece(list, [&](std::string_view piece) { labels.push_back(piece); });
    }
    return labels;
}

std::vector<std::string> collect_mcp_server_section_names(std::string_view toml_text) {
    constexpr std::string_view kPrefix = "[mcp_servers.";
    std::vector<std::string> names;
    for (const auto line : collect_line_refs(toml_text)) {
        const auto trimmed = trim_white_space(line);
        // The size test rules out a bare prefix before the name is cut out. An array-of-tables
        // header starts with "[[" and so fails the prefix test.
        if (trimmed.size() <= kPrefix.size() || !trimmed.starts_with(kPrefix) || !trimmed.ends_with(']')) {
            continue;
        }
        // The extra 1 taken off is the closing bracket: "[mcp_servers.docs]" leaves "docs".
        auto name = trim_white_space(trimmed.substr(kPrefix.size(), trimmed.size() - kPrefix.size() - 1));
        while (name.starts_with('"')) {
            name.remove_prefix(1);
        }
        while (name.ends_with('"')) {
            name.remove_suffix(1);
        }
        // The dot test runs on the name after its outer quotes are gone, so "docs.env" is dropped
        // as a sub-table.
        if (!name.empty() && name.find('.') == std::string_view::npos) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::vector<std::string> collect_markdown_headings(std::string_view markdown) {
    std::vector<std::string> headings;
    for (const auto line : collect_line_refs(markdown)) {
        if (markdown_heading_level(line).is_heading) {
            headings.emplace_back(trim_white_space(line));
        }
    }
    return headings;
}

std::vector<std::uint64_t> parse_version_parts(std::string_view version) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = version.find('.', start);
        const auto part = version.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::uint64_t value = 0;
        std::size_t digits = 0;
        bool overflow = false;
        for (; digits < part.size() && part[digits] >= '0' && part[digits] <= '9'; ++digits) {
            const auto digit = static_cast<std::uint64_t>(part[digits] - '0');
            // Tests before multiplying whether `value * 10 + digit` still fits. With `value` at
            // 1844674407370955161, a 5 gives exactly the largest 64-bit number and passes, while a
            // 6 sets `overflow`. The loop then runs on with a wrapped value, which is harmless
            // because the flag keeps it out of the result.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                overflow = true;
            }
            value = value * 10 + digit;
        }
        // A skipped part leaves no placeholder, so later numbers move up: "1.x.3" gives 1 and 3.
        if (digits > 0 && !overflow) {
            parts.push_back(value);
        }
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace tolv
