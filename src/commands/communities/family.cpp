// The `communities` family: topic clusters of the graph's entities.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/named_subcommands.h"
#include "commands/communities/args.h"
#include "commands/communities/communities.h"

namespace tolv {
namespace {

constexpr std::string_view communities_aliases[] = {"c"};

const cli::Verb verbs[] = {
    // Run by the family itself, which holds the limit the listing uses.
    {"list", "List communities (default)", nullptr, nullptr},
    {"show", "Show community details", cli::declare_communities_show, cli::read_and_run<communities_show>},
    {"detect", "Trigger community detection", cli::declare_communities_detect, cli::read_and_run<communities_detect>},
};

void declare(cli::Command& command) {
    cli::declare_fields_of<cli::declare_communities_options>(command);
    cli::declare_verbs(command, verbs);
}

void run(cli::ArgMatches& matches, Context& context) {
    const cli::CommunitiesOptions options = cli::read_record<cli::CommunitiesOptions>(matches);
    // The listing, with or without `list`, uses the limit given to `communities` itself.
    const cli::Verb* verb = cli::chosen_verb(matches, verbs);
    if (verb == nullptr || verb == &verbs[0]) {
        communities_list(options.limit, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family communities_family;
const cli::Family communities_family{"communities", communities_aliases, "Kdiredava communities \u2014 topic clusters", "", cli::SubcommandNeed::Optional, declare, cli::Road::Client, run};

}  // namespace tolv
