// Lists split out of local texts: option values, configuration files, Markdown, version texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

// The lines of a text as views into it: cut at every line feed, one carriage return before it removed;
// a final line feed does not start another (empty) line.
std::vector<std::string_view> collect_line_refs(std::string_view text);
// The same lines as texts of their own.
std::vector<std::string> collect_lines(std::string_view text);
// The last `count` lines (split as `collect_line_refs` does), the last line first.
std::vector<std::string_view> take_lines(std::string_view text, std::size_t count);
// The same views in the opposite order.
std::vector<std::string_view> reverse_list(std::span<const std::string_view> lines);

// Split at every ",", each piece trimmed (Unicode white space), blank pieces dropped.
std::vector<std::string> split_comma_list(std::string_view text);
// The same rule, for the terminal interface's settings view.
std::vector<std::string> tui_split_comma_list(std::string_view text);
// The words of a multi-word argument joined with one blank between them; a word's own blanks stay.
std::string join_with_blanks(std::span<const std::string> words);
// `text` with every `from` replaced by `to` (both ASCII).
std::string replace_char(std::string_view text, char from, char to);

// Ids from the command line (memories, threads, documents): trimmed (Unicode white space), blanks
// dropped, each kept once in the order of its first occurrence.
std::vector<std::string> dedupe_trimmed_ids(const std::vector<std::string>& ids);

// The tags of one command: every --tag value, then the --tags value, split at commas; each piece
// trimmed, blank and repeated pieces skipped, kept pieces cut to 80 characters, at most 20 in all.
std::vector<std::string> collect_tags(std::span<const std::string> tags, const std::optional<std::string>& tags_csv);

// The labels of a command: every literal value unchanged (commas kept, nothing dropped), then the
// pieces of every comma-list value, trimmed, blank pieces dropped. Views into the arguments.
std::vector<std::string_view> collect_label_args(std::span<const std::string> literal,
                                                 std::span<const std::string> lists);

// The names of the "[mcp_servers.NAME]" tables of a TOML file: NAME trimmed and stripped of
// surrounding double quotes; a name that is empty or holds a "." (a sub-table) is left out, and so
// are array-of-tables headers.
std::vector<std::string> collect_mcp_server_section_names(std::string_view toml_text);

// What the start of a Markdown line says: after its leading white space, the number of "#" there
// (counted also when the line is no heading), and whether they are 1 to 6 followed by a blank.
struct MarkdownHeadingLevel {
    bool is_heading = false;
    std::size_t level = 0;
};
MarkdownHeadingLevel markdown_heading_level(std::string_view line);

// The heading lines of a Markdown text (after leading white space, 1 to 6 "#" and a blank), trimmed.
std::vector<std::string> collect_markdown_headings(std::string_view markdown);

// The numbers of a version text ("1.2.3-beta" gives 1, 2, 3): the leading digits of each
// "."-separated part; parts without leading digits, or whose digits overflow, are skipped.
std::vector<std::uint64_t> parse_version_parts(std::string_view version);

}  // namespace tolv
