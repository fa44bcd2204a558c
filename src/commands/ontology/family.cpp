// The `ontology` family: its verbs in help order. Without a verb it shows the active Space's ontology.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/reading.h"
#include "commands/ontology/args.h"
#include "commands/ontology/ontology.h"

namespace tolv {
namespace {

using cli::read_and_run;

const cli::Verb verbs[] = {
    {"show", "Show declared types with live entity coverage (default)", cli::ontology_show_augment,
     read_and_run<ontology_show>},
    {"draft", "Draft an ontology from one sentence about your work (AI, grounded in your graph)",
     cli::ontology_draft_augment, read_and_run<ontology_draft>},
    {"apply", "Apply an ontology patch from a JSON file", cli::ontology_apply_augment, read_and_run<ontology_apply>},
    {"proposals", "List the curator's proposal review queue", nullptr, read_and_run<ontology_proposals>},
    {"accept", "Accept one proposal by id (bumps the ontology revision)", cli::ontology_proposal_id_args_augment_args,
     read_and_run<ontology_accept>},
    {"dismiss", "Dismiss one proposal by id (its signature never resurfaces)",
     cli::ontology_proposal_id_args_augment_args, read_and_run<ontology_dismiss>},
    {"retype", "Preview an entity retype migration; run it with --apply", cli::ontology_retype_augment,
     read_and_run<ontology_retype>},
    {"curator", "Queue an ontology curator review run now", nullptr, read_and_run<ontology_curator>},
};

void ontology_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // `ontology` alone is `ontology show` without a Space ID.
        ontology_show(cli::OntologyShowArgs{}, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family ontology_family;
const cli::Family ontology_family{
    "ontology",
    {},
    "Kdiredava ontology: your graph's vocabulary of types (show/draft/apply/proposals/retype)",
    "",
    cli::SubcommandNeed::Optional,
    cli::declare_verbs_of<verbs>,
    cli::Road::Client,
    ontology_run};

}  // namespace tolv
