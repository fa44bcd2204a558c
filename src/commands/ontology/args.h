// Records of the `ontology` verbs, their declarations and readers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

// `ontology` without a verb shows the active Space's ontology: no Space ID.
struct OntologyShowArgs {
    std::optional<std::string> space_id;

    bool operator==(const OntologyShowArgs&) const = default;
};

struct OntologyDraftArgs {
    std::vector<std::string> message;  // the words as typed; the handler joins them
    bool apply = false;

    bool operator==(const OntologyDraftArgs&) const = default;
};

struct OntologyApplyArgs {
    std::string file;
    std::string scope = "global";  // "global" or "space"
    std::optional<std::string> space_id;

    bool operator==(const OntologyApplyArgs&) const = default;
};

// Shared by accept and dismiss.
struct OntologyProposalIdArgs {
    std::string id;

    bool operator==(const OntologyProposalIdArgs&) const = default;
};

struct OntologyRetypeArgs {
    std::string from_type;
    std::string to_type;
    bool apply = false;  // false: preview only

    bool operator==(const OntologyRetypeArgs&) const = default;
};

// proposals and curator carry no arguments.
struct OntologyProposals {
    bool operator==(const OntologyProposals&) const = default;
};
struct OntologyCurator {
    bool operator==(const OntologyCurator&) const = default;
};

void ontology_show_augment(Command& command);
void ontology_draft_augment(Command& command);
void ontology_apply_augment(Command& command);
// accept and dismiss: the proposal id.
void ontology_proposal_id_args_augment_args(Command& command);
void ontology_retype_augment(Command& command);

}  // namespace tolv::cli
