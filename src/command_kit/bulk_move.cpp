#include "command_kit/bulk_move.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/json/text_lists.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// Fills `body` with {"selection", "target_space_id"} and returns the exact target Space ID.
std::string bulk_move_body(const BulkMoveKind& kind, const BulkMoveOptions& options, Context& context, Json& body) {
    const ApiClient& client = context.client();
    std::string target = required_space(options.target_space, options.target_space_id, client,
                                        {"--to-space", "--to-space-id"}, kind.command);
    std::optional<std::string> scope;
    if (options.space || options.space_id) {
        scope = resolve_space(options.space, options.space_id, client);
    }
    const std::vector<std::string> ids = dedupe_trimmed_ids(options.ids);
    const std::string singular(kind.singular);
    Json selection = Json::object();
    if (options.all_in_space || options.all_in_space_id) {
        if (!ids.empty()) {
            context.refuse("conflicting_selection", "Conflicting Selection",
                           "Pass " + singular + " IDs or --all-in-space, not both.");
        }
        selection["mode"] = "space";
        selection["source_space_id"] = required_space(options.all_in_space, options.all_in_space_id, client,
                                                      {"--all-in-space", "--all-in-space-id"}, kind.command);
        selection[std::string(kind.exclude_key)] = dedupe_trimmed_ids(options.exclude_ids);
    } else {
        if (ids.empty()) {
            context.refuse("invalid_input", "Invalid Input", "Provide " + singular + " IDs or --all-in-space.");
        }
        selection["mode"] = "ids";
        selection[std::string(kind.ids_key)] = ids;
        if (scope) {
            selection["source_space_id"] = *scope;
        }
    }
    body = Json::object();
    body["selection"] = std::move(selection);
    body["target_space_id"] = target;
    return target;
}

// The dry run: with --json the preview with "dry_run": true (in place when it has one), else the two
// lines and `note` when given.
void print_bulk_move_dry_run(Context& context, const BulkMoveKind& kind, const Json& preview, std::int64_t count,
                             const std::string& target, const std::optional<std::string>& note) {
    context.emit(
        [&] {
            Json object = preview.is_object() ? preview : Json::object();
            object["dry_run"] = true;
            return object;
        },
        [&](TextOut& out) {
            out << "Dry run \u2014 no changes will be made.\n";
            out << "  " << count << ' ' << kind.plural << " would move to " << target << ".\n";
            if (note) {
                out << "  " << *note << '\n';
            }
        });
}

// The move's reply: as it came with --json, else the moved count, or the failure line on stderr.
void report_bulk_move(Context& context, const BulkMoveKind& kind, const Json& reply, const std::string& target) {
    const std::int64_t moved = json_member_i64(reply, "moved_count").value_or(0);
    const std::int64_t failed = json_member_i64(reply, "failed_count").value_or(0);
    context.emit([&] { return reply; },
                 [&](TextOut& out) {
                     if (failed != 0) {
                         context.err() << "Move completed with failures: Moved " << moved << ", failed " << failed
                                       << ".\n";
                     } else {
                         out << "Moved " << kind.plural << ": " << moved << " to " << target << '\n';
                     }
                 });
    if (failed != 0) {
        // Some records stayed where they were: the move did not do all it was asked.
        throw Exit{1};
    }
}

}  // namespace

void run_bulk_move(const BulkMoveKind& kind, const BulkMoveOptions& options, Context& context) {
    Json body;
    const std::string target = bulk_move_body(kind, options, context, body);
    const ApiClient& client = context.client();
    const std::string path(kind.path);
    // The preview is a read: shown by a dry run as it came, the count and limit that gate a move otherwise.
    const Json preview = client.post_json(path + "/preview", body, timeouts::kStandardSeconds,
                                          options.dry_run ? ReplyRead::Any : ReplyRead::Object);
    const std::int64_t count = json_member_i64(preview, "count").value_or(0);
    const bool limit_exceeded = kind.honours_limit && json_member_true(preview, "limit_exceeded");
    const auto message = json_member_text(preview, "message");
    if (options.dry_run) {
        std::optional<std::string> note;
        if (limit_exceeded) {
            note = std::string(message.value_or(""));
        }
        print_bulk_move_dry_run(context, kind, preview, count, target, note);
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it moves without --force.
    if (!options.force && !context.json()) {
        throw Error("refusing to move " + std::to_string(count) + std::string(kind.force_refusal));
    }
    if (limit_exceeded) {
        context.refuse("selection_too_large", "Selection Too Large",
                       message ? std::string(*message) : "Too many " + std::string(kind.plural) + ".");
    }
    report_bulk_move(context, kind, client.post_json(path, body, timeouts::kWorkSeconds, ReplyRead::Result), target);
}

}  // namespace tolv
