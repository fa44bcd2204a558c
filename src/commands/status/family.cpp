// The `status` family: server health and version, with where the run's base URL came from. Its
// handler is not built yet.
#include "cli/family.h"

namespace tolv {
namespace {

void run(cli::ArgMatches&, Context& context) {
    cli::verb_not_built(context);
}

}  // namespace

extern const cli::Family status_family;
const cli::Family status_family{
    "status", {}, "Server health + version", "", cli::SubcommandNeed::None, nullptr, cli::Road::Client, run};

}  // namespace tolv
