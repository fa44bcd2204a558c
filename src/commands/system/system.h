// Entry points of `status`, `stats` and `key`. `status` is also handed where the run's base URL came
// from.
#pragma once

#include "cli/grammar/key.h"
#include "core/config/connection_settings.h"

namespace tolv {

class ApiClient;
struct Streams;

void status_show(const ApiClient& client, ApiUrlSource url_source, bool json, Streams& io);
void stats_show(const ApiClient& client, bool json, Streams& io);
void key_command(const cli::KeyArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
