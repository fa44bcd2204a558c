// The parsed command line: the root record `Cli` and the chosen top-level command `Commands`,
// one alternative per top-level command in declaration (and help) order.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/grammar/agents.h"
#include "cli/grammar/ask.h"
#include "cli/grammar/communities.h"
#include "cli/grammar/config.h"
#include "cli/grammar/connect.h"
#include "cli/grammar/context.h"
#include "cli/grammar/entities.h"
#include "cli/grammar/export.h"
#include "cli/grammar/feed.h"
#include "cli/grammar/fs.h"
#include "cli/grammar/graph.h"
#include "cli/grammar/import.h"
#include "cli/grammar/key.h"
#include "cli/grammar/labels.h"
#include "cli/grammar/library.h"
#include "cli/grammar/memories.h"
#include "cli/grammar/models.h"
#include "cli/grammar/ontology.h"
#include "cli/grammar/plugins.h"
#include "cli/grammar/resources.h"
#include "cli/grammar/rules.h"
#include "cli/grammar/schedules.h"
#include "cli/grammar/serve.h"
#include "cli/grammar/skills.h"
#include "cli/grammar/spaces.h"
#include "cli/grammar/team.h"
#include "cli/grammar/threads.h"
#include "cli/grammar/tui.h"
#include "cli/grammar/wiki.h"
#include "cli/grammar/working_memory.h"

namespace tolv::cli {

// Commands without arguments.
struct Status {};
struct Stats {};
struct Doctor {};
struct Tasks {};

using Commands = std::variant<Memories, Threads, Fs, ResourcesCommand, Status, Stats, KeyArgs, ConfigCommand,
                              ConnectArgs, Doctor, WorkingMemory, Context, Library, Communities, Wiki, Graph,
                              EntitiesCommand, LabelsCommand, FeedArgs, AskArgs, Spaces, Plugins, Models, ExportArgs,
                              ImportArgs, Skills, Schedules, Tasks, Agents, Rules, Ontology, TeamCommand, Tui, Serve>;

struct Cli {
    std::optional<std::string> api;  // --api-url / --api, as typed
    bool json = false;               // --json / -j, at any depth
    Commands command;
    // Names of the chosen commands from the top level down, aliases resolved ("memories", "search").
    std::vector<std::string> command_path;
};

}  // namespace tolv::cli
