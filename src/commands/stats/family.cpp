// The `stats` family: the database statistics of the server. Its handler is not built yet.
#include "cli/family.h"

namespace tolv {

extern const cli::Family stats_family;
const cli::Family stats_family{
    .name = "stats",
    .hidden_aliases = {},
    .about = "Database statistics",
    .long_about = "",
    .need = cli::SubcommandNeed::None,
    .declare = nullptr,
    .road = cli::Road::Client,
    .run = cli::verb_not_built,
};

}  // namespace tolv
