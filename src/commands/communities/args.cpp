/*
 * Declares the arguments of the `communities` verbs, binding each to a member of its options
 * struct.
 */
#include "commands/communities/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void declare_communities_options(Fields<CommunitiesOptions>& f) {
    f.option(&CommunitiesOptions::limit, "limit")
        .short_name('n')
        .default_value("20")
        .help("Max communities to show (used by the default `list`)");
}

// The id has no default, unlike the limit and the resolution, so it must be typed.
void declare_communities_show(Fields<CommunitiesShowArgs>& f) {
    f.positional(&CommunitiesShowArgs::id, "id").required().help("Community UUID");
}

void declare_communities_detect(Fields<CommunitiesDetectArgs>& f) {
    f.option(&CommunitiesDetectArgs::resolution, "resolution")
        .default_value("1")
        .help("Louvain resolution (higher = more communities)");
}

}  // namespace tolv::cli
