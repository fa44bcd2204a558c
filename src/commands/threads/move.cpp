// `threads move`: previews the move of the chosen threads to another Space, then (with --force, or
// --json) moves them with the same body.
#include "commands/threads/threads.h"
#include "core/space/bulk_move.h"

namespace tolv {
namespace {

constexpr BulkMoveKind kThreads{"threads move",
                                "thread",
                                "threads",
                                "thread_ids",
                                "exclude_thread_ids",
                                "/threads/bulk/move",
                                " thread(s) without --force (no interactive prompt in the CLI)",
                                false};

}  // namespace

void threads_move(const cli::ThreadMoveArgs& args, Context& context) {
    run_bulk_move(kThreads,
                  {args.id, args.target_space, args.target_space_id, args.all_in_space, args.all_in_space_id,
                   args.exclude_thread_ids, args.space, args.space_id, args.dry_run, args.force},
                  context);
}

}  // namespace tolv
