#include "sessions/common/imported_message.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "sessions/common/session_times.h"

namespace tolv::sessions {
namespace {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal floating-point text in full: an optional sign, digits with an optional fraction (or a
// fraction alone), an optional exponent; or inf, infinity, nan in any letter case.
bool is_float_text(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity") ||
        equals_ignoring_ascii_case(text, "nan")) {
        return true;
    }
    std::size_t pos = 0;
    std::size_t digits = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && is_digit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        const std::size_t exponent_start = pos;
        while (pos < text.size() && is_digit(text[pos])) {
            ++pos;
        }
        if (pos == exponent_start) {
            return false;
        }
    }
    return pos == text.size();
}

std::optional<double> read_float_text(std::string_view text) {
    if (!is_float_text(text)) {
        return std::nullopt;
    }
    // strtod reads every accepted form, overflow to infinity and underflow to zero included; the C
    // locale is never changed by this program.
    const std::string owned(text);
    return std::strtod(owned.c_str(), nullptr);
}

std::optional<double> json_number(const Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    return std::nullopt;
}

}  // namespace

Json normalize_json_timestamp(const Json& value) {
    std::optional<double> number = json_number(value);
    if (value.is_string()) {
        const std::string_view trimmed = trim_white_space(value.get_ref<const std::string&>());
        if (trimmed.empty()) {
            return nullptr;
        }
        number = read_float_text(trimmed);
        if (!number) {
            return std::string(trimmed);
        }
    }
    if (!number) {
        return nullptr;
    }
    return format_epoch_seconds(epoch_seconds_from_number(*number));
}

Json build_message_json(std::string_view role, std::string_view content, const Json& timestamp) {
    Json message = Json::object();
    message["role"] = std::string(role);
    message["content"] = std::string(content);
    message["timestamp"] = normalize_json_timestamp(timestamp);
    return message;
}

Json build_message_json(std::string_view role, std::string_view content, const Json& timestamp, Json metadata) {
    Json message = build_message_json(role, content, timestamp);
    message["metadata"] = std::move(metadata);
    return message;
}

void mark_scaffold(Json& message) {
    if (message.is_object()) {
        message["_scaffold"] = true;
    }
}

void drop_scaffold_messages(std::vector<Json>& messages) {
    std::erase_if(messages, [](const Json& message) {
        if (!message.is_object()) {
            return false;
        }
        const auto it = message.find("_scaffold");
        return it != message.end() && it->is_boolean() && it->get<bool>();
    });
}

std::optional<double> json_epoch_seconds(const Json& value) {
    if (value.is_string()) {
        const std::string_view trimmed = trim_white_space(value.get_ref<const std::string&>());
        return trimmed.empty() ? std::nullopt : parse_timestamp_seconds(trimmed);
    }
    if (value.is_number()) {
        return epoch_seconds_from_number(value.get<double>());
    }
    return std::nullopt;
}

std::vector<double> collect_message_epoch_seconds(const std::vector<Json>& messages) {
    std::vector<double> seconds;
    for (const Json& message : messages) {
        if (!message.is_object()) {
            continue;
        }
        const auto it = message.find("timestamp");
        if (it == message.end()) {
            continue;
        }
        if (const auto parsed = json_epoch_seconds(*it)) {
            seconds.push_back(*parsed);
        }
    }
    return seconds;
}

}  // namespace tolv::sessions
