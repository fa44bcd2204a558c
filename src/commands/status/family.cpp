// The `status` family: server health and version, with where the run's base URL came from.
#include "cli/family.h"
#include "commands/status/status.h"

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
    .run = status_show,
};

}  // namespace tolv
