// Entry points of the `ontology` handlers. Each gets its parsed record (`proposals` and `curator` have
// none), the run's client, the --json flag and the run's streams.
#pragma once

#include "cli/grammar/ontology.h"

namespace tolv {

class ApiClient;
struct Streams;

void ontology_show(const cli::OntologyShowArgs& args, const ApiClient& client, bool json, Streams& io);
void ontology_draft(const cli::OntologyDraftArgs& args, const ApiClient& client, bool json, Streams& io);
void ontology_apply(const cli::OntologyApplyArgs& args, const ApiClient& client, bool json, Streams& io);
void ontology_proposals(const ApiClient& client, bool json, Streams& io);
void ontology_accept(const cli::OntologyProposalIdArgs& args, const ApiClient& client, bool json, Streams& io);
void ontology_dismiss(const cli::OntologyProposalIdArgs& args, const ApiClient& client, bool json, Streams& io);
void ontology_retype(const cli::OntologyRetypeArgs& args, const ApiClient& client, bool json, Streams& io);
void ontology_curator(const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
