// The `ontology` family: its verbs in help order. Without a verb it shows the active Space's ontology.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/ontology/args.h"
#include "commands/ontology/ontology.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

// One row per verb: its name, its help text and what runs it. The verbs that take arguments fill
// the third field through `cli::handler`. `proposals` and `curator` have empty records with no
// `declare`, so they leave that field null and are run through the fourth.
const cli::Verb ontology_verbs[] = {
    {"show", "Show declared types with live entity coverage (default)", cli::handler<ontology_show>},
    {"draft", "Draft an ontology from one sentence about your work (AI, grounded in your graph)",
     cli::handler<ontology_draft>},
    {"apply", "Apply an ontology patch from a JSON file", cli::handler<ontology_apply>},
    {"proposals", "List the curator's proposal review queue", nullptr, read_and_run<ontology_proposals>},
    {"accept", "Accept one proposal by id (bumps the ontology revision)", cli::handler<ontology_accept>},
    {"dismiss", "Dismiss one proposal by id (its signature never resurfaces)", cli::handler<ontology_dismiss>},
    {"retype", "Preview an entity retype migration; run it with --apply", cli::handler<ontology_retype>},
    {"curator", "Queue an ontology curator review run now", nullptr, read_and_run<ontology_curator>},
};

}  // namespace

// A namespace-scope const has internal linkage in C++; this extern declaration is what lets other
// files link to the definition below.
extern const cli::Family ontology_family;
// Declaring and running read the same array, so a new row reaches both. A bare `tolv ontology` is
// accepted and runs `ontology_show` with a default record, in which `space_id` is unset.
const cli::Family ontology_family{
    .name = "ontology",
    .about = "Kdiredava ontology: your graph's vocabulary of types (show/draft/apply/proposals/retype)",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<ontology_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<ontology_verbs, cli::run_with_defaults<ontology_show>>,
};

}  // namespace tolv
