// The `rules` family: its verbs in help order. Without a verb it lists.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/rules/args.h"
#include "commands/rules/rules.h"
#include "core/context.h"

namespace tolv {
namespace {

// The review verb leaves the handler slot null and uses the next one with read_and_run instead.
const cli::Verb rules_verbs[] = {
    {"list", "List rules (default)", cli::handler<rules_list>},
    {"show", "Show one rule", cli::handler<rules_show>},
    {"review", "Ask Orvane to look for draft rule suggestions", nullptr, cli::read_and_run<rules_review>},
    {"upsert", "Create or update one rule", cli::handler<rules_upsert>},
    {"delete", "Delete one rule", cli::handler<rules_delete>},
};

}  // namespace

// Declared extern first, because a const object at namespace scope would otherwise be local to
// this source file.
extern const cli::Family rules_family;
// With no verb, rules_list runs on a default record, so a bare `rules` shows the rules of every
// scope that are not archived.
const cli::Family rules_family{
    .name = "rules",
    .about = "Always-on guidance rules consumed by Context Bundle",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<rules_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<rules_verbs, cli::run_with_defaults<rules_list>>,
};

}  // namespace tolv
