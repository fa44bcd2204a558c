#include "command_kit/secret_input.h"

#include <istream>

#include "core/error.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::string stdin_text(std::istream& in, std::size_t cap, std::string_view cap_shown) {
    std::optional<std::string> read = read_stream_capped(in, cap);
    if (!read) {
        throw Error("reading stdin: the input is larger than " + std::string(cap_shown));
    }
    if (!is_valid_utf8(*read)) {
        throw Error("reading stdin: the input is not valid UTF-8");
    }
    return std::move(*read);
}

std::string secret_value(std::string value, std::istream& in, std::string_view what) {
    if (value != "-") {
        return value;
    }
    std::string text = stdin_text(in, kSecretInputCap, "64 KiB");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (text.find('\n') != std::string::npos) {
        throw Error("reading stdin: " + std::string(what) + " must be on one line");
    }
    return text;
}

std::optional<std::string> secret_value(std::optional<std::string> value, std::istream& in, std::string_view what) {
    if (!value) {
        return value;
    }
    return secret_value(std::move(*value), in, what);
}

}  // namespace tolv
