// The `rules` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/reading.h"
#include "commands/rules/args.h"

namespace tolv {
namespace {

// A verb declared by name only, whose handler is not built yet.
template <class Args>
constexpr auto named = cli::read_then_not_built<Args, cli::read_nothing<Args>>;

const cli::Verb verbs[] = {
    {"list", "", nullptr, named<cli::RulesListArgs>},
    {"show", "", nullptr, named<cli::RulesShowArgs>},
    {"review", "", nullptr, named<cli::RulesReview>},
    {"upsert", "", nullptr, named<cli::RulesUpsertArgs>},
    {"delete", "", nullptr, named<cli::RulesDeleteArgs>},
};

void rules_declare(cli::Command& command) {
    cli::declare_verbs(command, verbs);
}

void rules_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // `rules` alone is `rules list` without a scope and with `all` off, and fails as that does
        // until the listing is built.
        context.not_built("rules list");
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family rules_family;
const cli::Family rules_family{"rules",
                               {},
                               "Always-on guidance rules consumed by Context Bundle",
                               "",
                               cli::SubcommandNeed::Optional,
                               rules_declare,
                               cli::Road::Client,
                               rules_run};

}  // namespace tolv
