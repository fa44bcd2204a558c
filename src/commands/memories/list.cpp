#include <nlohmann/json.hpp>

#include "commands/memories/list_output.h"
#include "commands/memories/list_pages.h"
#include "commands/memories/memories.h"
#include "commands/memories/search_filters.h"
#include "core/api/api_client.h"
#include "core/space/resolve_space.h"

namespace tolv {

void memories_list(const cli::MemListArgs& args, const ApiClient& client, bool json, Streams& io) {
    // The filters go with every page in this order; only limit and offset change between pages.
    QueryPairs base;
    if (auto importance = importance_min_value(args.importance_min)) {
        base.emplace_back("importance_min", std::move(*importance));
    }
    if (const auto space_id = resolve_space(args.space, args.space_id, client)) {
        base.emplace_back("space_id", *space_id);
    }
    if (args.unit_type) {
        base.emplace_back("unit_type", *args.unit_type);
    }
    append_label_pairs(base, args.labels);

    const MemoryListing listing = fetch_memory_listing(client, base, args.limit);
    if (json) {
        print_json(io, memory_list_output_json(listing));
        return;
    }
    print_memory_list_text(io, listing);
}

}  // namespace tolv
