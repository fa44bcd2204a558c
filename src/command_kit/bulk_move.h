// Moving stored records to another Space through the server's bulk-move endpoints, the one flow of
// `memories move` and `threads move`: the same selection (the named ids, or a whole Space less some
// ids), the preview first, then the dry run's report, the refusal without --force, or the move and its
// report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

class Context;

// The record kind the command moves.
struct BulkMoveKind {
    std::string_view command;      // "memories move"
    std::string_view singular;     // "memory"
    std::string_view plural;       // "memories"
    std::string_view ids_key;      // "memory_ids"
    std::string_view exclude_key;  // "exclude_memory_ids"
    // The move endpoint; the preview is the same path followed by "/preview".
    std::string_view path;  // "/memories/bulk/move"
    // What follows "refusing to move {count}" when neither --force nor --json is given.
    std::string_view force_refusal;
    // Whether a preview that reports limit_exceeded stops the move (and its message notes a dry run).
    bool honours_limit = false;
};

// The command line's choice, as typed.
struct BulkMoveOptions {
    const std::vector<std::string>& ids;
    const std::optional<std::string>& target_space;
    const std::optional<std::string>& target_space_id;
    const std::optional<std::string>& all_in_space;
    const std::optional<std::string>& all_in_space_id;
    const std::vector<std::string>& exclude_ids;
    const std::optional<std::string>& space;  // the Space the named ids are in
    const std::optional<std::string>& space_id;
    bool dry_run = false;
    bool force = false;
};

// Resolves the target Space, then the Space of the named ids (only when given; the run's default
// Space does not apply), then chooses the selection: naming no ids and no whole Space, or both, is
// refused (exit 1) before any move request. The body {"selection", "target_space_id"} goes to the
// preview (30 s) and then to the move (60 s).
//
// A dry run prints the preview: with --json the preview with "dry_run": true (in place when it has
// one), else "Dry run — no changes will be made.", "  {count} {plural} would move to {target}." and,
// when the kind honours the limit and the preview exceeds it, the preview's message. Without --force
// or --json the command fails before moving; --json is for agents and scripts, which cannot answer a
// prompt: it moves without --force. A preview over the limit is then refused ("Selection Too
// Large"). The move's reply is printed as it came with --json, else as the moved count, or the
// failure line on stderr; failed moves end the run with exit code 1 in both modes.
void run_bulk_move(const BulkMoveKind& kind, const BulkMoveOptions& options, Context& context);

}  // namespace tolv
