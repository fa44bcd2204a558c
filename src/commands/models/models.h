// Entry points of the `models` handlers. Each gets its parsed record (`reindex` has none), the run's
// client, the --json flag and the run's streams.
#pragma once

#include "cli/grammar/models.h"

namespace tolv {

class ApiClient;
struct Streams;

void models_status(const cli::ModelsStatusArgs& args, const ApiClient& client, bool json, Streams& io);
void models_download(const cli::ModelsDownloadArgs& args, const ApiClient& client, bool json, Streams& io);
void models_reindex(const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
