#include "core/dispatch/run_command.h"

#include "cli/grammar/top_level.h"
#include "core/dispatch/dispatch_context.h"
#include "core/error.h"

namespace tolv {

void run_command(cli::Cli cli, Streams& io, const Env& env) {
    DispatchContext context(io, env, cli.json, cli.api, cli.command_path);
    const auto& entry = cli::top_level_commands()[cli.command.index()];
    // On the client road the client is built before the handler, also for commands that then send
    // nothing, so a bad connection setting fails every such command alike.
    if (entry.road == cli::Road::Client) {
        context.build_client();
    }
    entry.run(cli.command, context);
}

}  // namespace tolv
