// The record of `export`, its declaration and reader.
#pragma once

#include <string>

#include "cli/parser/parser.h"
#include "commands/export/store_exclusions.h"

namespace tolv::cli {

// The parts of the store to leave out come from `StoreExclusions`.
struct ExportArgs : StoreExclusions {
    std::string path;
    bool no_zip = false;
    bool overwrite = false;

    bool operator==(const ExportArgs&) const = default;
};

// Declares the path, `--no-zip`, `--overwrite` and the thirteen exclusion flags.
void export_augment(Command& command);

}  // namespace tolv::cli
