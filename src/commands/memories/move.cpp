// `memories move`: previews the move of the chosen memories to another Space, then (with --force, or
// --json) moves them with the same body, unless the preview says the selection is too large.
#include "commands/memories/memories.h"
#include "core/space/bulk_move.h"

namespace tolv {
namespace {

constexpr BulkMoveKind kMemories{"memories move",
                                 "memory",
                                 "memories",
                                 "memory_ids",
                                 "exclude_memory_ids",
                                 "/memories/bulk/move",
                                 " item(s) without --force (tolv has no interactive prompt; run it again with --force)",
                                 true};

}  // namespace

void memories_move(const cli::MemMoveArgs& args, Context& context) {
    run_bulk_move(kMemories,
                  {args.id, args.target_space, args.target_space_id, args.all_in_space, args.all_in_space_id,
                   args.exclude_memory_ids, args.space, args.space_id, args.dry_run, args.force},
                  context);
}

}  // namespace tolv
