// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/graph.h"
#include "commands/graph/graph.h"
#include "commands/wiki/wiki.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view graph_aliases[] = {"g"};

void graph_run(cli::ArgMatches& matches, Context& context) {
    const cli::Graph record = cli::graph_from_arg_matches(matches);
    const auto& graph = record;
    if (!graph.command) {
        context.usage_exit("usage: tolv graph <expand|evolves>");
    }
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    std::visit(Overloaded{
                   [&](const cli::GraphExpandArgs& a) { graph_expand(a, c, j, io); },
                   [&](const cli::GraphEvolvesArgs& a) { graph_evolves(a, c, j, io); },
               },
               *graph.command);
}

}  // namespace

extern const cli::Family graph_family;
const cli::Family graph_family{"graph", graph_aliases, "Kdiredava graph operations (expand/evolves)", "", cli::SubcommandNeed::Optional, cli::graph_augment, cli::Road::Client, graph_run};

}  // namespace tolv
