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
};

// `list`: no arguments; the listing uses the `communities` level's limit.
struct CommunitiesList {
    bool operator==(const CommunitiesList&) const = default;
};

struct CommunitiesShowArgs {
    std::string id;  // the community's UUID

    bool operator==(const CommunitiesShowArgs&) const = default;
};

struct CommunitiesDetectArgs {
    double resolution = 1.0;  // higher gives more communities

    bool operator==(const CommunitiesDetectArgs&) const = default;
};

void declare_communities_options(Fields<CommunitiesOptions>& f);

// Each verb's arguments on its own command, and its record read back from that command's matches;
void declare_communities_show(Fields<CommunitiesShowArgs>& f);
void declare_communities_detect(Fields<CommunitiesDetectArgs>& f);

}  // namespace tolv::cli
