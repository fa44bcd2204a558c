/*
 * Holds the table of top-level commands, which is the single source for their names, aliases,
 * help, arguments, readers and routes. A row's augment function declares what the command accepts,
 * its reader turns the matches into one alternative of Commands, and its route function is kept
 * beside them for dispatch. Family readers nest: `threads list` becomes a Commands holding a
 * Threads, which in turn holds a ThreadListArgs. The rows are constant and handed out as a view,
 * so no caller can add or alter a command at run time.
 */
#include "cli/grammar/top_level.h"

#include <array>

#include "cli/grammar/reading.h"
#include "core/dispatch/routes.h"

namespace tolv::cli {
namespace {

// Wraps a reader that returns its own record type so that all rows share one function type. The
// matches are passed as non-const because readers such as threads_from_arg_matches and
// team_from_arg_matches hand them on to required_subcommand as a mutable reference.
template <class Record, Record (*Reader)(ArgMatches&)>
Commands read_with(ArgMatches& matches) {
    // Building in place by type needs Record to be exactly one alternative of Commands; a row
    // whose record is not listed there fails to compile.
    return Commands{std::in_place_type<Record>, Reader(matches)};
}

// For commands that take no arguments of their own. It ignores the matches and has the same
// signature as read_with, so the code that calls a row's reader needs no special case.
template <class Record>
Commands read_nothing(ArgMatches&) {
    // Record is value-initialized, so it must be constructible without arguments.
    return Commands{std::in_place_type<Record>};
}

// The alias lists are named arrays at namespace scope, so they live as long as the program and a
// row can refer to them without owning a copy. A command without aliases has empty braces in its
// row instead. No alias repeats another one or a command name; a new one should keep to that, or
// the same word would stand for two commands.
constexpr std::string_view alias_m[] = {"m"};
constexpr std::string_view alias_t[] = {"t"};
constexpr std::string_view alias_resource[] = {"resource"};
constexpr std::string_view alias_wm[] = {"wm"};
constexpr std::string_view alias_ctx[] = {"ctx"};
// The single letters "s" and "l" belong to `library`, so `skills`, `spaces`, `stats`, `status`,
// `schedules`, `serve` and `labels` have no one-letter form.
constexpr std::string_view alias_library[] = {"s", "lib", "l", "sources"};
constexpr std::string_view alias_c[] = {"c"};
constexpr std::string_view alias_w[] = {"w"};
constexpr std::string_view alias_g[] = {"g"};
constexpr std::string_view alias_e[] = {"e"};
constexpr std::string_view alias_f[] = {"f"};

using N = SubcommandNeed;

// Rows are filled by position: name, aliases, short and long help, subcommand need, augment,
// reader, road and route. The four rows with a null augment (`status`, `stats`, `doctor`, `tasks`)
// are the ones that use read_nothing, so whoever calls augment must check for null first. The need
// must agree with the reader: `threads` and `team` are Required because their readers call
// required_subcommand. `config` alone is Road::Mixed, and `connect`, `doctor`, `tui` and `serve`
// are Road::ClientLess. Adding a row means raising the count, since a short list would leave an
// entry with null functions.
const std::array<TopLevelCommand, 34> table{{
    {"memories", alias_m, "Memory operations (search/add/show/list)", "", N::Required, memories_augment,
     read_with<Memories, memories_from_arg_matches>, Road::Client, route_memories},
    {"threads", alias_t, "Thread operations (list/search/show)", "", N::Required, threads_augment,
     read_with<Threads, threads_from_arg_matches>, Road::Client, route_threads},
    {"fs", {}, "Vantorel FS for agents and scripts (ls/cat/find/grep/recall/stat/capabilities)", "", N::Required,
     fs_augment, read_with<Fs, fs_from_arg_matches>, Road::Client, route_fs},
    {"resources", alias_resource, "Resolve stable vantorelorvane:// references from handoffs and agent output", "",
     N::Required, resources_augment, read_with<ResourcesCommand, resources_from_arg_matches>, Road::Client, route_resources},
    {"status", {}, "Server health + version", "", N::None, nullptr, read_nothing<Status>, Road::Client, route_status},
    {"stats", {}, "Database statistics", "", N::None, nullptr, read_nothing<Stats>, Road::Client, route_stats},
    {"key", {}, "Show or rotate the Farlink API key", "", N::None, key_augment, read_with<KeyArgs, key_from_arg_matches>, Road::Client, route_key},
    {"config", {}, "Client connection config (get/set the API URL + key) + provider/mcp", "", N::Required,
     config_augment, read_with<ConfigCommand, config_from_arg_matches>, Road::Mixed, route_config},
    {"connect", {},
     "One command from \"has a connect link\" to \"AI tools have memory\": save the server credential, then wire up "
     "installed AI tools (#1210)",
     "", N::None, connect_augment, read_with<ConnectArgs, connect_from_arg_matches>, Road::ClientLess, route_connect},
    {"doctor", {},
     "Check the Orvane connection end to end: credential home, server reachability, API key validity, and per-tool "
     "registration (#1210)",
     "", N::None, nullptr, read_nothing<Doctor>, Road::ClientLess, route_doctor},
    {"working-memory", alias_wm, "Working Memory \u2014 daily focus surface", "", N::Optional, working_memory_augment,
     read_with<WorkingMemory, working_memory_from_arg_matches>, Road::Client, route_working_memory},
    {"context", alias_ctx, "Owner/agent/space/rules context bundle (session-start surface)", "", N::Optional,
     context_augment, read_with<Context, context_from_arg_matches>, Road::Client, route_context},
    {"library", alias_library, "Library \u2014 files, web pages, notes, and other artifacts (alias: s, lib, l)", "",
     N::Optional, library_augment, read_with<Library, library_from_arg_matches>, Road::Client, route_library},
    {"communities", alias_c, "Kdiredava communities \u2014 topic clusters", "", N::Optional, communities_augment,
     read_with<Communities, communities_from_arg_matches>, Road::Client, route_communities},
    {"wiki", alias_w, "LLM Wiki \u2014 read pages, export, list topics", "", N::Optional, wiki_augment,
     read_with<Wiki, wiki_from_arg_matches>, Road::Client, route_wiki},
    {"graph", alias_g, "Kdiredava graph operations (expand/evolves)", "", N::Optional, graph_augment,
     read_with<Graph, graph_from_arg_matches>, Road::Client, route_graph},
    {"entities", alias_e, "Kdiredava entity lifecycle operations", "", N::Required, entities_augment,
     read_with<EntitiesCommand, entities_from_arg_matches>, Road::Client, route_entities},
    {"labels", {}, "Label lifecycle operations with preview-bound apply guards", "", N::Required, labels_augment,
     read_with<LabelsCommand, labels_from_arg_matches>, Road::Client, route_labels},
    {"feed", alias_f, "Activity feed \u2014 what was saved, learned, or ingested", "", N::Optional, feed_augment,
     read_with<FeedArgs, feed_from_arg_matches>, Road::Client, route_feed},
    {"ask", {}, "Ask a grounded question across Memories, conversations, Library, and graph", "", N::None,
     ask_augment, read_with<AskArgs, ask_from_arg_matches>, Road::Client, route_ask},
    {"spaces", {}, "Manage shared memory-space profiles", "", N::Optional, spaces_augment,
     read_with<Spaces, spaces_from_arg_matches>, Road::Client, route_spaces},
    {"plugins", {}, "Plugin management (check for updates)", "", N::Optional, plugins_augment,
     read_with<Plugins, plugins_from_arg_matches>, Road::Client, route_plugins},
    {"models", {}, "Embedding model management (status/download/reindex)", "", N::Optional, models_augment,
     read_with<Models, models_from_arg_matches>, Road::Client, route_models},
    {"export", {}, "Export data to folder/zip (experimental)", "", N::None, export_augment,
     read_with<ExportArgs, export_from_arg_matches>, Road::Client, route_export},
    {"import", {}, "Import data from folder/zip (experimental)", "", N::None, import_augment,
     read_with<ImportArgs, import_from_arg_matches>, Road::Client, route_import},
    {"skills", {}, "Discover, manage, and connect your AI skills", "", N::Optional, skills_augment,
     read_with<Skills, skills_from_arg_matches>, Road::Client, route_skills},
    {"schedules", {}, "Durable recurring Quorel automations", "", N::Optional, schedules_augment,
     read_with<Schedules, schedules_from_arg_matches>, Road::Client, route_schedules},
    {"tasks", {}, "What is in flight: running, queued, scheduled once, and recurring",
     "What is in flight: running, queued, scheduled once, and recurring.\n\nA read-only view over work that already "
     "exists elsewhere. Pause or resume a recurring task with `tolv schedules`; this command only shows.",
     N::None, nullptr, read_nothing<Tasks>, Road::Client, route_tasks},
    {"agents", {}, "Named agent identities consumed by Context Bundle",
     "Named agent identities consumed by Context Bundle.\n\nEnroll a new identity with `enroll` (create-only), edit "
     "an enrolled one with `set`, and move an identity between machines with `export`/`import`.",
     N::Optional, agents_augment, read_with<Agents, agents_from_arg_matches>, Road::Client, route_agents},
    {"rules", {}, "Always-on guidance rules consumed by Context Bundle", "", N::Optional, rules_augment,
     read_with<Rules, rules_from_arg_matches>, Road::Client, route_rules},
    {"ontology", {}, "Kdiredava ontology: your graph's vocabulary of types (show/draft/apply/proposals/retype)", "",
     N::Optional, ontology_augment, read_with<Ontology, ontology_from_arg_matches>, Road::Client, route_ontology},
    {"team", {}, "Team workspace \u2014 who this key acts as on the connected server", "", N::Required, team_augment,
     read_with<TeamCommand, team_from_arg_matches>, Road::Client, route_team},
    {"tui", {}, "Launch the built-in interactive TUI", "", N::None, tui_augment, read_with<Tui, tui_from_arg_matches>, Road::ClientLess, route_tui},
    {"serve", {},
     "Run the backend server (headless / self-hosted). Execs the sibling `tolv-server` binary. This is what a "
     "systemd unit's `ExecStart` runs; for the managed lifecycle (install/start/stop/status/uninstall) use `tolv "
     "service install`. `serve` stays as-is so existing units keep working",
     "", N::None, serve_augment, read_with<Serve, serve_from_arg_matches>, Road::ClientLess, route_serve},
}};

}  // namespace

// Returns a view of the static table, not a copy, so pointers to its rows stay valid for the rest
// of the program. Callers see the rows in the order written above.
std::span<const TopLevelCommand> top_level_commands() { return table; }

}  // namespace tolv::cli
