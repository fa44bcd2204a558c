// `memories list`: the recent memories page by page (list_pages.h), as a table or one JSON object.
#include <nlohmann/json.hpp>

#include "commands/memories/list_pages.h"
#include "commands/memories/memories.h"
#include "commands/memories/memory_render.h"
#include "commands/memories/request_parts.h"
#include "core/context.h"
#include "command_kit/list_items.h"
#include "core/output/unicode_text.h"
#include "core/output/table.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// memories (the agent-facing items), total (the server's, else the number returned), returned.
Json listing_json(MemoryListing&& listing) {
    const auto returned = static_cast<std::int64_t>(listing.memories.size());
    Json output = Json::object();
    output["memories"] = json_array_from(memory_list_items_json(std::move(listing.memories)));
    output["total"] = listing.total.value_or(returned);
    output["returned"] = returned;
    return output;
}

std::vector<Cell> memory_row(const MemoryRecord& memory) {
    return {
        dim_cell(memory.id.value_or("")),
        plain_cell(one_line_truncate(memory.title, 35)),
        importance_cell(memory.importance.value_or(0.0)),
        dim_cell(one_line_truncate(memory.unit_type, 10)),
        dim_cell(one_line_truncate(memory.source, 10)),
        // Only the memory's own created_at: a list row does not fall back to metadata.
        dim_cell(memory_date_text(memory.created_at)),
    };
}

// "No memories found." when there are none; else an empty line, the table, "Showing {returned} of
// {total}" when the server's total is larger, and an empty line.
void print_listing(TextOut& out, MemoryListing& listing) {
    if (listing.memories.empty()) {
        out << "No memories found.\n";
        return;
    }
    const auto returned = static_cast<std::int64_t>(listing.memories.size());
    out << '\n';
    Table table = new_table(out, {"ID", "TITLE", "IMP", "TYPE", "SOURCE", "DATE"});
    for (auto& memory : listing.memories) {
        // The table shows no content: dropped before the row is read so that a long one is not copied.
        if (memory.is_object()) {
            memory.erase("content");
        }
        table.add_row(memory_row(read_memory_record(memory)));
    }
    out << table << '\n';
    if (listing.total && *listing.total > returned) {
        out << "Showing " << returned << " of " << *listing.total << '\n';
    }
    out << '\n';
}

}  // namespace

void memories_list(const cli::MemListArgs& args, Context& context) {
    const ApiClient& client = context.client();
    // The filters go with every page in this order; only limit and offset change between pages.
    QueryPairs filters;
    if (auto importance = importance_min_value(args.importance_min)) {
        filters.emplace_back("importance_min", std::move(*importance));
    }
    if (const auto space_id = resolve_space(args.space, args.space_id, client)) {
        filters.emplace_back("space_id", *space_id);
    }
    if (args.unit_type) {
        filters.emplace_back("unit_type", *args.unit_type);
    }
    append_label_pairs(filters, args.labels);

    MemoryListing listing = fetch_memory_listing(client, filters, args.limit);
    context.emit([&] { return listing_json(std::move(listing)); }, [&](TextOut& out) { print_listing(out, listing); });
}

}  // namespace tolv
