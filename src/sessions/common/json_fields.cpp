/*
 * Reads loosely shaped JSON from other applications without failing on it: what does not fit is
 * passed over or comes back as none, empty text or an empty object. The field pickers try the
 * caller's keys in order, so the order of the list is the order of preference. Nested content is
 * flattened by recursion, and whole files are read under a size cap before they are parsed.
 */
#include "sessions/common/json_fields.h"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "core/decimal.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

// Index and settings files of other applications are small; anything larger is not one of them.
constexpr std::size_t kMaxJsonObjectFileBytes = 64u << 20;

// Trimming comes before the sign, so " +42 " gives 42. A "-" is left for the parse to judge.
std::optional<std::uint64_t> unsigned_digits(std::string_view text) {
    text = trim_white_space(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    return parse_decimal_u64(text);
}

}  // namespace

// The pointer refers into `object`, so it must not be used once that member is changed or
// destroyed.
const std::string* json_member_string_in_place(const Json& object, std::string_view key) {
    const Json* value = json_member(object, key);
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// A missing key and a stored null look the same to the caller.
Json json_member_or_null(const Json& object, std::string_view key) {
    const Json* value = json_member(object, key);
    return value != nullptr ? *value : Json(nullptr);
}

std::optional<std::string> first_string_field(const Json& value, KeyList keys) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    for (const std::string_view key : keys) {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string()) {
            continue;
        }
        const std::string_view trimmed = trim_white_space(it->get_ref<const std::string&>());
        // A blank string does not end the search: with "title" holding "  " and "name" holding "
        // Plan ", the keys title, name give "Plan".
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> first_integer_field(const Json& value, KeyList keys) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    for (const std::string_view key : keys) {
        const auto it = value.find(key);
        if (it == value.end()) {
            continue;
        }
        // Tested before the signed case, because a value above the signed 64-bit maximum would not
        // survive being read as `int64_t`.
        if (it->is_number_unsigned()) {
            return it->get<std::uint64_t>();
        }
        // Only signed values get this far. A negative one such as -3, like a fraction such as 5.0,
        // falls through to the next key.
        if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
            return static_cast<std::uint64_t>(it->get<std::int64_t>());
        }
        if (it->is_string()) {
            if (const auto digits = unsigned_digits(it->get_ref<const std::string&>())) {
                return digits;
            }
        }
    }
    return std::nullopt;
}

// Each nested value goes through this function again: ["a", {"text": " ", "content": ["b"]}, 5]
// gives "a\nb", since the blank "text" yields to "content" and the number has no text.
std::string json_value_text(const Json& value) {
    if (value.is_string()) {
        return std::string(trim_white_space(value.get_ref<const std::string&>()));
    }
    if (value.is_array()) {
        std::string joined;
        bool first = true;
        for (const Json& element : value) {
            std::string text = json_value_text(element);
            if (text.empty()) {
                // Skipped before any separator is added, so empty elements leave no blank lines.
                continue;
            }
            if (first) {
                joined = std::move(text);
            } else {
                joined.push_back('\n');
                joined += text;
            }
            first = false;
        }
        return joined;
    }
    if (value.is_object()) {
        for (const std::string_view key : {"text", "content", "message"}) {
            const auto it = value.find(key);
            if (it == value.end()) {
                continue;
            }
            std::string text = json_value_text(*it);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return {};
}

std::string json_value_text(Json&& value) {
    // Only a string at the top is taken over. Arrays and objects go to the copying overload and
    // stay unchanged.
    if (!value.is_string()) {
        return json_value_text(std::as_const(value));
    }
    std::string text = std::move(value.get_ref<std::string&>());
    trim_in_place(text);
    return text;
}

std::optional<std::string> rendered_output_text(const Json& value) {
    if (value.is_object()) {
        const auto it = value.find("full");
        if (it != value.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    // Returned untrimmed, and an empty string still counts as output. An object whose "full" is no
    // string ends up with none.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return std::nullopt;
}

std::string trim_owned_string(std::string text) {
    trim_in_place(text);
    return text;
}

std::string antigravity_session_title(std::string_view session_id) {
    return "Antigravity Session " + std::string(first_chars(session_id, 8));
}

Json read_json_object_file(const SessionIo& io, const std::string& path) {
    std::string text;
    try {
        text = io.fs.read_all(path, kMaxJsonObjectFileBytes);
    } catch (const FileError& error) {
        // Only an oversized file is reported; other read failures, such as a missing file, give
        // the empty object silently.
        if (error.code() == EFBIG) {
            tell_large_file_skipped(io, path, kMaxJsonObjectFileBytes);
        }
        return Json::object();
    }
    if (!is_valid_utf8(text)) {
        return Json::object();
    }
    auto parsed = try_parse_outside_json(text);
    if (!parsed || !parsed->is_object()) {
        return Json::object();
    }
    return std::move(*parsed);
}

std::string compact_json_text(const Json& value) {
    // An indent of -1 puts everything on one line. The replace handler matters because the default
    // one throws on ill-formed UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tolv::sessions
