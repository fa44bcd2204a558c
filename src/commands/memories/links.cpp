// `memories link add|list|update|delete`: explicit semantic links between two memories. add and update
// print the link the server returns, list a table of the links of one memory.
#include <cmath>
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/memories/request_parts.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/table.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

Json finite_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Every key always present: target_memory_id, relation_type, reason (null when absent), strength and
// confidence (null when not finite), bidirectional, status ("suggested" or "active"), source "cli",
// space_id (null without a Space).
Json create_body(const cli::MemLinkAddArgs& args, const std::optional<std::string>& space_id) {
    Json body = Json::object();
    body["target_memory_id"] = args.target_id;
    body["relation_type"] = args.relation_type;
    body["reason"] = args.reason ? Json(*args.reason) : Json(nullptr);
    body["strength"] = finite_or_null(args.strength);
    body["confidence"] = finite_or_null(args.confidence);
    body["bidirectional"] = args.bidirectional;
    body["status"] = args.suggested ? "suggested" : "active";
    body["source"] = "cli";
    body["space_id"] = space_id ? Json(*space_id) : Json(nullptr);
    return body;
}

// Only the given options, in the order relation_type, reason, strength, confidence, status; {} for none.
Json update_body(const cli::MemLinkUpdateArgs& args) {
    Json body = Json::object();
    if (args.relation_type) {
        body["relation_type"] = *args.relation_type;
    }
    if (args.reason) {
        body["reason"] = *args.reason;
    }
    if (args.strength) {
        body["strength"] = finite_or_null(*args.strength);
    }
    if (args.confidence) {
        body["confidence"] = finite_or_null(*args.confidence);
    }
    if (args.status) {
        body["status"] = *args.status;
    }
    return body;
}

// direction, status, limit, then types (with --type) and space_id (with a Space).
QueryPairs list_query(const cli::MemLinkListArgs& args, const std::optional<std::string>& space_id) {
    QueryPairs query = {{"direction", args.direction}, {"status", args.status}, {"limit", std::to_string(args.limit)}};
    if (args.relation_type) {
        query.emplace_back("types", *args.relation_type);
    }
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    return query;
}

// One link as add and update print it.
struct MemoryLink {
    std::string source_memory_id;  // "" when not a text; likewise target, type and reason
    std::string target_memory_id;
    std::string relation_type;
    std::string reason;
    std::optional<std::string> id;  // when a text, even an empty one
};

MemoryLink read_link(const Json& relation) {
    MemoryLink link;
    link.source_memory_id = json_str_or_empty(relation, "source_memory_id");
    link.target_memory_id = json_str_or_empty(relation, "target_memory_id");
    link.relation_type = json_str_or_empty(relation, "relation_type");
    link.reason = json_str_or_empty(relation, "reason");
    if (const auto id = json_member_text(relation, "id")) {
        link.id = std::string(*id);
    }
    return link;
}

//   Memory Link: {source_memory_id} --{relation_type}--> {target_memory_id}
//     {reason}            (only a nonempty reason)
//     relation id: {id}   (only when the id is a text)
void print_link(TextOut& out, const MemoryLink& link) {
    out << "Memory Link: " << link.source_memory_id << " --" << link.relation_type << "--> " << link.target_memory_id
        << '\n';
    if (!link.reason.empty()) {
        out << "  " << link.reason << '\n';
    }
    if (link.id) {
        out << "  relation id: " << *link.id << '\n';
    }
}

// A link seen from the memory the list is about.
struct LinkRow {
    std::string relation_type;
    std::string direction;     // "outgoing" when missing
    std::string other_memory;  // the far side's title when the relation has that key at all, else its id
    std::string reason;
};

LinkRow read_link_row(const Json& relation) {
    LinkRow row;
    row.relation_type = json_str_or_empty(relation, "relation_type");
    row.direction = std::string(json_member_text(relation, "direction").value_or("outgoing"));
    const bool incoming = row.direction == "incoming";
    const char* title_key = incoming ? "source_title" : "target_title";
    const char* id_key = incoming ? "source_memory_id" : "target_memory_id";
    // A title key of another type than text still wins: the cell is then empty.
    row.other_memory = json_str_or_empty(relation, json_member(relation, title_key) != nullptr ? title_key : id_key);
    row.reason = json_str_or_empty(relation, "reason");
    return row;
}

void print_link_table(TextOut& out, const JsonView& reply) {
    const auto relations = reply.elements("relations");
    if (relations.empty()) {
        out << "No memory links found.\n";
        return;
    }
    Table table = new_table(out, {"RELATION", "DIRECTION", "OTHER MEMORY", "REASON"});
    table.set_rows([&](const auto& add) {
        for_each_json_element(relations, [&](const Json& relation) {
            LinkRow row = read_link_row(relation);
            add({plain_cell(std::move(row.relation_type)), dim_cell(std::move(row.direction)),
                 plain_cell(std::move(row.other_memory)), dim_cell(std::move(row.reason))});
        });
    });
    out << table << '\n';
}

}  // namespace

void memories_link_add(const cli::MemLinkAddArgs& args, Context& context) {
    const std::string path = checked_memory_path(args.source_id, "/relations", context);
    const ApiClient& client = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const Json reply = client.post_json(path, create_body(args, space_id), timeouts::kStandardSeconds, ReplyRead::Result);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_link(out, read_link(reply)); });
}

void memories_link_list(const cli::MemLinkListArgs& args, Context& context) {
    const std::string path = checked_memory_path(args.memory_id, "/relations", context);
    const ApiClient& client = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, client);
    const JsonDocument reply = client.get_document(path, list_query(args, space_id), timeouts::kStandardSeconds);
    context.emit_reply(reply.root(), [&](TextOut& out) { print_link_table(out, reply.root()); });
}

void memories_link_update(const cli::MemLinkUpdateArgs& args, Context& context) {
    const std::string path = checked_relation_path(args.relation_id, context);
    const Json reply = context.client().patch_json(path, update_body(args), timeouts::kStandardSeconds, ReplyRead::Result);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_link(out, read_link(reply)); });
}

void memories_link_delete(const cli::MemLinkDeleteArgs& args, Context& context) {
    const std::string path = checked_relation_path(args.relation_id, context);
    const Json reply = context.client().delete_json(path, {}, timeouts::kStandardSeconds);
    context.emit([&] { return reply; },
                 [&](TextOut& out) { out << "Removed: Memory link " << args.relation_id << '\n'; });
}

}  // namespace tolv
