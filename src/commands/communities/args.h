// Grammar of `communities` (alias `c`): topic clusters of the graph's entities.
#pragma once

#include <cstdint>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// The options of `communities` itself, accepted only between its name and a verb's name.
struct CommunitiesOptions {
    std::uint32_t limit = 20;  // counts for the listing, with or without `list`

    bool operator==(const CommunitiesOptions&) const = default;
    static void declare(auto& f) {
        f.option(&CommunitiesOptions::limit, "limit")
            .short_name('n')
            .default_value("20")
            .help("Max communities to show (used by the default `list`)");
    }
};

// `list`: no arguments; the listing uses the `communities` level's limit.
struct CommunitiesList {
    bool operator==(const CommunitiesList&) const = default;
};

struct CommunitiesShowArgs {
    std::string id;  // the community's UUID

    bool operator==(const CommunitiesShowArgs&) const = default;
    static void declare(auto& f) { f.positional(&CommunitiesShowArgs::id, "id").required().help("Community UUID"); }
};

struct CommunitiesDetectArgs {
    double resolution = 1.0;  // higher gives more communities

    bool operator==(const CommunitiesDetectArgs&) const = default;
    static void declare(auto& f) {
        f.option(&CommunitiesDetectArgs::resolution, "resolution")
            .default_value("1")
            .help("Louvain resolution (higher = more communities)");
    }
};

}  // namespace tolv::cli
