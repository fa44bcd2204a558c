// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/ontology.h"
#include "commands/ontology/ontology.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

void ontology_run(cli::ArgMatches& matches, Context& context) {
    const cli::Ontology record = cli::ontology_from_arg_matches(matches);
    using O = cli::OntologyCommand;
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& ontology = record;
    if (!ontology.command) {
        // The active Space's ontology: no --space-id.
        ontology_show(cli::OntologyShowArgs{}, c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const O::Show& v) { ontology_show(v.args, c, j, io); },
                   [&](const O::Draft& v) { ontology_draft(v.args, c, j, io); },
                   [&](const O::Apply& v) { ontology_apply(v.args, c, j, io); },
                   [&](const O::Proposals&) { ontology_proposals(c, j, io); },
                   [&](const O::Accept& v) { ontology_accept(v.args, c, j, io); },
                   [&](const O::Dismiss& v) { ontology_dismiss(v.args, c, j, io); },
                   [&](const O::Retype& v) { ontology_retype(v.args, c, j, io); },
                   [&](const O::Curator&) { ontology_curator(c, j, io); },
               },
               ontology.command->value);
}

}  // namespace

extern const cli::Family ontology_family;
const cli::Family ontology_family{"ontology", {}, "Kdiredava ontology: your graph's vocabulary of types (show/draft/apply/proposals/retype)", "", cli::SubcommandNeed::Optional, cli::ontology_augment, cli::Road::Client, ontology_run};

}  // namespace tolv
