#include <nlohmann/json.hpp>
#include <ostream>

#include "commands/memories/lifecycle_refusal.h"
#include "commands/memories/memories.h"
#include "commands/memories/memory_ids.h"
#include "commands/memories/move_body.h"
#include "core/api/api_client.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/terminal_text.h"
#include "core/space/resolve_space.h"
#include "core/streams.h"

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

Json build_selection(const cli::MemMoveArgs& args, const std::optional<std::string>& scope, const ApiClient& client,
                     bool json, Streams& io) {
    const std::vector<std::string> ids = dedupe_memory_ids(args.id);
    if (args.all_in_space || args.all_in_space_id) {
        if (!ids.empty()) {
            refuse_memory_command(io, json, "conflicting_selection", "Conflicting Selection",
                                  "Pass memory IDs or --all-in-space, not both.");
        }
        const auto source = resolve_space(args.all_in_space, args.all_in_space_id, client, {"--all-in-space", "--all-in-space-id"});
        if (!source) {
            throw Error("memories move needs --all-in-space or --all-in-space-id");
        }
        return move_space_selection(*source, dedupe_memory_ids(args.exclude_memory_ids));
    }
    if (ids.empty()) {
        refuse_memory_command(io, json, "invalid_input", "Invalid Input", "Provide memory IDs or --all-in-space.");
    }
    return move_ids_selection(ids, scope);
}

bool is_json_true(const Json& value, std::string_view key) {
    const Json* member = json_member(value, key);
    return member != nullptr && member->is_boolean() && member->get<bool>();
}

void print_dry_run(const Json& preview, std::int64_t count, const std::string& target, bool json, Streams& io) {
    if (json) {
        Json object = preview.is_object() ? preview : Json::object();
        object["dry_run"] = true;
        print_json(io, object);
        return;
    }
    io.out << "Dry run \u2014 no changes will be made.\n";
    io.out << "  " << count << " memories would move to " << sanitize_for_terminal(target) << ".\n";
    if (is_json_true(preview, "limit_exceeded")) {
        io.out << "  " << sanitize_for_terminal(json_str_or_empty(preview, "message")) << '\n';
    }
}

}  // namespace

void memories_move(const cli::MemMoveArgs& args, const ApiClient& client, bool json, Streams& io) {
    const std::string target = resolve_target_space(args, client);
    const std::optional<std::string> scope = resolve_scope_space(args, client);
    const Json body = move_body(build_selection(args, scope, client, json, io), target);

    const Json preview = client.post_json("/memories/bulk/move/preview", body, kPreviewTimeoutSeconds);
    const std::int64_t count = json_member_i64(preview, "count").value_or(0);
    if (args.dry_run) {
        print_dry_run(preview, count, target, json, io);
        return;
    }
    if (!args.force && !json) {
        throw Error("refusing to move " + std::to_string(count) +
                    " item(s) without --force (tolv has no interactive prompt; run it again with --force)");
    }
    if (is_json_true(preview, "limit_exceeded")) {
        // The server's message reaches the terminal only through the sanitizer; JSON carries it as sent.
        const std::string_view message = json_member_text(preview, "message").value_or("Too many memories.");
        refuse_memory_command(io, json, "selection_too_large", "Selection Too Large",
                              json ? std::string(message) : sanitize_for_terminal(message));
    }

    const Json reply = client.post_json("/memories/bulk/move", body, kMoveTimeoutSeconds);
    const std::int64_t moved = json_member_i64(reply, "moved_count").value_or(0);
    const std::int64_t failed = json_member_i64(reply, "failed_count").value_or(0);
    if (json) {
        print_json(io, reply);
    } else if (failed != 0) {
        io.err << "Move completed with failures: Moved " << moved << ", failed " << failed << ".\n";
    } else {
        io.out << "Moved memories: " << moved << " to " << sanitize_for_terminal(target) << '\n';
    }
    if (failed != 0) {
        throw Exit{1};
    }
}

}  // namespace tolv
