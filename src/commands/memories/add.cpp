#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/add_content.h"
#include "commands/memories/add_request.h"
#include "commands/memories/memories.h"
#include "commands/memories/unit_types.h"
#include "core/api/api_client.h"
#include "core/json/json_read.h"
#include "core/output/terminal_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

namespace tolv {
namespace {

constexpr unsigned kCreateTimeoutSeconds = 60;

// What the reply of POST /memories says about the stored memory.
struct CreatedMemory {
    std::string id;
    std::string action;
    std::optional<std::string> unit_type;  // the reply's, else the one asked for
    std::string title;                     // the reply's, else the one asked for
};

CreatedMemory read_created_memory(const Json& reply, const cli::MemAddArgs& args) {
    static const Json kMissing;
    const Json* member = json_member(reply, "memory");
    const Json& memory = member != nullptr ? *member : kMissing;
    CreatedMemory created;
    if (auto id = json_member_text(memory, "id")) {
        created.id = *id;
    } else if (auto memory_id = json_member_text(reply, "memory_id")) {
        created.id = *memory_id;
    } else {
        created.id = json_str_or_empty(reply, "id");
    }
    created.action = std::string(json_member_text(reply, "action").value_or("created"));
    if (auto unit_type = json_member_text(memory, "unit_type")) {
        created.unit_type = std::string(*unit_type);
    } else {
        created.unit_type = args.unit_type;
    }
    if (auto title = json_member_text(memory, "title")) {
        created.title = *title;
    } else {
        created.title = args.title.value_or("");
    }
    return created;
}

void print_created_text(const CreatedMemory& created, const cli::MemAddArgs& args,
                        const std::vector<std::string_view>& labels, Streams& io) {
    io.out << (created.action == "updated" ? "Updated" : "Created") << ": " << sanitize_for_terminal(created.id)
           << '\n';
    if (args.title) {
        io.out << "  title: " << *args.title << '\n';
    }
    if (created.unit_type && *created.unit_type != kDefaultUnitType) {
        io.out << "  type: " << sanitize_for_terminal(*created.unit_type) << '\n';
    }
    if (!labels.empty()) {
        io.out << "  labels: ";
        for (std::size_t i = 0; i < labels.size(); ++i) {
            io.out << (i == 0 ? "" : ", ") << labels[i];
        }
        io.out << '\n';
    }
}

}  // namespace

void memories_add(const cli::MemAddArgs& args, const ApiClient& client, bool json, Streams& io) {
    if (args.unit_type) {
        require_unit_type(*args.unit_type);
    }
    const std::string content = read_add_content(args, io.in);
    const auto labels = cli::collect_label_args(args.labels);
    Json body = memory_create_request(args, content, labels, client.env());
    if (auto space_id = resolve_space(args.space, args.space_id, client)) {
        body["space_id"] = std::move(*space_id);
    }
    if (args.contribute) {
        body["contribution"] = Json::object({{"act", "copy"}});
    }
    const Json reply = client.post_json("/memories", body, kCreateTimeoutSeconds);
    const CreatedMemory created = read_created_memory(reply, args);
    if (json) {
        Json out = Json::object();
        out["success"] = true;
        out["id"] = created.id;
        out["action"] = created.action;
        out["title"] = created.title;
        out["unit_type"] = created.unit_type ? Json(*created.unit_type) : Json(nullptr);
        print_json(io, out);
        return;
    }
    print_created_text(created, args, labels, io);
}

}  // namespace tolv
