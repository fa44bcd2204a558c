/*
 * Binds the arguments of the two graph verbs to their records. Both take a required id and the
 * same `--limit`/`-n` option, and only expand has a depth.
 */
#include "commands/graph/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {
namespace {

Arg limit_option(std::string default_value, std::string help) {
    return named_option("limit").short_name('n').default_value(std::move(default_value)).help(std::move(help));
}

}  // namespace

void declare_graph_expand(Fields<GraphExpandArgs>& f) {
    f.positional(&GraphExpandArgs::id, "id").required().help("Memory ID to expand from");
    // The default is given as text for the parser; keep it equal to the field's initialiser and to
    // the number in the help.
    f.option(&GraphExpandArgs::depth, "depth").default_value("1").help("Traversal depth (default: 1)");
    f.arg(&GraphExpandArgs::limit, limit_option("20", "Max neighbors per hop (default: 20)"));
}

void declare_graph_evolves(Fields<GraphEvolvesArgs>& f) {
    f.positional(&GraphEvolvesArgs::id, "id").required().help("Memory ID to show evolution for");
    f.arg(&GraphEvolvesArgs::limit, limit_option("20", "Max edges to return (default: 20)"));
}

}  // namespace tolv::cli
