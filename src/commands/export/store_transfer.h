// Moving the whole store out of and back into the server. The server reads and writes the backup
// itself, on its own machine; the commands name the path and the parts of the store to include.
#pragma once

#include "commands/export/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

void export_data(const cli::ExportArgs& args, Context& context);

// Appends the thirteen "include_*" keys, in the order the server documents them, each true unless
// its part is excluded.
void add_included_parts(Json& body, const cli::StoreExclusions& exclusions);

// Pretty-prints `counts` on stdout when it is an object with at least one entry.
void print_counts(const Json* counts, Context& context);

}  // namespace tolv
