// The `connect` family: a connect link or a URL and key pair, and what to do with the local AI tools.
#include "cli/family.h"

#include "commands/connect/connect.h"

namespace tolv {

extern const cli::Family connect_family;
const cli::Family connect_family{
    .name = "connect",
    .about =
        "One command from \"has a connect link\" to \"AI tools have memory\": save the server credential, then wire up "
        "installed AI tools (#1210)",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_record<cli::ConnectArgs>,
    .road = cli::Road::ClientLess,
    .run = cli::read_and_run<connect_command>,
};

}  // namespace tolv
