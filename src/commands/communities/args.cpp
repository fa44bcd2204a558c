#include "commands/communities/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void declare_communities_options(Command& command) {
    Fields<CommunitiesOptions> f{command};
    f.option(&CommunitiesOptions::limit, "limit")
        .short_name('n')
        .long_name("limit")
        .value_name("LIMIT")
        .default_value("20")
        .help("Max communities to show (used by the default `list`)");
}

void declare_communities_show(Command& show) {
    Fields<CommunitiesShowArgs> f{show};
    f.positional(&CommunitiesShowArgs::id, "id").value_name("ID").required().help("Community UUID");
}

void declare_communities_detect(Command& detect) {
    Fields<CommunitiesDetectArgs> f{detect};
    f.option(&CommunitiesDetectArgs::resolution, "resolution")
        .long_name("resolution")
        .value_name("RESOLUTION")
        .f64()
        .default_value("1")
        .help("Louvain resolution (higher = more communities)");
}

}  // namespace tolv::cli
