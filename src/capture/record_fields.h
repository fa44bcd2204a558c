// The strict reading of a record this program stores as JSON (a capture job, a session checkpoint):
// each field has one type, an unknown member is passed over, a repeated or missing field is an error
// naming it, and every error ends with where the text ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class RecordFields {
public:
    RecordFields(std::span<const std::string_view> names, std::string_view text) : m_names(names), m_text(text) {}

    // Hands each known member of an object, given as the [key, value] pairs in the order read, to
    // `read` by field index; the fields `optional` does not name must be present.
    void read_members(const Json& members, const std::function<void(std::size_t, const Json&)>& read,
                      bool (*optional)(std::size_t)) const;

    [[noreturn]] void fail(std::size_t index, const std::string& what) const;
    [[noreturn]] void wrong_type(std::size_t index, const Json& value, std::string_view expected) const;

    std::string text(std::size_t index, const Json& value) const;
    std::optional<std::string> optional_text(std::size_t index, const Json& value) const;
    bool flag(std::size_t index, const Json& value) const;
    // An unsigned integer up to `max`, named `name` ("u32", "u64") in errors.
    std::uint64_t unsigned_value(std::size_t index, const Json& value, std::string_view name,
                                 std::uint64_t max) const;
    std::int64_t signed_value(std::size_t index, const Json& value) const;

private:
    std::span<const std::string_view> m_names;
    std::string_view m_text;
};

}  // namespace tolv
