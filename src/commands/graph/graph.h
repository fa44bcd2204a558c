// Entry points of the `graph` handlers. Each gets its parsed record, the run's client, the --json flag
// and the run's streams.
#pragma once

#include "cli/grammar/graph.h"

namespace tolv {

class ApiClient;
struct Streams;

void graph_expand(const cli::GraphExpandArgs& args, const ApiClient& client, bool json, Streams& io);
void graph_evolves(const cli::GraphEvolvesArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
