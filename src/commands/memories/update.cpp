// `memories update`: PATCH /memories/{id} with only the fields asked for. Nothing asked for is
// reported and still a success.
#include <cmath>
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/memories/memory_render.h"
#include "commands/memories/request_parts.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/json_filters.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// Only what was asked for, in the server's key order. The Space is resolved between the fields and the
// unit type, so a Space name is looked up before the unit type is checked.
Json update_body(const cli::MemUpdateArgs& args, const ApiClient& client) {
    Json body = Json::object();
    if (args.title) {
        body["title"] = *args.title;
    }
    if (args.content) {
        body["content"] = *args.content;
    }
    if (args.importance) {
        body["importance"] = std::isfinite(*args.importance) ? Json(*args.importance) : Json(nullptr);
    }
    if (auto space_id = resolve_space(args.space, args.space_id, client)) {
        body["space_id"] = std::move(*space_id);
    }
    if (args.unit_type) {
        require_unit_type(*args.unit_type);
        body["unit_type"] = *args.unit_type;
    }
    const auto labels = cli::collect_label_args(args.labels);
    if (!labels.empty()) {
        body["labels"] = labels;
    }
    return body;
}

// What the reply says about the changed memory.
struct UpdatedMemory {
    std::string id;                        // the reply's, else the one given
    bool moved = false;                    // only the Space changed
    std::vector<std::string> fields;       // the keys sent, in order
    std::optional<std::string> unit_type;  // the reply's, else the one asked for
};

Json updated_json(const UpdatedMemory& updated) {
    Json out = Json::object();
    out["success"] = true;
    out["id"] = updated.id;
    out["action"] = updated.moved ? "moved" : "updated";
    out["updated_fields"] = updated.fields;
    if (updated.unit_type) {
        out["unit_type"] = *updated.unit_type;
    }
    return out;
}

}  // namespace

void memories_update(const cli::MemUpdateArgs& args, Context& context) {
    const std::string path = checked_memory_path(args.id, "", context);
    const ApiClient& client = context.client();
    const Json body = update_body(args, client);
    if (body.empty()) {
        // Nothing was asked to change: reported, and still a success.
        const auto no_updates = [] {
            return Json::object({{"error", "no_updates"}, {"message", "No updates specified"}});
        };
        context.emit(no_updates, [](TextOut& out) { out << "No updates specified\n"; });
        return;
    }
    UpdatedMemory updated;
    updated.moved = body.size() == 1 && body.contains("space_id");
    updated.fields = collect_json_object_keys(body);
    const Json reply = client.patch_json(path, body, timeouts::kStandardSeconds);
    updated.id = std::string(json_member_text(reply, "id").value_or(args.id));
    updated.unit_type = args.unit_type;
    if (auto replied = json_member_text(reply, "unit_type")) {
        updated.unit_type = std::string(*replied);
    }
    context.emit([&] { return updated_json(updated); },
                 [&](TextOut& out) {
                     out << (updated.moved ? "Moved" : "Updated") << ": " << updated.id << '\n'
                         << "  fields: " << join_with_commas(updated.fields) << '\n';
                 });
}

}  // namespace tolv
