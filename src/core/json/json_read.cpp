// Reading the server's JSON by key.
#include "core/json/json_read.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace tolv {

// A member whose value is JSON null is still found, so the result is then a pointer to that null
// and not nullptr. The pointer leads into `value` and must not outlive it.
const Json* json_member(const Json& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

std::optional<std::string_view> json_member_text(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    // The view is taken through a reference to the stored string; a get<std::string>() here would
    // leave it pointing into a destroyed temporary.
    return std::string_view(member->get_ref<const std::string&>());
}

std::optional<std::string> json_member_string(const Json& value, std::string_view key) {
    if (const auto text = json_member_text(value, key)) {
        return std::string(*text);
    }
    return std::nullopt;
}

std::optional<bool> json_member_bool(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    if (member == nullptr || !member->is_boolean()) {
        return std::nullopt;
    }
    return member->get<bool>();
}

bool json_member_true(const Json& value, std::string_view key) {
    // A missing or non-boolean member is nullopt, which compares unequal to true and so gives
    // false.
    return json_member_bool(value, key) == std::optional<bool>(true);
}

std::string json_str_or_empty(const Json& value, std::string_view key) {
    return std::string(json_member_text(value, key).value_or(std::string_view()));
}

std::string text_or_default(const Json& object, std::string_view key, std::string_view fallback) {
    const auto text = json_member_text(object, key);
    return std::string(text && !text->empty() ? *text : fallback);
}

std::optional<std::int64_t> json_as_i64(const Json& value) {
    // Unsigned values also pass is_number_integer, so they are range-checked first:
    // 9223372036854775807 is returned, while 9223372036854775808 gives nullopt instead of wrapping
    // to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<std::int64_t> json_member_i64(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    return member == nullptr ? std::nullopt : json_as_i64(*member);
}

std::optional<std::uint64_t> json_member_u64(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    if (member == nullptr) {
        return std::nullopt;
    }
    if (member->is_number_unsigned()) {
        return member->get<std::uint64_t>();
    }
    // A non-negative integer may be stored as signed, for instance when built in code from an int.
    // The sign test must precede the cast, which would turn -1 into 18446744073709551615.
    if (member->is_number_integer() && member->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(member->get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<double> json_member_f64(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    if (member == nullptr || !member->is_number()) {
        return std::nullopt;
    }
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    return member->get<double>();
}

std::span<const Json> json_array_elements(const Json& value) {
    if (!value.is_array()) {
        return {};
    }
    // The span covers the array's own storage without a copy, so it ends with `value` or with a
    // change to the array's size.
    return value.get_ref<const Json::array_t&>();
}

std::span<const Json> json_optional_array(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    return member == nullptr ? std::span<const Json>() : json_array_elements(*member);
}

}  // namespace tolv
