// The two long server jobs of the `models` family: installing the embedding model and rebuilding the
// search index. Each waits on one request; neither polls.
#pragma once

#include <string>

#include "commands/models/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

void models_download(const cli::ModelsDownloadArgs& args, Context& context);
void models_reindex(const cli::ModelsReindex& args, Context& context);

// Why a 2xx install or reindex reply reports failure: its "error" when the reply has that key, else
// its "message"; "Unknown error" when the chosen key is not text.
std::string job_failure_message(const Json& reply);

// Whether a reindex reply says the rebuild went on in the background ("started" in its message, ASCII
// case ignored).
bool reindex_started(const Json& reply);

}  // namespace tolv
