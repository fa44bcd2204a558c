// `memories move`: previews the move of the chosen memories to another Space, then (with --force, or
// --json) moves them with the same body.
#include <nlohmann/json.hpp>

#include "commands/bulk_move/bulk_move.h"
#include "commands/memories/memories.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

constexpr BulkMoveKind kMemories{"memories move", "memory", "memories", "memory_ids", "exclude_memory_ids"};

// Only a JSON boolean counts: the text "true" or the number 1 reads as false.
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
    // The count is used for messages only; a reply without an integer count reads as 0 and does
    // not stop the move.
    preview.count = json_member_i64(reply, "count").value_or(0);
    preview.limit_exceeded = is_json_true(reply, "limit_exceeded");
    if (const auto message = json_member_text(reply, "message")) {
        preview.message = std::string(*message);
    }
    return preview;
}

}  // namespace

void memories_move(const cli::MemMoveArgs& args, Context& context) {
    Json body;
    // Fills body and returns the target used in the printed results. The same body goes to both
    // requests below, so the preview describes the selection that is then moved.
    const std::string target =
        bulk_move_body(kMemories,
                       {args.id, args.target_space, args.target_space_id, args.all_in_space, args.all_in_space_id,
                        args.exclude_memory_ids, args.space, args.space_id},
                       context, body);
    const ApiClient& client = context.client();
    const Json reply = client.post_json("/memories/bulk/move/preview", body, timeouts::kStandardSeconds);
    const MovePreview preview = read_preview(reply);
    // Handled before the --force test, so a dry run needs no --force, and a selection over the
    // limit yields a note here instead of a refusal.
    if (args.dry_run) {
        std::optional<std::string> note;
        if (preview.limit_exceeded) {
            // The note is set even when the server gave no message, so an empty note still differs
            // from no note.
            note = preview.message.value_or("");
        }
        print_bulk_move_dry_run(context, kMemories, reply, preview.count, target, note);
        return;
    }
    // With --json the move goes ahead without --force.
    if (!args.force && !context.json()) {
        throw Error("refusing to move " + std::to_string(preview.count) +
                    " item(s) without --force (tolv has no interactive prompt; run it again with --force)");
    }
    // Comes after the --force test, so an oversized selection in text mode without --force reports
    // the missing --force first.
    if (preview.limit_exceeded) {
        context.refuse("selection_too_large", "Selection Too Large", preview.message.value_or("Too many memories."));
    }
    report_bulk_move(context, kMemories, client.post_json("/memories/bulk/move", body, timeouts::kWorkSeconds), target);
}

}  // namespace tolv
