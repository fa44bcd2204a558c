// The record of `import`, its declaration and reader.
#pragma once

#include <string>

#include "cli/parser/parser.h"
#include "commands/export/store_exclusions.h"

namespace tolv::cli {

// The parts of the store to leave out come from `StoreExclusions`.
struct ImportArgs : StoreExclusions {
    std::string path;
    std::string mode = "merge";  // "merge", "skip" or "overwrite"

    bool operator==(const ImportArgs&) const = default;
};

// Declares the path, `--mode` and the thirteen exclusion flags.
void import_augment(Command& command);

}  // namespace tolv::cli
