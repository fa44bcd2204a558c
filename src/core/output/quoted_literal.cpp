// Texts written so that another reader takes them literally: quoted literals in messages, words for
// a POSIX shell and URL path segments.
#include "core/output/quoted_literal.h"

#include <cstdio>
#include <utf8proc.h>

#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Whether a character can stand as itself in a quoted literal. The blank is let through first,
// since its category (ZS) is refused below along with the other space separators.
bool prints(char32_t code) {
    if (code == U' ') {
        return true;
    }
    const auto as_int = static_cast<utf8proc_int32_t>(code);
    switch (utf8proc_category(as_int)) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_ZS:
            return false;
        default:
            break;
    }
    // Combining marks such as U+0301 pass the categories above, but would attach to the character
    // before them, so they are escaped as well.
    return utf8proc_get_property(as_int)->boundclass != UTF8PROC_BOUNDCLASS_EXTEND;
}

}  // namespace

// Decodes one character at a time and copies its original bytes when it prints. The loop moves on
// by the decoder's `length`, which must be at least 1 even for malformed bytes, or it would not
// end.
std::string quote_text_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = decode_utf8_at(text, pos);
        switch (step.code) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            default:
                if (step.valid && prints(step.code)) {
                    out.append(text.substr(pos, step.length));
                } else {
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(step.code));
                    out += buffer;
                }
        }
        pos += step.length;
    }
    out += '"';
    return out;
}

namespace {

// Characters that `shell_word` leaves unquoted. One that is not listed merely causes quoting, so a
// character belongs here only if the shell gives it no meaning of its own: "~" is left out because
// it can expand to a home directory.
bool is_plain_shell_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
        case '-':
        case '_':
        case '.':
        case ':':
        case '/':
        case '@':
        case '%':
        case '+':
        case '=':
        case ',':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string quote_command_argument(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and a new one opened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string shell_word(std::string_view text) {
    // Without quotes an empty argument would vanish from the command line; this gives ''.
    if (text.empty()) {
        return quote_command_argument(text);
    }
    for (const char c : text) {
        if (!is_plain_shell_char(c)) {
            return quote_command_argument(text);
        }
    }
    return std::string(text);
}

namespace {

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

// Returns the text bare unless it holds a control character; the first one found sends the whole
// text through `quote_text_literal`, so a line feed comes out as \n between double quotes.
std::string one_line_field(std::string_view text) {
    // C0 and DEL by their bytes; C1 (U+0080-U+009F) is written C2 80 to C2 9F.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80;
        if (byte < 0x20 || byte == 0x7F || c1) {
            return quote_text_literal(text);
        }
    }
    return std::string(text);
}

std::string encode_path_segment(std::string_view text) {
    // Only a segment made up wholly of one or two dots is special; in "a.b" or "..." the dots
    // stay.
    if (text == ".") {
        return "%2E";
    }
    if (text == "..") {
        return "%2E%2E";
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A character of several bytes gets one escape for each: é, stored as C3 A9, becomes
        // "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace tolv
