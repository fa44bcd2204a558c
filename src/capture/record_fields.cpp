/*
 * Reads the members of a stored JSON record strictly, each field known by its index into the
 * caller's list of names. `read_members` matches keys to that list and hands each known value to a
 * callback, which can convert it with the typed readers such as `text` and `flag`. Type and range
 * failures go through `fail`, which adds the field's name and the end position. The names and the
 * text are held as views, so both must outlive the object.
 */
#include "capture/record_fields.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/error.h"
#include "capture/session_checkpoint.h"

namespace tolv {

// Pairs keep a repeated key visible, where a JSON object would hold one value per key. Values
// reach `read` as they are met, so after an error the caller's record may be half filled and must
// be dropped.
void RecordFields::read_members(const Json& members, const std::function<void(std::size_t, const Json&)>& read,
                                bool (*optional)(std::size_t)) const {
    std::vector<bool> seen(m_names.size());
    for (const Json& member : members) {
        const std::string& key = member[0].get_ref<const std::string&>();
        std::size_t index = 0;
        while (index < m_names.size() && m_names[index] != key) {
            ++index;
        }
        if (index == m_names.size()) {
            continue;
        }
        if (seen[index]) {
            throw Error("duplicate field `" + key + "`" + json_end_position(m_text));
        }
        seen[index] = true;
        read(index, member[1]);
    }
    // Runs after all the pairs, since members may come in any order; the first gap in field order
    // is the one reported.
    for (std::size_t index = 0; index < m_names.size(); ++index) {
        if (!seen[index] && !optional(index)) {
            throw Error("missing field `" + std::string(m_names[index]) + "`" + json_end_position(m_text));
        }
    }
}

void RecordFields::fail(std::size_t index, const std::string& what) const {
    throw Error(what + " for field `" + std::string(m_names[index]) + "`" + json_end_position(m_text));
}

void RecordFields::wrong_type(std::size_t index, const Json& value, std::string_view expected) const {
    fail(index, "invalid type: " + json_value_kind(value) + ", expected " + std::string(expected));
}

std::string RecordFields::text(std::size_t index, const Json& value) const {
    if (!value.is_string()) {
        wrong_type(index, value, "a string");
    }
    return value.get<std::string>();
}

std::optional<std::string> RecordFields::optional_text(std::size_t index, const Json& value) const {
    if (value.is_null()) {
        return std::nullopt;
    }
    return text(index, value);
}

bool RecordFields::flag(std::size_t index, const Json& value) const {
    if (!value.is_boolean()) {
        wrong_type(index, value, "a boolean");
    }
    return value.get<bool>();
}

// With `max` 4294967295, both 4294967296 and -1 are an invalid value, while 5.0 is an invalid
// type: no float is converted.
std::uint64_t RecordFields::unsigned_value(std::size_t index, const Json& value, std::string_view name,
                                           std::uint64_t max) const {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > max) {
            fail(index, "invalid value: integer `" + value.dump() + "`, expected " + std::string(name));
        }
        return number;
    }
    // `is_number_integer` holds for unsigned numbers too, so this test must come second; a parsed
    // negative number ends here.
    if (value.is_number_integer()) {
        fail(index, "invalid value: integer `" + value.dump() + "`, expected " + std::string(name));
    }
    wrong_type(index, value, name);
}

std::int64_t RecordFields::signed_value(std::size_t index, const Json& value) const {
    if (value.is_number_unsigned()) {
        // 9223372036854775807 still fits; one more would turn negative in the cast below.
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(index, "invalid value: integer `" + value.dump() + "`, expected i64");
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    wrong_type(index, value, "i64");
}

}  // namespace tolv
