// The record of `export`, declaring its arguments.
#pragma once

#include <string>

#include "cli/grammar/store_exclusions.h"

namespace tolv::cli {

// The parts of the store to leave out come from `StoreExclusions`.
struct ExportArgs : StoreExclusions {
    std::string path;
    bool no_zip = false;
    bool overwrite = false;

    bool operator==(const ExportArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ExportArgs::path, "path").required().help("Target export directory or .zip path");
        f.flag(&ExportArgs::no_zip, "no_zip").help("Export as folder (no zip)");
        f.flag(&ExportArgs::overwrite, "overwrite").help("Overwrite existing export path");
        add_exclusion_flags(f);
    }
};

// Declares the path, `--no-zip`, `--overwrite` and the thirteen exclusion flags.

}  // namespace tolv::cli
