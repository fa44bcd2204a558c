/*
 * Gives each of the three entity verbs a body that only hands its full command name to
 * `handler_not_built`, reading none of its parameters.
 */
#include "commands/entities/entities.h"

#include "commands/pending.h"

namespace tolv {

void entities_repair_timestamps(const cli::EntityTimestampRepairArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("entities repair-timestamps");
}

void entities_delete(const cli::EntityDeleteArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("entities delete");
}

void entities_merge(const cli::EntityMergeArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("entities merge");
}

}  // namespace tolv
