// Grammar of `entities` (alias `e`): repair, delete and merge graph entities. Every verb previews
// its impact and applies only with -f/--force.
#pragma once

#include <cstdint>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// Inline because the header may be included by several source files. Each record passes its own
// help text, which is moved into the flag.
inline Arg force_flag(std::string help) {
    return named_flag("force").short_name('f').help(std::move(help));
}

// Without -f/--force the run stops at a preview of at most `limit` candidates.
struct EntityTimestampRepairArgs {
    // Must agree with the "50" in `declare`: this value serves a record built in code, that one a
    // parsed command line.
    std::uint16_t limit = 50;  // 1 to 200 entities in one repair wave
    bool force = false;

    bool operator==(const EntityTimestampRepairArgs&) const = default;
    static void declare(auto& f) {
        // The range of 1 to 200 fits easily in the 16-bit field; raise both if the limit ever has
        // to pass 65535.
        f.option(&EntityTimestampRepairArgs::limit, "limit")
            .short_name('n')
            .range(1, 200)
            .default_value("50")
            .help("Maximum proven timestamp-wrapper entities in this repair wave");
        f.arg(&EntityTimestampRepairArgs::force,
              force_flag("Apply deletion of the exact ids returned by a fresh preview"));
    }
};

struct EntityDeleteArgs {
    std::string id;
    bool force = false;

    bool operator==(const EntityDeleteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&EntityDeleteArgs::id, "id").required().help("Entity id to delete");
        f.arg(&EntityDeleteArgs::force,
              force_flag("Apply the deletion. Without this flag, only an impact preview is shown"));
    }
};

// The direction matters: the source is the positional argument and is removed, while the target
// has to be named with `--into`, which makes the two IDs harder to swap by accident.
struct EntityMergeArgs {
    std::string source_id;  // disappears
    std::string target_id;  // remains (--into)
    bool force = false;

    bool operator==(const EntityMergeArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&EntityMergeArgs::source_id, "source_id").required().help("Entity id that will be removed");
        f.option(&EntityMergeArgs::target_id, "target_id")
            .long_name("into")
            .value_name("TARGET_ENTITY_ID")
            .required()
            .help("Entity id that will remain");
        f.arg(&EntityMergeArgs::force,
              force_flag("Apply the merge. Without this flag, only an impact preview is shown"));
    }
};

}  // namespace tolv::cli
