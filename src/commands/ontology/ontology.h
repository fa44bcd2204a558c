// The `ontology` handlers, one per verb, and the pieces `ontology draft` shares with `ontology apply`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/ontology/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;
class Env;
class TextOut;

void ontology_show(const cli::OntologyShowArgs& args, Context& context);
void ontology_draft(const cli::OntologyDraftArgs& args, Context& context);
void ontology_apply(const cli::OntologyApplyArgs& args, Context& context);
void ontology_proposals(const cli::OntologyProposals& args, Context& context);
void ontology_accept(const cli::OntologyProposalIdArgs& args, Context& context);
void ontology_dismiss(const cli::OntologyProposalIdArgs& args, Context& context);
void ontology_curator(const cli::OntologyCurator& args, Context& context);
void ontology_retype(const cli::OntologyRetypeArgs& args, Context& context);

// "Applied: revision {revision}, {n} object types, {m} link types." for the reply of PUT
// /settings/ontology.
void print_ontology_applied(TextOut& out, const Json& reply);

// Where `ontology draft` saves its draft: "tolv-ontology-draft.json" in $TMPDIR when that is set and
// not empty, else in /tmp.
std::string ontology_draft_path(const Env& env);

// The texts with `separator` between them.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// The one path through which an ontology is applied.
inline constexpr const char* kOntologySettingsPath = "/settings/ontology";

}  // namespace tolv
