// Records of the `models` verbs, each declaring its arguments.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

// `models` without a verb is the status with both flags off.
struct ModelsStatusArgs {
    bool verify = false;
    bool force_refresh = false;

    bool operator==(const ModelsStatusArgs&) const = default;
    static void declare(auto& f) {
        f.flag(&ModelsStatusArgs::verify, "verify").help("Run full runtime verification checks");
        f.flag(&ModelsStatusArgs::force_refresh, "force_refresh").help("Bypass cached verification result");
    }
};

struct ModelsDownloadArgs {
    bool force = false;

    bool operator==(const ModelsDownloadArgs&) const = default;
    static void declare(auto& f) {
        f.flag(&ModelsDownloadArgs::force, "force").short_name('f').help("Force reinstall");
    }
};

struct ModelsReindex {
    bool operator==(const ModelsReindex&) const = default;
};

}  // namespace tolv::cli
