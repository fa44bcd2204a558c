// Moving stored records to another Space through the server's bulk-move endpoints, shared by
// `memories move` and `threads move`: the same selection (the named ids, or a whole Space less some
// ids), the same preview first, and the same report of the move.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class Context;

// The record kind the command moves.
struct BulkMoveKind {
    std::string_view command;      // "memories move"
    std::string_view singular;     // "memory"
    std::string_view plural;       // "memories"
    std::string_view ids_key;      // "memory_ids"
    std::string_view exclude_key;  // "exclude_memory_ids"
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
};

// Fills `body` with {"selection", "target_space_id"}, sent to the preview and to the move, and returns
// the exact target Space ID. Resolves the target, then the Space of the named ids (only when given; the run's default Space does
// not apply), then chooses the selection. Naming no ids and no whole Space, or both, is refused (exit
// 1) after the Spaces are resolved and before any move request.
std::string bulk_move_body(const BulkMoveKind& kind, const BulkMoveOptions& options, Context& context, Json& body);

// The dry run: with --json the preview with "dry_run": true (in place when it has one), else the two
// lines and `note` when given.
void print_bulk_move_dry_run(Context& context, const BulkMoveKind& kind, const Json& preview, std::int64_t count,
                             const std::string& target, const std::optional<std::string>& note = std::nullopt);

// The move's reply: as it came with --json, else the moved count, or the failure line on stderr.
// Failed moves end the run with exit code 1 in both modes.
void report_bulk_move(Context& context, const BulkMoveKind& kind, const Json& reply, const std::string& target);

}  // namespace tolv
