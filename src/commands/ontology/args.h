// Records of the `ontology` verbs, each declaring its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// `ontology` without a verb shows the active Space's ontology: no Space ID.
struct OntologyShowArgs {
    std::optional<std::string> space_id;

    bool operator==(const OntologyShowArgs&) const = default;
    static void declare(auto& f) {
        f.arg(&OntologyShowArgs::space_id,
              space_id_option("Space id whose effective ontology to read (defaults to the active space)"));
    }
};

struct OntologyDraftArgs {
    std::vector<std::string> message;  // the words as typed; the handler joins them
    bool apply = false;

    bool operator==(const OntologyDraftArgs&) const = default;
    static void declare(auto& f) {
        // Not a pass-through: a word that begins with "-" is read as an option.
        f.positional(&OntologyDraftArgs::message, "message")
            .one_or_more()
            .required()
            .help("One sentence about your work, e.g. \"antibody discovery lab\"");
        f.flag(&OntologyDraftArgs::apply, "apply").help("Apply the streamed draft to the global scope immediately");
    }
};

struct OntologyApplyArgs {
    std::string file;
    std::string scope = "global";  // "global" or "space"
    std::optional<std::string> space_id;

    bool operator==(const OntologyApplyArgs&) const = default;
    static void declare(auto& f) {
        f.option(&OntologyApplyArgs::file, "file")
            .required()
            .help("Path to a JSON file: a bare ontology patch or a {\"ontology\": ...} envelope");
        f.option(&OntologyApplyArgs::scope, "scope").choices({"global", "space"}).default_value("global");
        // That --scope space needs it is the handler's check, not the parser's.
        f.arg(&OntologyApplyArgs::space_id, space_id_option("Space id (required with --scope space)"));
    }
};

// Shared by accept and dismiss.
struct OntologyProposalIdArgs {
    std::string id;

    bool operator==(const OntologyProposalIdArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&OntologyProposalIdArgs::id, "id").required().help("Proposal id (from `tolv ontology proposals`)");
    }
};

struct OntologyRetypeArgs {
    std::string from_type;
    std::string to_type;
    bool apply = false;  // false: preview only

    bool operator==(const OntologyRetypeArgs&) const = default;
    static void declare(auto& f) {
        f.option(&OntologyRetypeArgs::from_type, "from_type")
            .long_name("from")
            .required()
            .help("The stored type to move entities from");
        f.option(&OntologyRetypeArgs::to_type, "to_type")
            .long_name("to")
            .required()
            .help("The declared type to move entities to");
        f.flag(&OntologyRetypeArgs::apply, "apply").help("Apply the previewed plan (default is preview only)");
    }
};

// proposals and curator carry no arguments.
struct OntologyProposals {
    bool operator==(const OntologyProposals&) const = default;
};
struct OntologyCurator {
    bool operator==(const OntologyCurator&) const = default;
};

}  // namespace tolv::cli
