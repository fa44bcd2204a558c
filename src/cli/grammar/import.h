// Grammar of `import`: declarations and the reader of its record.
#pragma once

#include <string>

#include "cli/grammar/export/store_exclusions.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// The parts of the store to leave out come from `StoreExclusions`.
struct ImportArgs : StoreExclusions {
    std::string path;
    std::string mode = "merge";  // "merge", "skip" or "overwrite"

    bool operator==(const ImportArgs&) const = default;
};

// Adds the "ImportArgs" group, the path, `--mode` and the thirteen exclusion flags.
void import_augment(Command& command);
// Reads `ImportArgs`; raises ReadError (cli/grammar/reading.h).
ImportArgs import_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
