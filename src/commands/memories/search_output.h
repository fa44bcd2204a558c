// What `memories search` prints: one JSON object with --json, else the "Found" line and the hit table
// (and with --explain the retrieval diagnostics), all on stdout.
#pragma once

#include <string_view>

#include "cli/grammar/memories/search.h"
#include "commands/memories/search_hits.h"
#include "core/output/json_output.h"

namespace tolv {

struct Streams;

// query, total, search_mode (null when missing), memories, and with --explain search_metadata
// exactly as received (null when missing).
Json memory_search_output_json(std::string_view query, const SearchReply& reply, const cli::MemSearchArgs& args);

// An empty line, then "Found {total} matches for {query}", an empty line, the table (ID, TITLE,
// SCORE, TYPE, SOURCE, AGE, IMP), the diagnostics with `explain`, and an empty line. Without hits
// (whatever the total): the empty line and "No results for '{query}'", then the diagnostics with
// `explain`.
void print_search_text(Streams& io, std::string_view query, const SearchReply& reply, bool explain);

// An empty line, the diagnostics heading, and the object {retrieval_trace, fallback_status} taken
// from search_metadata (null when missing) as pretty JSON. Throws `Error` when it cannot be written.
void print_search_diagnostics(Streams& io, const Json& search_metadata);

}  // namespace tolv
