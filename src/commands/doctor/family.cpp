// The `doctor` family: checks the connection end to end. It runs before any client exists and builds
// its own from the --api-url override and what it finds.
#include "cli/family.h"

#include "commands/doctor/doctor.h"

namespace tolv {

extern const cli::Family doctor_family;
const cli::Family doctor_family{
    .name = "doctor",
    .about =
        "Check the Orvane connection end to end: credential home, server reachability, API key validity, and per-tool "
        "registration (#1210)",
    .need = cli::SubcommandNeed::None,
    .road = cli::Road::ClientLess,
    .run = cli::just<doctor_command>,
};

}  // namespace tolv
