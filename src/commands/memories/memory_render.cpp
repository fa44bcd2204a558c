#include "commands/memories/memory_render.h"

#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/unicode_text.h"

namespace tolv {

Json json_member_or_null(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    return member == nullptr ? Json() : *member;
}

std::string_view memory_unit_type(const Json& memory) {
    if (const auto own = json_member_text(memory, "unit_type")) {
        return *own;
    }
    if (const Json* metadata = json_member(memory, "metadata")) {
        return json_member_text(*metadata, "unit_type").value_or("fact");
    }
    return "fact";
}

std::optional<std::string_view> memory_created_at(const Json& memory) {
    if (const auto own = json_member_text(memory, "created_at")) {
        return own;
    }
    if (const Json* metadata = json_member(memory, "metadata")) {
        return json_member_text(*metadata, "created_at");
    }
    return std::nullopt;
}

std::vector<std::string_view> memory_label_names(const Json& memory) {
    if (const Json* labels = json_member(memory, "labels"); labels != nullptr && labels->is_array()) {
        return collect_json_str_refs(json_array_elements(*labels));
    }
    if (const Json* label_ids = json_member(memory, "label_ids"); label_ids != nullptr && label_ids->is_array()) {
        return strip_label_prefixes(json_array_elements(*label_ids));
    }
    return {};
}

std::string memory_date_text(std::optional<std::string_view> created_at) {
    if (!created_at || created_at->empty()) {
        return "-";
    }
    return std::string(first_chars(*created_at, 10));
}

}  // namespace tolv
