/*
 * Decodes one memory from JSON into a MemoryRecord that owns its texts, and holds the checks on
 * unit types. read_memory_record does the decoding through lenient member lookups, so a missing or
 * wrongly typed member ends as an empty optional or a default. Where both exist, the memory's own
 * values and those from its metadata are kept in separate fields, except the unit type, which is
 * settled here.
 */
#include "commands/memories/memory_render.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json/json_read.h"
#include "core/json/json_string_lists.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

std::optional<std::string> member_text(const Json& value, std::string_view key) {
    if (const auto text = json_member_text(value, key)) {
        return std::string(*text);
    }
    return std::nullopt;
}

// The collected views refer to text held elsewhere, so they are copied into strings before
// returning. An empty labels array still wins over label_ids, since the choice depends on the
// member being an array and not on its content.
std::vector<std::string> label_names(const Json& memory) {
    std::vector<std::string_view> names;
    if (const Json* labels = json_member(memory, "labels"); labels != nullptr && labels->is_array()) {
        names = collect_json_str_refs(json_array_elements(*labels));
    } else if (const Json* ids = json_member(memory, "label_ids"); ids != nullptr && ids->is_array()) {
        names = strip_label_prefixes(json_array_elements(*ids));
    }
    return {names.begin(), names.end()};
}

}  // namespace

bool is_unit_type(std::string_view value) {
    return std::find(kUnitTypes.begin(), kUnitTypes.end(), value) != kUnitTypes.end();
}

std::string unit_types_joined() {
    return join_with_commas(kUnitTypes);
}

void require_unit_type(std::string_view value) {
    if (!is_unit_type(value)) {
        throw Error("invalid unit type: " + std::string(value) + ". Expected one of: " + unit_types_joined());
    }
}

// The view points into this record and must not outlive it. An empty created_at still counts as
// present and hides the metadata date.
std::optional<std::string_view> MemoryRecord::created_at_or_metadata() const {
    if (created_at) {
        return *created_at;
    }
    if (metadata_created_at) {
        return *metadata_created_at;
    }
    return std::nullopt;
}

MemoryRecord read_memory_record(const Json& memory) {
    // A null value stands in for absent metadata, so the lookups below find nothing and need no
    // separate branch.
    static const Json kNoMetadata;
    const Json* found = json_member(memory, "metadata");
    const Json& metadata = found == nullptr ? kNoMetadata : *found;
    MemoryRecord record;
    record.id = member_text(memory, "id");
    record.title = json_str_or_empty(memory, "title");
    record.content = json_str_or_empty(memory, "content");
    record.source = json_str_or_empty(memory, "source");
    record.importance = json_member_f64(memory, "importance");
    record.metadata_importance = json_member_f64(metadata, "importance");
    record.unit_type = member_text(memory, "unit_type")
                           .value_or(member_text(metadata, "unit_type").value_or(std::string(kDefaultUnitType)));
    record.created_at = member_text(memory, "created_at");
    record.metadata_created_at = member_text(metadata, "created_at");
    record.labels = label_names(memory);
    record.space_id = member_text(memory, "space_id").value_or("default");
    return record;
}

std::string memory_date_text(std::optional<std::string_view> created_at) {
    if (!created_at || created_at->empty()) {
        return "-";
    }
    // For example, "2024-05-01T10:00:00Z" becomes "2024-05-01"; a shorter text is kept whole.
    return std::string(first_chars(*created_at, 10));
}

}  // namespace tolv
