/*
 * Prints the impact block from a server reply, reading it leniently: a missing or unusable count
 * shows as 0 instead of failing the command.
 */
#include "commands/labels/impact.h"

#include <nlohmann/json.hpp>

#include "core/json/json_read.h"
#include "core/output/text_out.h"

namespace tolv {
namespace {

const Json& member_or_null(const Json& value, std::string_view key) {
    // Static, because the function returns a reference that must outlive the call.
    static const Json kNull = nullptr;
    const Json* member = json_member(value, key);
    return member != nullptr ? *member : kNull;
}

}  // namespace

std::uint64_t impact_count(const Json& object, std::string_view key) {
    return json_member_u64(object, key).value_or(0);
}

void print_label_impact(TextOut& out, const Json& reply) {
    // Without "affected" this is null, and all four counts print as 0.
    const Json& affected = member_or_null(reply, "affected");
    out << "  memories preserved: yes\n";
    out << "  assignments: " << impact_count(affected, "memories") << " memories, "
        << impact_count(affected, "sources") << " sources, " << impact_count(affected, "entities") << " entities, "
        << impact_count(affected, "threads") << " threads\n";
}

}  // namespace tolv
