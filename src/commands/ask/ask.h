// Entry point of `ask`: its parsed record, the run's client, the --json flag and the run's streams.
#pragma once

#include "cli/grammar/ask.h"

namespace tolv {

class ApiClient;
struct Streams;

void ask(const cli::AskArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
