// The two long server jobs of the `models` family: installing the embedding model and rebuilding the
// search index. Each waits on one request; neither polls.
#pragma once

#include <string>
#include <string_view>

#include "commands/models/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

void models_download(const cli::ModelsDownloadArgs& args, Context& context);
void models_reindex(const cli::ModelsReindex& args, Context& context);

// The outcome of a job's reply. With --json the reply is printed as it came, and a failed job ends
// with exit code 1 (a failure is no success for the script reading it); then true. Otherwise a failed
// job is the error "{failure_label}: {why}" (its "error" when the reply has that key, else its
// "message"; "Unknown error" when the chosen key is not text), and false means: print the success.
bool report_job_json_or_failure(const Json& reply, bool succeeded, std::string_view failure_label,
                                Context& context);

// Whether a reindex reply says the rebuild went on in the background ("started" in its message, ASCII
// case ignored).
bool reindex_started(const Json& reply);

}  // namespace tolv
