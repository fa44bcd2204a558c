/*
 * Dispatches the rule subcommands with the run's client, and falls back to listing rules when none
 * is given.
 */
#include "commands/rules/rules.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_rules(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& rules = std::get<cli::Rules>(command);
    if (!rules.command) {
        cli::RulesListArgs defaults;
        // The bare command lists with no scope and with `all` off. Both are set explicitly, so the
        // result does not hang on the struct's own defaults.
        defaults.scope.reset();
        defaults.all = false;
        rules_list(defaults, c, j, io);
        return;
    }
    // `RulesReview` is matched by type alone; its handler takes no arguments.
    std::visit(Overloaded{
                   [&](const cli::RulesListArgs& a) { rules_list(a, c, j, io); },
                   [&](const cli::RulesShowArgs& a) { rules_show(a, c, j, io); },
                   [&](const cli::RulesReview&) { rules_review(c, j, io); },
                   [&](const cli::RulesUpsertArgs& a) { rules_upsert(a, c, j, io); },
                   [&](const cli::RulesDeleteArgs& a) { rules_delete(a, c, j, io); },
               },
               *rules.command);
}

}  // namespace tolv
