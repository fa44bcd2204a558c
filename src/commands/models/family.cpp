// The `models` family: its verbs in help order. Without a verb it shows the status.
#include "cli/family.h"
#include "core/context.h"
#include "cli/grammar/reading.h"
#include "commands/models/args.h"
#include "commands/models/maintenance.h"
#include "commands/models/model_status.h"

namespace tolv {
namespace {


const cli::Verb verbs[] = {
    {"status", "Show model status (default)", cli::models_status_augment, cli::read_and_run<models_status>},
    {"download", "Download the embedding model", cli::models_download_augment, cli::read_and_run<models_download>},
    {"reindex", "Rebuild the search index", nullptr, cli::read_and_run<models_reindex>},
};

void models_run(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        // `models` alone is `models status` with both flags off.
        models_status(cli::ModelsStatusArgs{}, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family models_family;
const cli::Family models_family{"models",
                                {},
                                "Embedding model management (status/download/reindex)",
                                "",
                                cli::SubcommandNeed::Optional,
                                cli::declare_verbs_of<verbs>,
                                cli::Road::Client,
                                models_run};

}  // namespace tolv
