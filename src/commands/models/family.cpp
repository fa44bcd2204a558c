// The `models` family: its verbs in help order. Without a verb it shows the status.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/models/args.h"
#include "commands/models/maintenance.h"
#include "commands/models/model_status.h"
#include "core/context.h"

namespace tolv {
namespace {

const cli::Verb models_verbs[] = {
    {"status", "Show model status (default)", cli::handler<models_status>},
    {"download", "Download the embedding model", cli::handler<models_download>},
    {"reindex", "Rebuild the search index", nullptr, cli::read_and_run<models_reindex>},
};

}  // namespace

extern const cli::Family models_family;
const cli::Family models_family{
    .name = "models",
    .about = "Embedding model management (status/download/reindex)",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<models_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<models_verbs, cli::run_with_defaults<models_status>>,
};

}  // namespace tolv
