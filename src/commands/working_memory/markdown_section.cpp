// The section model of `working-memory patch`: a heading line, its body, and the text around them.
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/working_memory/working_memory.h"
#include "core/error.h"
#include "core/json/text_lists.h"
#include "core/output/json_output.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Each line with its own "\n" (a "\r" before it stays); no empty line after a final "\n".
std::vector<std::string_view> lines_with_breaks(std::string_view text) {
    std::vector<std::string_view> lines;
    // Each view points into `text`, so the lines are valid only as long as it is. "a\n\nb" gives
    // "a\n", "\n" and "b"; an empty text gives no lines.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// Removes only "\n", so "a\n\n" becomes "a", while "a\r\n\r\n" loses just its last "\n" and stops
// at the "\r".
std::string_view without_trailing_breaks(std::string_view text) {
    while (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string heading_not_found(std::string_view document, std::string_view heading) {
    Json headings = Json::array();
    for (auto& line : collect_markdown_headings(document)) {
        headings.push_back(std::move(line));
    }
    return "Heading not found: '" + std::string(heading) + "'. Available headings: " + headings.dump();
}

}  // namespace

std::string patch_markdown_section(std::string_view document, std::string_view heading,
                                   const std::optional<std::string>& replacement,
                                   const std::optional<std::string>& append) {
    const auto lines = lines_with_breaks(document);
    const std::string_view target = trim_white_space(heading);
    std::size_t target_level = 0;
    while (target_level < target.size() && target[target_level] == '#') {
        ++target_level;
    }
    // "## Notes" gives 2 and "Notes" gives 1; a longer run of "#" is held to 6, the deepest level
    // Markdown has.
    target_level = target_level == 0 ? 1 : std::min<std::size_t>(target_level, 6);

    std::size_t start = 0;
    while (start < lines.size() && trim_white_space(lines[start]).find(target) == std::string_view::npos) {
        ++start;
    }
    if (start == lines.size()) {
        throw Error(heading_not_found(document, heading));
    }
    // `end` stops at the first line the section does not own, or at lines.size(). For "## A" a
    // following "### B" stays in the body, while "## C" or "# D" ends it.
    std::size_t end = start + 1;
    while (end < lines.size()) {
        const MarkdownHeadingLevel level = markdown_heading_level(lines[end]);
        if (level.is_heading && level.level <= target_level) {
            break;
        }
        ++end;
    }
    std::string old_body;
    for (std::size_t i = start + 1; i < end; ++i) {
        old_body += lines[i];
    }

    std::string patched;
    for (std::size_t i = 0; i <= start; ++i) {
        patched += lines[i];
    }
    // A heading on the last line may lack its break; without this the new body would join the
    // heading.
    if (!patched.ends_with('\n')) {
        patched += '\n';
    }
    // Blank lines at the end of the old body go first, so the added text follows it directly:
    // "a\n\n" with " b " gives "a\nb\n".
    if (append) {
        patched += without_trailing_breaks(old_body);
        patched += '\n';
        patched += trim_white_space(*append);
        patched += '\n';
    } else {
        // The temporary that value_or returns lives until the += is done, so the view into it
        // holds that long.
        patched += without_trailing_breaks(replacement.value_or(""));
        patched += '\n';
    }
    for (std::size_t i = end; i < lines.size(); ++i) {
        patched += lines[i];
    }
    return patched;
}

}  // namespace tolv
