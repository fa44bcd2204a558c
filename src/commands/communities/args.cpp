#include "commands/communities/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void declare_communities_options(Command& command) {
    command.group("CommunitiesOptions", {"limit"});
    command.arg(Arg::option("limit")
                    .short_name('n')
                    .long_name("limit")
                    .value_name("LIMIT")
                    .u32()
                    .default_value("20")
                    .help("Max communities to show (used by the default `list`)"));
}

CommunitiesOptions read_communities_options(const ArgMatches& matches) {
    return CommunitiesOptions{required_u32(matches, "limit")};
}

void declare_communities_show(Command& show) {
    show.group("CommunitiesShowArgs", {"id"});
    show.arg(Arg::positional("id").value_name("ID").required().help("Community UUID"));
}

CommunitiesShowArgs read_communities_show(const ArgMatches& matches) {
    return CommunitiesShowArgs{required_text(matches, "id")};
}

void declare_communities_detect(Command& detect) {
    detect.group("CommunitiesDetectArgs", {"resolution"});
    detect.arg(Arg::option("resolution")
                   .long_name("resolution")
                   .value_name("RESOLUTION")
                   .f64()
                   .default_value("1")
                   .help("Louvain resolution (higher = more communities)"));
}

CommunitiesDetectArgs read_communities_detect(const ArgMatches& matches) {
    return CommunitiesDetectArgs{required_float(matches, "resolution")};
}

}  // namespace tolv::cli
