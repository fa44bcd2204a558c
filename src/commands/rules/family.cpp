// The `rules` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"
#include "cli/grammar/reading.h"
#include "commands/rules/args.h"
#include "commands/rules/rules.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

const cli::Verb verbs[] = {
    {"list", "List rules (default)", cli::rules_list_augment, read_and_run<rules_list>},
    {"show", "Show one rule", cli::rules_show_augment, read_and_run<rules_show>},
    {"review", "Ask Orvane to look for draft rule suggestions", nullptr, read_and_run<rules_review>},
    {"upsert", "Create or update one rule", cli::rules_upsert_augment, read_and_run<rules_upsert>},
    {"delete", "Delete one rule", cli::rules_delete_augment, read_and_run<rules_delete>},
};

void rules_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // `rules` alone is `rules list` without a scope and with archived rules left out.
        rules_list(cli::RulesListArgs{}, context);
        return;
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
                               cli::declare_verbs_of<verbs>,
                               cli::Road::Client,
                               rules_run};

}  // namespace tolv
