// The `doctor` family: checks the connection end to end. It runs before any client exists and will
// build its own from the --api-url override and what it finds; its handler is not built yet.
#include "cli/family.h"

namespace tolv {

extern const cli::Family doctor_family;
const cli::Family doctor_family{
    .name = "doctor",
    .hidden_aliases = {},
    .about =
        "Check the Orvane connection end to end: credential home, server reachability, API key validity, and per-tool "
        "registration (#1210)",
    .long_about = "",
    .need = cli::SubcommandNeed::None,
    .declare = nullptr,
    .road = cli::Road::ClientLess,
    .run = cli::verb_not_built,
};

}  // namespace tolv
