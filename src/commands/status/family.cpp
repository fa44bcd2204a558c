// The `status` family: server health and version, with where the run's base URL came from.
#include "cli/family.h"

#include "commands/status/status.h"

namespace tolv {

extern const cli::Family status_family;
const cli::Family status_family{
    .name = "status",
    .about = "Server health + version",
    .need = cli::SubcommandNeed::None,
    .road = cli::Road::Client,
    .run = status_show,
};

}  // namespace tolv
