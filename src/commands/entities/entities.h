// The `entities` handlers. Without --force each one previews and prints the command that applies;
// with --force it applies (repair-timestamps after a fresh preview in the same run).
#pragma once

#include "commands/entities/args.h"

namespace tolv {

class Context;

void entities_repair_timestamps(const cli::EntityTimestampRepairArgs& args, Context& context);
void entities_merge(const cli::EntityMergeArgs& args, Context& context);
void entities_delete(const cli::EntityDeleteArgs& args, Context& context);

}  // namespace tolv
