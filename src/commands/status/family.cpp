// The `status` family: server health and version, with where the run's base URL came from. Its
// handler is not built yet.
#include "cli/family.h"

namespace tolv {

extern const cli::Family status_family;
const cli::Family status_family{
    .name = "status",
    .hidden_aliases = {},
    .about = "Server health + version",
    .long_about = "",
    .need = cli::SubcommandNeed::None,
    .declare = nullptr,
    .road = cli::Road::Client,
    .run = cli::verb_not_built,
};

}  // namespace tolv
