// Records of the `models` verbs, their declarations and readers.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

// `models` without a verb is the status with both flags off.
struct ModelsStatusArgs {
    bool verify = false;
    bool force_refresh = false;

    bool operator==(const ModelsStatusArgs&) const = default;
};

struct ModelsDownloadArgs {
    bool force = false;

    bool operator==(const ModelsDownloadArgs&) const = default;
};

struct ModelsReindex {
    bool operator==(const ModelsReindex&) const = default;
};

void models_status_augment(Command& command);
void models_download_augment(Command& command);

}  // namespace tolv::cli
