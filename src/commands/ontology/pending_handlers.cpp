/*
 * Gives each ontology verb a body that only hands the verb's full name to `handler_not_built`; the
 * parsed arguments, client, flag and streams are left unnamed and unread. The parameter lists
 * differ from the `Context` ones declared in ontology.h, so in C++ these are separate overloads,
 * not definitions of those functions.
 */
#include "commands/ontology/ontology.h"

#include "commands/pending.h"

namespace tolv {

void ontology_show(const cli::OntologyShowArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("ontology show");
}

void ontology_draft(const cli::OntologyDraftArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("ontology draft");
}

void ontology_apply(const cli::OntologyApplyArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("ontology apply");
}

void ontology_proposals(const ApiClient&, bool, Streams&) {
    handler_not_built("ontology proposals");
}

void ontology_accept(const cli::OntologyProposalIdArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("ontology accept");
}

void ontology_dismiss(const cli::OntologyProposalIdArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("ontology dismiss");
}

void ontology_retype(const cli::OntologyRetypeArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("ontology retype");
}

void ontology_curator(const ApiClient&, bool, Streams&) {
    handler_not_built("ontology curator");
}

}  // namespace tolv
