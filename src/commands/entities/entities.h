// The `entities` handlers. Without --force each one previews and prints the command that applies;
// with --force it applies (repair-timestamps after a fresh preview in the same run).
#pragma once

#include "commands/entities/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class TextOut;

void entities_repair_timestamps(const cli::EntityTimestampRepairArgs& args, Context& context);
void entities_merge(const cli::EntityMergeArgs& args, Context& context);
void entities_delete(const cli::EntityDeleteArgs& args, Context& context);

// "  memories preserved: yes", "  memory mentions: N", "  custom relations: N outgoing, N incoming",
// "  labels: N", "  communities: N", the counts from the reply's "counts" (0 unless a JSON integer of
// 0 or more).
void print_entity_impact(TextOut& out, const Json& reply);

}  // namespace tolv
