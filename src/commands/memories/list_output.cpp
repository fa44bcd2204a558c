/*
 * Turns a fetched MemoryListing into what the user sees, either a JSON object or a text table. The
 * two printers are independent and only read the listing. On the table path each raw memory passes
 * through memory_row, which yields one row of styled cells.
 */
#include "commands/memories/list_output.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/memory_render.h"
#include "core/json/json_read.h"
#include "core/json/list_items.h"
#include "core/output/preview.h"
#include "core/output/table_cells.h"
#include "core/streams.h"

namespace tolv {
namespace {

// The cells must stay in the order of the headers given to new_table below. A missing importance
// is shown as 0.0.
std::vector<Cell> memory_row(const Streams& io, const Json& memory) {
    return {
        dim_cell(io, json_str_or_empty(memory, "id")),
        plain_cell(one_line_truncate(json_member_text(memory, "title").value_or(""), 35)),
        importance_cell(io, json_member_f64(memory, "importance").value_or(0.0)),
        dim_cell(io, one_line_truncate(memory_unit_type(memory), 10)),
        dim_cell(io, one_line_truncate(json_member_text(memory, "source").value_or(""), 10)),
        // Only the memory's own created_at: a list row does not fall back to metadata.
        dim_cell(io, memory_date_text(json_member_text(memory, "created_at"))),
    };
}

}  // namespace

Json memory_list_output_json(const MemoryListing& listing) {
    const auto returned = static_cast<std::int64_t>(listing.memories.size());
    Json output = Json::object();
    output["memories"] = memory_list_items_json(listing.memories);
    // Without a server total both counts agree: 3 memories held give total 3 and returned 3.
    output["total"] = listing.total.value_or(returned);
    output["returned"] = returned;
    return output;
}

void print_memory_list_text(Streams& io, const MemoryListing& listing) {
    if (listing.memories.empty()) {
        io.out << "No memories found.\n";
        return;
    }
    const auto returned = static_cast<std::int64_t>(listing.memories.size());
    io.out << '\n';
    Table table = new_table(io, {"ID", "TITLE", "IMP", "TYPE", "SOURCE", "DATE"});
    for (const auto& memory : listing.memories) {
        table.add_row(memory_row(io, memory));
    }
    io.out << table.render() << '\n';
    // With 50 memories held and a total of 120 this prints "Showing 50 of 120"; an equal or absent
    // total prints nothing.
    if (listing.total && *listing.total > returned) {
        io.out << "Showing " << returned << " of " << *listing.total << '\n';
    }
    io.out << '\n';
}

}  // namespace tolv
