// The `spaces` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/reading.h"
#include "commands/spaces/args.h"

namespace tolv {
namespace {

// A verb declared by name only, whose handler is not built yet.
template <class Args>
constexpr auto named = cli::read_then_not_built<Args, cli::read_nothing<Args>>;

const cli::Verb verbs[] = {
    {"list", "", nullptr, named<cli::SpacesList>},
    {"show", "", nullptr, named<cli::SpacesShowArgs>},
    {"create", "", nullptr, named<cli::SpacesCreateArgs>},
    {"update", "", nullptr, named<cli::SpacesUpdateArgs>},
    {"merge", "", nullptr, named<cli::SpacesMergeArgs>},
    {"delete", "", nullptr, named<cli::SpacesDeleteArgs>},
    {"enable", "", nullptr, named<cli::SpacesEnable>},
    {"disable", "", nullptr, named<cli::SpacesDisable>},
};

void spaces_declare(cli::Command& command) {
    cli::declare_verbs(command, verbs);
}

void spaces_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // `spaces` alone is `spaces list`, and fails as that does until the listing is built.
        context.not_built("spaces list");
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family spaces_family;
const cli::Family spaces_family{"spaces",
                                {},
                                "Manage shared memory-space profiles",
                                "",
                                cli::SubcommandNeed::Optional,
                                spaces_declare,
                                cli::Road::Client,
                                spaces_run};

}  // namespace tolv
