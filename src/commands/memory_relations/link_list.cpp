/*
 * Lists the links of one memory, as the server's reply in JSON or as a table with one row per
 * link. The Space is resolved before the request because its id is one of the query pairs. Each
 * row shows the memory at the other end of the link, which other_memory picks by the link's
 * direction.
 */
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/lifecycle_path.h"
#include "commands/memory_relations/link_requests.h"
#include "commands/memory_relations/memory_relations.h"
#include "core/api/api_client.h"
#include "core/json/json_read.h"
#include "core/output/table_cells.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

// The memory on the far side of the link: its title when the relation carries that key at all (an
// empty cell when the title is not a text), else its id.
std::string other_memory(const Json& relation, bool incoming) {
    // An incoming link starts at the other memory, so that one is the source; for an outgoing link
    // it is the target.
    const char* title_key = incoming ? "source_title" : "target_title";
    const char* id_key = incoming ? "source_memory_id" : "target_memory_id";
    return json_str_or_empty(relation, json_member(relation, title_key) != nullptr ? title_key : id_key);
}

}  // namespace

void memories_link_list(const cli::MemLinkListArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_memory_path(args.memory_id, "/relations", io, json);
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const Json reply = client.get_json(path, link_list_query(args, space_id), kLinkTimeoutSeconds);
    // JSON output passes the whole reply on, so an empty list gets no message there.
    if (json) {
        print_json(io, reply);
        return;
    }
    const auto relations = json_optional_array(reply, "relations");
    if (relations.empty()) {
        io.out << "No memory links found.\n";
        return;
    }
    Table table = new_table(io, {"RELATION", "DIRECTION", "OTHER MEMORY", "REASON"});
    for (const Json& relation : relations) {
        // A missing direction counts as outgoing. Any text but "incoming" also makes the next cell
        // show the target, though this cell prints the direction as received.
        const std::string direction(json_member_text(relation, "direction").value_or("outgoing"));
        table.add_row({plain_cell(json_str_or_empty(relation, "relation_type")), dim_cell(io, direction),
                       plain_cell(other_memory(relation, direction == "incoming")),
                       dim_cell(io, json_str_or_empty(relation, "reason"))});
    }
    io.out << table.render() << '\n';
}

}  // namespace tolv
