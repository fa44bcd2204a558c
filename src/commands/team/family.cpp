// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/team.h"
#include "commands/team/team.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void team_run(cli::ArgMatches& matches, Context& context) {
    const cli::TeamCommand record = cli::team_from_arg_matches(matches);
    std::visit(Overloaded{
                   [&](const cli::TeamCommand::Whoami&) { team_whoami(context.client(), context.json(), context.streams()); },
               },
               record.value);
}

}  // namespace

extern const cli::Family team_family;
const cli::Family team_family{"team", {}, "Team workspace \u2014 who this key acts as on the connected server", "", cli::SubcommandNeed::Required, cli::team_augment, cli::Road::Client, team_run};

}  // namespace tolv
