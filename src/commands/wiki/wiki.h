// Entry points of the `wiki` handlers. Each gets its parsed record, the run's client, the --json flag
// and the run's streams.
#pragma once

#include "cli/grammar/wiki.h"

namespace tolv {

class ApiClient;
struct Streams;

void wiki_page(const cli::WikiPageArgs& args, const ApiClient& client, bool json, Streams& io);
void wiki_export(const cli::WikiExportArgs& args, const ApiClient& client, bool json, Streams& io);
void wiki_topics(const cli::WikiTopicsArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
