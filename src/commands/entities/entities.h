// Entry points of the `entities` handlers. Each gets its parsed record, the run's client, the --json
// flag and the run's streams.
#pragma once

#include "cli/grammar/entities.h"

namespace tolv {

class ApiClient;
struct Streams;

void entities_repair_timestamps(const cli::EntityTimestampRepairArgs& args, const ApiClient& client, bool json,
                                Streams& io);
void entities_delete(const cli::EntityDeleteArgs& args, const ApiClient& client, bool json, Streams& io);
void entities_merge(const cli::EntityMergeArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
