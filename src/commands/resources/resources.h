// Entry point of `resources get`: its parsed record, the run's client, the --json flag and the run's
// streams.
#pragma once

#include "cli/grammar/resources.h"

namespace tolv {

class ApiClient;
struct Streams;

void resources_get(const cli::ResourceGetArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
