#include "commands/graph/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

Arg limit_option(std::string default_value, std::string help) {
    return Arg::option("limit")
        .short_name('n')
        .long_name("limit")
        .value_name("LIMIT")
        .u32()
        .default_value(std::move(default_value))
        .help(std::move(help));
}

}  // namespace

void declare_graph_expand(Command& expand) {
    expand.group("GraphExpandArgs", {"id", "depth", "limit"});
    expand.arg(Arg::positional("id").value_name("ID").required().help("Memory ID to expand from"));
    expand.arg(Arg::option("depth")
                   .long_name("depth")
                   .value_name("DEPTH")
                   .u32()
                   .default_value("1")
                   .help("Traversal depth (default: 1)"));
    expand.arg(limit_option("20", "Max neighbors per hop (default: 20)"));
}

GraphExpandArgs read_graph_expand(const ArgMatches& matches) {
    return GraphExpandArgs{required_text(matches, "id"), required_u32(matches, "depth"),
                           required_u32(matches, "limit")};
}

void declare_graph_evolves(Command& evolves) {
    evolves.group("GraphEvolvesArgs", {"id", "limit"});
    evolves.arg(Arg::positional("id").value_name("ID").required().help("Memory ID to show evolution for"));
    evolves.arg(limit_option("20", "Max edges to return (default: 20)"));
}

GraphEvolvesArgs read_graph_evolves(const ArgMatches& matches) {
    return GraphEvolvesArgs{required_text(matches, "id"), required_u32(matches, "limit")};
}

}  // namespace tolv::cli
