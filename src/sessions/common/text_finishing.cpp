#include "sessions/common/text_finishing.h"

#include <algorithm>

#include <utf8proc.h>

#include "core/output/unicode_text.h"
#include "core/space/space_names.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kScaffoldPrefixes[] = {
    "system:",
    "developer:",
    "you are ",
    "act as ",
    "# ",
    "## ",
    "### ",
    "instructions:",
    "rules:",
    "constraints:",
    "codebase and user instructions",
    "<user_query>",
    "<environment_context>",
    "<permissions instructions>",
    "<apps_instructions>",
    "<skills_instructions>",
    "<plugins_instructions>",
    "<system_instruction>",
    "<system>",
    "<system-prompt>",
    "<instructions>",
    "<context>",
};

constexpr std::size_t kMaxPromptChars = 500;
constexpr std::size_t kSyncTextChars = 10000;
constexpr std::string_view kTruncatedMark = "\n\n[truncated by tolv t sync --truncate]";

constexpr std::size_t longest_scaffold_prefix() {
    std::size_t longest = 0;
    for (const std::string_view prefix : kScaffoldPrefixes) {
        longest = std::max(longest, prefix.size());
    }
    return longest;
}

// The start of a text that decides whether it begins with a scaffold prefix once lower-cased: a
// prompt may be a whole pasted document, and lower-casing all of it only to compare its first words
// cost more than the rest of its import. Each character (an undecodable byte counts as one) lowers to
// at least one byte, so the first characters, as many as the longest prefix has bytes, hold every
// byte a prefix is compared with; the only lowering that looks at the characters after it (a final
// sigma) gives a non-ASCII letter either way, which no prefix holds.
std::string_view scaffold_prefix_room(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t pos = 0;
    for (std::size_t chars = 0; chars < longest_scaffold_prefix() && pos < text.size(); ++chars) {
        utf8proc_int32_t code_point = 0;
        const auto length =
            utf8proc_iterate(bytes + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &code_point);
        pos += length > 0 ? static_cast<std::size_t>(length) : 1;
    }
    return text.substr(0, pos);
}

bool is_slug_char(char32_t code) {
    return (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') || code == '-' || code == '.' ||
           code == '_';
}

}  // namespace

bool is_scaffold_text(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) {
        return true;
    }
    const std::string lower = unicode_to_lower(scaffold_prefix_room(trimmed));
    for (const std::string_view prefix : kScaffoldPrefixes) {
        if (lower.starts_with(prefix)) {
            return true;
        }
    }
    // Counted no further than the bound: whether anything lies past it is all that is asked.
    return first_chars(trimmed, kMaxPromptChars).size() < trimmed.size();
}

std::string truncate_title(std::string_view text, std::size_t limit) {
    const std::string_view head = first_chars(text, limit);
    std::string prefix(head);
    for (char& c : prefix) {
        if (c == '\n') {
            c = ' ';
        }
    }
    std::string title(trim_white_space(prefix));
    // More than `limit` characters exactly when the first `limit` of them do not reach the end.
    if (head.size() < text.size()) {
        title += "...";
    }
    return title;
}

std::string truncate_for_sync(std::string_view text, bool truncate) {
    if (!truncate) {
        return std::string(text);
    }
    const std::string_view head = first_chars(text, kSyncTextChars);
    if (head.size() == text.size()) {
        return std::string(text);
    }
    std::string cut(head);
    cut += kTruncatedMark;
    return cut;
}

void truncate_for_sync_in_place(std::string& text, bool truncate) {
    if (!truncate) {
        return;
    }
    const std::size_t kept = first_chars(text, kSyncTextChars).size();
    if (kept == text.size()) {
        return;
    }
    text.resize(kept);
    text += kTruncatedMark;
    text.shrink_to_fit();
}

void trim_in_place(std::string& text) {
    const std::string_view trimmed = trim_white_space(text);
    const auto start = static_cast<std::size_t>(trimmed.data() - text.data());
    text.erase(start + trimmed.size());
    text.erase(0, start);
}

std::string slugify(std::string_view text) {
    const std::string lower = unicode_to_lower(text);
    std::string slug;
    slug.reserve(lower.size());
    bool in_run = false;
    for (std::size_t pos = 0; pos < lower.size();) {
        const Utf8Step step = decode_utf8_at(lower, pos);
        pos += step.length;
        if (step.valid && is_slug_char(step.code)) {
            slug.push_back(static_cast<char>(step.code));
            in_run = false;
        } else if (!in_run) {
            slug.push_back('-');
            in_run = true;
        }
    }
    return slug;
}

}  // namespace tolv::sessions
