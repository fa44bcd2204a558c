// The `graph` family: the graph around a memory and its version chain.
#include "cli/family.h"

#include "commands/graph/args.h"
#include "commands/graph/graph.h"
#include "core/context.h"

namespace tolv {
namespace {

constexpr std::string_view graph_aliases[] = {"g"};

const cli::Verb graph_verbs[] = {
    {"expand", "Expand graph neighborhood around a memory", cli::handler<graph_expand>},
    {"evolves", "Show EVOLVES version chain for a memory", cli::handler<graph_evolves>},
};

// Optional for the parser; without a verb the family answers with its usage line.
constexpr char usage[] = "usage: tolv graph <expand|evolves>";

}  // namespace

extern const cli::Family graph_family;
const cli::Family graph_family{
    .name = "graph",
    .hidden_aliases = graph_aliases,
    .about = "Kdiredava graph operations (expand/evolves)",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<graph_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or_usage<graph_verbs, usage>,
};

}  // namespace tolv
