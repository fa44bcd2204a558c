// `memories show`: GET /memories/{id}, then the memory as a text block or one JSON object. A reply that
// is not an object shows every default; the id given stands in for a missing one.
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/memories/memory_render.h"
#include "commands/memories/request_parts.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/color.h"
#include "core/output/style.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// id, title, content, importance (a float), unit_type, source, created_at (else metadata.created_at,
// else null), labels, label_ids (as received, [] when missing), space_id.
Json show_json(const MemoryRecord& memory, const Json& reply, std::string_view id_arg) {
    const Json* label_ids = json_member(reply, "label_ids");
    const auto created_at = memory.created_at_or_metadata();
    Json output = Json::object();
    output["id"] = memory.id.value_or(std::string(id_arg));
    output["title"] = memory.title;
    output["content"] = memory.content;
    output["importance"] = memory.importance.value_or(0.0);
    output["unit_type"] = memory.unit_type;
    output["source"] = memory.source;
    output["created_at"] = created_at ? Json(std::string(*created_at)) : Json();
    output["labels"] = memory.labels;
    output["label_ids"] = label_ids == nullptr ? Json::array() : *label_ids;
    output["space_id"] = memory.space_id;
    return output;
}

// The title in bold ("Untitled" when empty), the ID, Importance and Source line, the Type line (unless
// "fact"), the Labels line (when any), the Date line, then the content between empty lines.
void print_show_text(TextOut& out, const MemoryRecord& memory, std::string_view id_arg) {
    const double importance = memory.importance.value_or(0.0);
    out << '\n' << styled(memory.title.empty() ? "Untitled" : memory.title, TextStyle{{}, {}, {}, Bold}) << '\n';
    out << "ID: " << memory.id.value_or(std::string(id_arg)) << '\n';
    out << "Importance: " << styled(format_decimals(importance, 1), importance_style(importance))
        << "  Source: " << memory.source << '\n';
    if (memory.unit_type != kDefaultUnitType) {
        out << "Type: " << memory.unit_type << '\n';
    }
    if (!memory.labels.empty()) {
        out << "Labels: " << join_with_commas(memory.labels) << '\n';
    }
    out << "Date: " << memory_date_text(memory.created_at_or_metadata()) << '\n';
    out << '\n' << memory.content << "\n\n";
}

}  // namespace

void memories_show(const cli::MemShowArgs& args, Context& context) {
    // The id is one path segment whatever it holds: "/" or ".." must not reach another endpoint.
    const std::string path = checked_memory_path(args.id, "", context);
    const ApiClient& client = context.client();
    QueryPairs query;
    if (const auto space_id = resolve_space(args.space, args.space_id, client)) {
        query.emplace_back("space_id", *space_id);
    }
    const Json reply = client.get_json(path, query, timeouts::kStandardSeconds);
    const MemoryRecord memory = read_memory_record(reply);
    context.emit([&] { return show_json(memory, reply, args.id); },
                 [&](TextOut& out) { print_show_text(out, memory, args.id); });
}

}  // namespace tolv
