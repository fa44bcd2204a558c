#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/lifecycle_path.h"
#include "commands/memories/memories.h"
#include "commands/memories/unit_types.h"
#include "core/api/api_client.h"
#include "core/json/json_read.h"
#include "core/json/list_helpers.h"
#include "core/output/terminal_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kUpdateTimeoutSeconds = 30;

// Only what was asked for, in the server's key order. The Space is resolved between the fields and the
// unit type, so a Space name is looked up before the unit type is checked.
Json memory_update_request(const cli::MemUpdateArgs& args, const ApiClient& client) {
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

void print_no_updates(Streams& io, bool json) {
    if (json) {
        Json object = Json::object();
        object["error"] = "no_updates";
        object["message"] = "No updates specified";
        print_json(io, object);
    } else {
        io.out << "No updates specified\n";
    }
}

}  // namespace

void memories_update(const cli::MemUpdateArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string path = checked_memory_path(args.id, "", io, json);
    const Json body = memory_update_request(args, client);
    if (body.empty()) {
        // Nothing was asked to change: reported, and still a success.
        print_no_updates(io, json);
        return;
    }
    const bool moved = body.size() == 1 && body.contains("space_id");
    const std::vector<std::string> fields = collect_json_object_keys(body);
    const Json reply = client.patch_json(path, body, kUpdateTimeoutSeconds);
    const std::string id(json_member_text(reply, "id").value_or(args.id));
    std::optional<std::string> unit_type = args.unit_type;
    if (auto replied = json_member_text(reply, "unit_type")) {
        unit_type = std::string(*replied);
    }
    if (json) {
        Json out = Json::object();
        out["success"] = true;
        out["id"] = id;
        out["action"] = moved ? "moved" : "updated";
        out["updated_fields"] = fields;
        if (unit_type) {
            out["unit_type"] = *unit_type;
        }
        print_json(io, out);
        return;
    }
    io.out << (moved ? "Moved" : "Updated") << ": " << sanitize_for_terminal(id) << '\n';
    io.out << "  fields: ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        io.out << (i == 0 ? "" : ", ") << fields[i];
    }
    io.out << '\n';
}

}  // namespace tolv
