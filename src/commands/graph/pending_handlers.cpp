/*
 * Both graph handlers ignore their arguments and just pass their command name to
 * `handler_not_built`.
 */
#include "commands/graph/graph.h"

#include "commands/pending.h"

namespace tolv {

void graph_expand(const cli::GraphExpandArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("graph expand");
}

void graph_evolves(const cli::GraphEvolvesArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("graph evolves");
}

}  // namespace tolv
