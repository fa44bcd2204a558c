// Routes of the families whose handlers are not built yet.
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_threads(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_fs(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_resources(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_status(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_stats(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_key(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_config(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_connect(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_doctor(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_working_memory(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_context(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_library(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_communities(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_wiki(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_graph(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_entities(cli::Commands&, DispatchContext& context) { context.not_built(); }


void route_feed(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_ask(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_spaces(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_plugins(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_models(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_export(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_import(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_schedules(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_tasks(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_agents(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_rules(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_ontology(cli::Commands&, DispatchContext& context) { context.not_built(); }

void route_team(cli::Commands&, DispatchContext& context) { context.not_built(); }

}  // namespace tolv
