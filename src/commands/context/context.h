// Entry point of `context` and `context read`: the options of the level that counts, the run's client,
// the --json flag and the run's streams.
#pragma once

#include "cli/grammar/context.h"

namespace tolv {

class ApiClient;
struct Streams;

void context_bundle(const cli::CtxArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
