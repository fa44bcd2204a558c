/*
 * Dispatches the ontology subcommands to their handlers with the run's client. A missing
 * subcommand becomes a show with default arguments, so it shares the handler of an explicit
 * `show`. `Proposals` and `Curator` are matched by type alone, and their handlers get no
 * arguments.
 */
#include "commands/ontology/ontology.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_ontology(cli::Commands& command, DispatchContext& context) {
    using O = cli::OntologyCommand;
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& ontology = std::get<cli::Ontology>(command);
    if (!ontology.command) {
        // The active Space's ontology: no --space-id.
        ontology_show(cli::OntologyShowArgs{}, c, j, io);
        // Without this return the visit below would dereference an empty optional.
        return;
    }
    // The subcommand wraps its variant in `value`, and each alternative wraps its arguments in
    // `args`, hence the extra steps.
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

}  // namespace tolv
