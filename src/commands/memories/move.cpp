// `memories move`: previews the move of the chosen memories to another Space, then (with --force, or
// --json) moves them with the same body.
#include <nlohmann/json.hpp>

#include "commands/memories/memories.h"
#include "commands/provenance/agent_provenance.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr unsigned kPreviewTimeoutSeconds = 30;
constexpr unsigned kMoveTimeoutSeconds = 60;

// The move's target: one of the two target options is always given, so a Space always results.
std::string resolve_target_space(const cli::MemMoveArgs& args, const ApiClient& client) {
    auto target = resolve_space(args.target_space, args.target_space_id, client, {"--to-space", "--to-space-id"});
    if (!target) {
        throw Error("memories move needs --to-space or --to-space-id");
    }
    return *target;
}

// Only --space / --space-id scope the given ids; the run's default Space does not.
std::optional<std::string> resolve_scope_space(const cli::MemMoveArgs& args, const ApiClient& client) {
    if (!args.space && !args.space_id) {
        return std::nullopt;
    }
    return resolve_space(args.space, args.space_id, client);
}

// {"mode": "space", "source_space_id", "exclude_memory_ids" (always present)} for a whole Space, else
// {"mode": "ids", "memory_ids", "source_space_id" (only with a scope Space)}.
Json selection_json(const cli::MemMoveArgs& args, const std::optional<std::string>& scope, Context& context) {
    const std::vector<std::string> ids = dedupe_trimmed_ids(args.id);
    Json selection = Json::object();
    if (args.all_in_space || args.all_in_space_id) {
        if (!ids.empty()) {
            context.refuse("conflicting_selection", "Conflicting Selection",
                           "Pass memory IDs or --all-in-space, not both.");
        }
        const auto source = resolve_space(args.all_in_space, args.all_in_space_id, context.client(),
                                          {"--all-in-space", "--all-in-space-id"});
        if (!source) {
            throw Error("memories move needs --all-in-space or --all-in-space-id");
        }
        selection["mode"] = "space";
        selection["source_space_id"] = *source;
        selection["exclude_memory_ids"] = dedupe_trimmed_ids(args.exclude_memory_ids);
        return selection;
    }
    if (ids.empty()) {
        context.refuse("invalid_input", "Invalid Input", "Provide memory IDs or --all-in-space.");
    }
    selection["mode"] = "ids";
    selection["memory_ids"] = ids;
    if (scope) {
        selection["source_space_id"] = *scope;
    }
    return selection;
}

bool is_json_true(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    return member != nullptr && member->is_boolean() && member->get<bool>();
}

// What the preview says before anything moves.
struct MovePreview {
    std::int64_t count = 0;  // "count" when an integer
    bool limit_exceeded = false;
    std::optional<std::string> message;
};

MovePreview read_preview(const Json& reply) {
    MovePreview preview;
    preview.count = json_member_i64(reply, "count").value_or(0);
    preview.limit_exceeded = is_json_true(reply, "limit_exceeded");
    if (const auto message = json_member_text(reply, "message")) {
        preview.message = std::string(*message);
    }
    return preview;
}

// With --json the preview as received with "dry_run": true (in place when it has one already).
void print_dry_run(Context& context, const Json& reply, const MovePreview& preview, const std::string& target) {
    context.emit(
        [&] {
            Json object = reply.is_object() ? reply : Json::object();
            object["dry_run"] = true;
            return object;
        },
        [&](TextOut& out) {
            out << "Dry run \u2014 no changes will be made.\n";
            out << "  " << preview.count << " memories would move to " << target << ".\n";
            if (preview.limit_exceeded) {
                out << "  " << preview.message.value_or("") << '\n';
            }
        });
}

}  // namespace

void memories_move(const cli::MemMoveArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const std::string target = resolve_target_space(args, client);
    const std::optional<std::string> scope = resolve_scope_space(args, client);
    Json body = Json::object();
    body["selection"] = selection_json(args, scope, context);
    body["target_space_id"] = target;

    const Json reply = client.post_json("/memories/bulk/move/preview", body, kPreviewTimeoutSeconds);
    const MovePreview preview = read_preview(reply);
    if (args.dry_run) {
        print_dry_run(context, reply, preview, target);
        return;
    }
    if (!args.force && !context.json()) {
        throw Error("refusing to move " + std::to_string(preview.count) +
                    " item(s) without --force (tolv has no interactive prompt; run it again with --force)");
    }
    if (preview.limit_exceeded) {
        context.refuse("selection_too_large", "Selection Too Large", preview.message.value_or("Too many memories."));
    }

    const Json moved_reply = client.post_json("/memories/bulk/move", body, kMoveTimeoutSeconds);
    const std::int64_t moved = json_member_i64(moved_reply, "moved_count").value_or(0);
    const std::int64_t failed = json_member_i64(moved_reply, "failed_count").value_or(0);
    context.emit([&] { return moved_reply; },
                 [&](TextOut& out) {
                     if (failed != 0) {
                         context.err() << "Move completed with failures: Moved " << moved << ", failed " << failed
                                       << ".\n";
                     } else {
                         out << "Moved memories: " << moved << " to " << target << '\n';
                     }
                 });
    if (failed != 0) {
        // Some memories stayed where they were: the move did not do all it was asked.
        throw Exit{1};
    }
}

}  // namespace tolv
