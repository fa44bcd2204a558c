// The `stats` family: one request, no verbs and no arguments.
#include "cli/family.h"

#include "commands/stats/stats.h"

namespace tolv {

extern const cli::Family stats_family;
const cli::Family stats_family{
    .name = "stats",
    .about = "Database statistics",
    .need = cli::SubcommandNeed::None,
    .road = cli::Road::Client,
    .run = cli::just<stats_show>,
};

}  // namespace tolv
