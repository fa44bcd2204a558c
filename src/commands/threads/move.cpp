// `threads move`: previews the move of the chosen threads to another Space, then (with --force, or
// --json) moves them with the same body.
#include <nlohmann/json.hpp>

#include "commands/bulk_move/bulk_move.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

constexpr BulkMoveKind kThreads{"threads move", "thread", "threads", "thread_ids", "exclude_thread_ids"};

}  // namespace

void threads_move(const cli::ThreadMoveArgs& args, Context& context) {
    Json body;
    const std::string target =
        bulk_move_body(kThreads,
                       {args.id, args.target_space, args.target_space_id, args.all_in_space, args.all_in_space_id,
                        args.exclude_thread_ids, args.space, args.space_id},
                       context, body);
    const ApiClient& client = context.client();
    const Json preview = client.post_json("/threads/bulk/move/preview", body, timeouts::kStandardSeconds);
    const std::int64_t count = json_member_i64(preview, "count").value_or(0);
    if (args.dry_run) {
        print_bulk_move_dry_run(context, kThreads, preview, count, target);
        return;
    }
    // --json is for agents and scripts, which cannot answer a prompt: it moves without --force.
    if (!args.force && !context.json()) {
        throw Error("refusing to move " + std::to_string(count) +
                    " thread(s) without --force (no interactive prompt in the CLI)");
    }
    report_bulk_move(context, kThreads, client.post_json("/threads/bulk/move", body, timeouts::kWorkSeconds), target);
}

}  // namespace tolv
