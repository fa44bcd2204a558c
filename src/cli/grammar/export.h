// Grammar of `export`: declarations and the reader of its record.
#pragma once

#include <string>

#include "cli/grammar/export/store_exclusions.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// The parts of the store to leave out come from `StoreExclusions`.
struct ExportArgs : StoreExclusions {
    std::string path;
    bool no_zip = false;
    bool overwrite = false;

    bool operator==(const ExportArgs&) const = default;
};

// Adds the "ExportArgs" group, the path, `--no-zip`, `--overwrite` and the thirteen exclusion flags.
void export_augment(Command& command);
// Reads `ExportArgs`; raises ReadError (cli/grammar/reading.h).
ExportArgs export_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
