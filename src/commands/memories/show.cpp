// `memories show`: GET /memories/{id}, then the memory as a text block or one JSON object. A reply that
// is not an object shows every default; the id given stands in for a missing one.
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/memories/memory_render.h"
#include "commands/memories/request_parts.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/style.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// What the memory is read from: its texts, numbers and labels, none of the rest of the reply. The
// content, which may be long, is left in the reply and printed from there.
MemoryRecord read_memory(const JsonView& reply) {
    Json fields = reply.picked_scalars({{"id"},
                                        {"title"},
                                        {"source"},
                                        {"importance"},
                                        {"unit_type"},
                                        {"created_at"},
                                        {"space_id"},
                                        {"metadata", "importance"},
                                        {"metadata", "unit_type"},
                                        {"metadata", "created_at"}});
    if (!fields.is_object()) {
        return read_memory_record(fields);
    }
    for (const char* key : {"labels", "label_ids"}) {
        if (const auto value = reply.find(key)) {
            fields[key] = value->to_json();
        }
    }
    return read_memory_record(fields);
}

// The memory's content: its text when it is a string, else none.
std::optional<JsonView> content_of(const JsonView& reply) {
    auto content = reply.find("content");
    return content && content->is_string() ? content : std::nullopt;
}

// id, title, content, importance (a float), unit_type, source, created_at (else metadata.created_at,
// else null), labels, label_ids (as received, [] when missing), space_id; written as it is made.
void write_show_json(JsonWriter& writer, const MemoryRecord& memory, const JsonView& reply, std::string_view id_arg) {
    const auto created_at = memory.created_at_or_metadata();
    const auto field = [&](const char* key, const Json& value) {
        writer.key(key);
        writer.value(value);
    };
    writer.begin_object();
    field("id", memory.id.value_or(std::string(id_arg)));
    field("title", memory.title);
    writer.key("content");
    if (const auto content = content_of(reply)) {
        write_json_view(writer, *content);
    } else {
        writer.string("");
    }
    field("importance", memory.importance.value_or(0.0));
    field("unit_type", memory.unit_type);
    field("source", memory.source);
    field("created_at", created_at ? Json(std::string(*created_at)) : Json());
    field("labels", memory.labels);
    writer.key("label_ids");
    if (const auto label_ids = reply.find("label_ids")) {
        write_json_view(writer, *label_ids);
    } else {
        writer.value(Json::array());
    }
    field("space_id", memory.space_id);
    writer.end();
}

// The title in bold ("Untitled" when empty), the ID, Importance and Source line, the Type line (unless
// "fact"), the Labels line (when any), the Date line, then the content between empty lines.
void print_show_text(TextOut& out, const MemoryRecord& memory, const JsonView& reply, std::string_view id_arg) {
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
    out << '\n';
    if (const auto content = content_of(reply)) {
        content->text_in_pieces([&](std::string_view piece) { out << piece; });
    }
    out << "\n\n";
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
    const JsonDocument reply = client.get_document(path, query, timeouts::kStandardSeconds);
    const MemoryRecord memory = read_memory(reply.root());
    if (context.json()) {
        context.write_json([&](JsonWriter& writer) { write_show_json(writer, memory, reply.root(), args.id); });
    } else {
        print_show_text(context.out(), memory, reply.root(), args.id);
    }
}

}  // namespace tolv
