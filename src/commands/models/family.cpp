// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/models.h"
#include "commands/models/models.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void models_run(cli::ArgMatches& matches, Context& context) {
    const cli::Models record = cli::models_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& models = record;
    if (!models.command) {
        cli::ModelsStatusArgs defaults;
        defaults.verify = false;
        defaults.force_refresh = false;
        models_status(defaults, c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::ModelsCommand::Status& v) { models_status(v.args, c, j, io); },
                   [&](const cli::ModelsCommand::Download& v) { models_download(v.args, c, j, io); },
                   [&](const cli::ModelsCommand::Reindex&) { models_reindex(c, j, io); },
               },
               models.command->value);
}

}  // namespace

extern const cli::Family models_family;
const cli::Family models_family{"models", {}, "Embedding model management (status/download/reindex)", "", cli::SubcommandNeed::Optional, cli::models_augment, cli::Road::Client, models_run};

}  // namespace tolv
