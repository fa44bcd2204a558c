// The `communities` family: topic clusters of the graph's entities.
#include "cli/family.h"

#include "commands/communities/args.h"
#include "commands/communities/communities.h"
#include "core/context.h"

namespace tolv {
namespace {

constexpr std::string_view communities_aliases[] = {"c"};

const cli::Verb communities_verbs[] = {
    // Run by the family itself, which holds the limit the listing uses.
    {"list", "List communities (default)", nullptr, nullptr},
    {"show", "Show community details", cli::handler<communities_show>},
    {"detect", "Trigger community detection", cli::handler<communities_detect>},
};

void run(cli::ArgMatches& matches, Context& context) {
    const cli::CommunitiesOptions options = cli::read_record<cli::CommunitiesOptions>(matches);
    // The listing, with or without `list`, uses the limit given to `communities` itself.
    const cli::Verb* verb = cli::chosen_verb(matches, communities_verbs);
    if (verb == nullptr || verb == &communities_verbs[0]) {
        communities_list(options.limit, context);
        return;
    }
    cli::run_verb(matches, communities_verbs, context);
}

}  // namespace

extern const cli::Family communities_family;
const cli::Family communities_family{
    .name = "communities",
    .hidden_aliases = communities_aliases,
    .about = "Kdiredava communities \u2014 topic clusters",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_record_and_verbs<cli::CommunitiesOptions, communities_verbs>,
    .road = cli::Road::Client,
    .run = run,
};

}  // namespace tolv
