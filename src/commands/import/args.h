// The record of `import`, declaring its arguments.
#pragma once

#include <string>

#include "cli/grammar/store_exclusions.h"

namespace tolv::cli {

// The parts of the store to leave out come from `StoreExclusions`.
struct ImportArgs : StoreExclusions {
    std::string path;
    std::string mode = "merge";  // "merge", "skip" or "overwrite"

    bool operator==(const ImportArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&ImportArgs::path, "path")
            .required()
            .help(
                "Path to a Vantorel Orvane backup folder or .zip created by `tolv export`. For ChatGPT, Claude, Google "
                "Takeout, DeepSeek, Alma, Raycast, or other conversation exports, use `tolv t import --file <path>`");
        f.option(&ImportArgs::mode, "mode")
            .choices({"merge", "skip", "overwrite"})
            .default_value("merge")
            .help("Merge mode for existing records");
        add_exclusion_flags(f);
    }
};

// Declares the path, `--mode` and the thirteen exclusion flags.

}  // namespace tolv::cli
