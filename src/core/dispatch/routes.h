// One route per top-level command: picks the handler of the chosen subcommand and hands it what it
// needs. The table of top-level commands points at these.
#pragma once

#include "cli/commands.h"

namespace tolv {

// A forward declaration is enough, as the routes take the context by reference.
class DispatchContext;

// The routes share one signature so that the command table can hold them and `run_command` can
// call any of them alike. `run_command` picks the table entry by the index of the command variant,
// so the table must keep the variant's order; a route given another command's alternative throws
// from its `std::get`.
void route_memories(cli::Commands& command, DispatchContext& context);
void route_threads(cli::Commands& command, DispatchContext& context);
void route_fs(cli::Commands& command, DispatchContext& context);
void route_resources(cli::Commands& command, DispatchContext& context);
void route_status(cli::Commands& command, DispatchContext& context);
void route_stats(cli::Commands& command, DispatchContext& context);
void route_key(cli::Commands& command, DispatchContext& context);
// Builds the client itself, and only for the verbs that talk to the server.
void route_config(cli::Commands& command, DispatchContext& context);
void route_connect(cli::Commands& command, DispatchContext& context);
// Passes on the api override instead of a client.
void route_doctor(cli::Commands& command, DispatchContext& context);
// Resolves the Space selection first, even when no subcommand is given.
void route_working_memory(cli::Commands& command, DispatchContext& context);
void route_context(cli::Commands& command, DispatchContext& context);
void route_library(cli::Commands& command, DispatchContext& context);
void route_communities(cli::Commands& command, DispatchContext& context);
void route_wiki(cli::Commands& command, DispatchContext& context);
void route_graph(cli::Commands& command, DispatchContext& context);
void route_entities(cli::Commands& command, DispatchContext& context);
void route_labels(cli::Commands& command, DispatchContext& context);
void route_feed(cli::Commands& command, DispatchContext& context);
void route_ask(cli::Commands& command, DispatchContext& context);
void route_spaces(cli::Commands& command, DispatchContext& context);
// Does not read the parsed command, and passes no client to its handler.
void route_plugins(cli::Commands& command, DispatchContext& context);
void route_models(cli::Commands& command, DispatchContext& context);
void route_export(cli::Commands& command, DispatchContext& context);
void route_import(cli::Commands& command, DispatchContext& context);
// Prints a fixed list of verbs and calls no handler.
void route_skills(cli::Commands& command, DispatchContext& context);
void route_schedules(cli::Commands& command, DispatchContext& context);
void route_tasks(cli::Commands& command, DispatchContext& context);
void route_agents(cli::Commands& command, DispatchContext& context);
void route_rules(cli::Commands& command, DispatchContext& context);
void route_ontology(cli::Commands& command, DispatchContext& context);
void route_team(cli::Commands& command, DispatchContext& context);
void route_tui(cli::Commands& command, DispatchContext& context);
// Takes the host and port from the parsed command; the rest comes from the context.
void route_serve(cli::Commands& command, DispatchContext& context);

}  // namespace tolv
