/*
 * Turns arbitrary text into a word a POSIX shell reads back unchanged: plain words pass through as
 * they are, and everything else goes through single quoting.
 */
#include "core/output/shell_quote.h"

namespace tolv {
namespace {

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
            // Nothing can be escaped inside single quotes, so this closes the quotes, adds an
            // escaped quote and opens them again.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string shell_word(std::string_view text) {
    // Without quotes an empty argument would vanish from the command line.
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

}  // namespace tolv
