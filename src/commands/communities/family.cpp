// The `communities` family: topic clusters of the graph's entities.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/named_subcommands.h"
#include "commands/communities/args.h"

namespace tolv {
namespace {

constexpr std::string_view communities_aliases[] = {"c"};

const cli::Verb verbs[] = {
    {"list", "List communities (default)", nullptr,
     cli::read_then_not_built<cli::CommunitiesList, cli::read_no_arguments<cli::CommunitiesList>>},
    {"show", "Show community details", cli::declare_communities_show,
     cli::read_then_not_built<cli::CommunitiesShowArgs, cli::read_communities_show>},
    {"detect", "Trigger community detection", cli::declare_communities_detect,
     cli::read_then_not_built<cli::CommunitiesDetectArgs, cli::read_communities_detect>},
};

// The listing, with or without `list`, uses the limit given to `communities` itself; its handler is
// not built yet.
[[noreturn]] void list_not_built(const cli::CommunitiesOptions&, Context& context) {
    context.not_built("communities list");
}

void declare(cli::Command& command) {
    cli::declare_communities_options(command);
    cli::declare_verbs(command, verbs);
}

void run(cli::ArgMatches& matches, Context& context) {
    const cli::CommunitiesOptions options = cli::read_communities_options(matches);
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        list_not_built(options, context);
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family communities_family;
const cli::Family communities_family{"communities", communities_aliases, "Kdiredava communities \u2014 topic clusters", "", cli::SubcommandNeed::Optional, declare, cli::Road::Client, run};

}  // namespace tolv
