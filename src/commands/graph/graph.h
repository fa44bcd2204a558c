// The `graph` handlers: read-only views of the graph around one memory.
#pragma once

#include "commands/graph/args.h"

namespace tolv {

class Context;

void graph_expand(const cli::GraphExpandArgs& args, Context& context);
void graph_evolves(const cli::GraphEvolvesArgs& args, Context& context);

}  // namespace tolv
