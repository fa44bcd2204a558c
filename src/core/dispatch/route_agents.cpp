/*
 * Passes a parsed agents command to the handler for its subcommand, with the run's client, JSON
 * flag and streams. The client is fetched first, so it must have been built before routing, even
 * for a plain listing.
 */
#include "commands/agents/agents.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_agents(cli::Commands& command, DispatchContext& context) {
    using A = cli::AgentsCommand;
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& agents = std::get<cli::Agents>(command);
    // `agents` with no subcommand lists, just as `agents list` does.
    if (!agents.command) {
        agents_list(c, j, io);
        return;
    }
    // There is no catch-all handler, so a new alternative in the variant does not compile until it
    // gets its own line.
    std::visit(Overloaded{
                   [&](const A::List&) { agents_list(c, j, io); },
                   [&](const A::Show& v) { agents_show(v.args, c, j, io); },
                   [&](const A::Enroll& v) { agents_enroll(v.args, c, j, io); },
                   [&](const A::Set& v) { agents_set(v.args, c, j, io); },
                   [&](const A::Upsert& v) { agents_upsert(v.args, c, j, io); },
                   [&](const A::Delete& v) { agents_delete(v.args, c, j, io); },
                   [&](const A::Export& v) { agents_export(v.args, c, j, io); },
                   [&](const A::Import& v) { agents_import(v.args, c, j, io); },
               },
               agents.command->value);
}

}  // namespace tolv
