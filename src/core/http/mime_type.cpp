/*
 * Checks the written form of a MIME type without looking it up in a list of known types.
 * `check_mime_type` turns the yes or no of `is_valid` into an exception; `is_valid` tests the part
 * before the first ";" as two tokens, then walks the parameters one by one.
 */
#include "core/http/mime_type.h"

#include <string>

#include "core/error.h"

namespace tolv::http {
namespace {

bool is_mime_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!is_mime_token_char(c)) {
            return false;
        }
    }
    return true;
}

// Drops blanks and tabs only, so a line break at either end stays and fails the token test.
std::string_view trim_mime_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_quoted_string(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return false;
    }
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A backslash takes the next character with it. If that character is the closing quote,
        // the string is never closed: the four characters "a\" (both quotes counted) are refused.
        if (c == '\\') {
            ++i;
            if (i + 1 >= text.size()) {
                return false;
            }
        } else if ((c < 0x20 && c != '\t') || c == 0x7F || c == '"') {
            return false;
        }
    }
    return true;
}

bool is_valid(std::string_view mime_type) {
    const std::size_t semicolon = mime_type.find(';');
    std::string_view essence = trim_mime_blanks(mime_type.substr(0, semicolon));
    const std::size_t slash = essence.find('/');
    // A second "/" lands in the subtype, where it is no token character, so "a/b/c" fails.
    if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) ||
        !is_token(essence.substr(slash + 1))) {
        return false;
    }
    std::size_t pos = semicolon;
    // `pos` stands on the ";" before the parameter, and npos ends the walk. It moves to `next`
    // before the checks so that the `continue` for an empty parameter, as in "text/plain;", still
    // advances.
    while (pos != std::string_view::npos) {
        const std::size_t next = mime_type.find(';', pos + 1);
        std::string_view parameter =
            trim_mime_blanks(mime_type.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1));
        pos = next;
        if (parameter.empty()) {
            continue;
        }
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos || !is_token(parameter.substr(0, equals))) {
            return false;
        }
        std::string_view value = parameter.substr(equals + 1);
        // An empty value is neither a token nor a quoted string, so "charset=" fails while
        // `charset=""` passes.
        if (!is_token(value) && !is_quoted_string(value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void check_mime_type(std::string_view mime_type) {
    if (!is_valid(mime_type)) {
        throw Error("invalid MIME type \"" + std::string(mime_type) + "\"");
    }
}

}  // namespace tolv::http
