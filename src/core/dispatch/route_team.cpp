/*
 * Runs the team command, whose one verb is `whoami`, with the run's client.
 */
#include "commands/team/team.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_team(cli::Commands& command, DispatchContext& context) {
    // A visit over a single alternative keeps the compile-time check for later verbs.
    std::visit(Overloaded{
                   [&](const cli::TeamCommand::Whoami&) { team_whoami(context.client(), context.json, context.io); },
               },
               std::get<cli::TeamCommand>(command).value);
}

}  // namespace tolv
