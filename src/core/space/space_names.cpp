/*
 * Turns Space names typed by people into a tidy selector form, a comparison key and a quoted form
 * for messages. Both name forms begin by splitting at white space and joining with single blanks;
 * the key is then lower-cased, while the selector form refuses a blank result. Lower-casing
 * decodes the whole text into code points before writing, because a capital sigma depends on its
 * neighbours, whereas quoting works in a single forward pass.
 */
#include "core/space/space_names.h"

#include <utf8proc.h>

#include <vector>

#include "core/output/unicode_text.h"
#include "core/error.h"

namespace tolv {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;

std::string join_pieces(std::string_view text) {
    std::string joined;
    for (std::string_view piece : split_white_space(text)) {
        // A blank is added only once something has been written, which keeps the ends bare: "
        // Team   Notes " gives "Team Notes".
        if (!joined.empty()) {
            joined.push_back(' ');
        }
        joined.append(piece);
    }
    return joined;
}

void append_utf8(std::string& out, utf8proc_int32_t code_point) {
    utf8proc_uint8_t buffer[4];
    const auto length = utf8proc_encode_char(code_point, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Case_Ignorable: marks, format characters, modifier letters and symbols, and the apostrophes and
// middle dots that may sit inside a word.
bool is_case_ignorable(utf8proc_int32_t c) {
    // These are punctuation by general category, so the category switch below would not report
    // them; without this list an apostrophe would end the search for a cased neighbour.
    switch (c) {
        case 0x0027:
        case 0x002E:
        case 0x003A:
        case 0x00B7:
        case 0x0387:
        case 0x055F:
        case 0x05F4:
        case 0x2018:
        case 0x2019:
        case 0x2024:
        case 0x2027:
        case 0xFE13:
        case 0xFE52:
        case 0xFE55:
        case 0xFF07:
        case 0xFF0E:
        case 0xFF1A:
            return true;
        default:
            break;
    }
    switch (utf8proc_category(c)) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_SK:
            return true;
        default:
            return false;
    }
}

// Cased: letters that have case, and the few other characters that change under case mapping.
bool is_cased(utf8proc_int32_t c) {
    switch (utf8proc_category(c)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
            return true;
        default:
            // Catches characters outside the letter categories that still have a case partner,
            // such as the circled letters Ⓐ and ⓐ.
            return utf8proc_tolower(c) != c || utf8proc_toupper(c) != c;
    }
}

// Whether, skipping case-ignorable characters from `start` in direction `step`, the first other
// character is cased.
bool cased_after_ignorables(const std::vector<utf8proc_int32_t>& code_points, std::ptrdiff_t start,
                            std::ptrdiff_t step) {
    // Testing both bounds lets a caller pass -1 or the size as `start`, as happens when the sigma
    // is the first or last character; the loop then does not run and the answer is false.
    for (std::ptrdiff_t i = start; i >= 0 && i < static_cast<std::ptrdiff_t>(code_points.size()); i += step) {
        if (!is_case_ignorable(code_points[static_cast<std::size_t>(i)])) {
            return is_cased(code_points[static_cast<std::size_t>(i)]);
        }
    }
    return false;
}

}  // namespace

std::string normalize_space_selector(std::string_view text, std::string_view name_option,
                                     std::string_view id_option) {
    std::string joined = join_pieces(text);
    if (joined.empty()) {
        throw Error(std::string(name_option) + " requires a nonblank name or alias; use " + std::string(id_option) +
                    " '' for the exact empty Space ID");
    }
    return joined;
}

std::string space_lookup_key(std::string_view text) {
    return unicode_to_lower(join_pieces(text));
}

std::string unicode_to_lower(std::string_view text) {
    // Decode first: the final-sigma rule looks at the neighbours on both sides. Invalid bytes are kept
    // as negative values holding the byte.
    std::vector<utf8proc_int32_t> code_points;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t code_point = 0;
        const auto length =
            utf8proc_iterate(bytes + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &code_point);
        if (length <= 0) {
            // The -1 keeps every byte value negative, so it cannot be mistaken for a code point:
            // byte 0xFF is stored as -256 and comes back as -1 + 256 = 255. Advancing by a single
            // byte lets decoding resume at the next valid sequence.
            code_points.push_back(-1 - static_cast<utf8proc_int32_t>(bytes[pos]));
            ++pos;
            continue;
        }
        code_points.push_back(code_point);
        pos += static_cast<std::size_t>(length);
    }
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        const utf8proc_int32_t c = code_points[i];
        if (c < 0) {
            lower.push_back(static_cast<char>(-1 - c));
        } else if (c == 0x0130) {
            // utf8proc_tolower yields a single code point, so the two-character lower case of
            // U+0130, an i plus a combining dot above, is written by hand; it takes three bytes
            // instead of two.
            append_utf8(lower, 0x0069);
            append_utf8(lower, 0x0307);
        } else if (c == static_cast<utf8proc_int32_t>(kCapitalSigma)) {
            const auto at = static_cast<std::ptrdiff_t>(i);
            // Final means a cased character before and none after: the last sigma of "ΟΔΟΣ"
            // becomes ς, while a lone "Σ" has nothing before it and becomes σ.
            const bool word_final =
                cased_after_ignorables(code_points, at - 1, -1) && !cased_after_ignorables(code_points, at + 1, 1);
            append_utf8(lower, word_final ? 0x03C2 : 0x03C3);
        } else {
            append_utf8(lower, utf8proc_tolower(c));
        }
    }
    return lower;
}

std::string quote_for_message(std::string_view text) {
    std::string quoted = "\"";
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t c = 0;
        const auto length = utf8proc_iterate(bytes + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
        if (length <= 0) {
            quoted.append(kReplacementText);
            ++pos;
            continue;
        }
        pos += static_cast<std::size_t>(length);
        switch (c) {
            case '"':
                quoted.append("\\\"");
                break;
            case '\\':
                quoted.append("\\\\");
                break;
            case '\t':
                quoted.append("\\t");
                break;
            case '\r':
                quoted.append("\\r");
                break;
            case '\n':
                quoted.append("\\n");
                break;
            case 0:
                quoted.append("\\0");
                break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
                    quoted.append(buffer);
                } else {
                    append_utf8(quoted, c);
                }
        }
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace tolv
