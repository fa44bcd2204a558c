// Grammar of `ontology`: the subcommands, their records, and the reader of the family's record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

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

struct OntologyCommand {
    struct Show {
        OntologyShowArgs args;
        bool operator==(const Show&) const = default;
    };
    struct Draft {
        OntologyDraftArgs args;
        bool operator==(const Draft&) const = default;
    };
    struct Apply {
        OntologyApplyArgs args;
        bool operator==(const Apply&) const = default;
    };
    struct Proposals {
        bool operator==(const Proposals&) const = default;
    };
    struct Accept {
        OntologyProposalIdArgs args;
        bool operator==(const Accept&) const = default;
    };
    struct Dismiss {
        OntologyProposalIdArgs args;
        bool operator==(const Dismiss&) const = default;
    };
    struct Retype {
        OntologyRetypeArgs args;
        bool operator==(const Retype&) const = default;
    };
    struct Curator {
        bool operator==(const Curator&) const = default;
    };

    std::variant<Show, Draft, Apply, Proposals, Accept, Dismiss, Retype, Curator> value;

    bool operator==(const OntologyCommand&) const = default;
};

struct Ontology {
    // Absent: the showing of `ontology show` without options.
    std::optional<OntologyCommand> command;

    bool operator==(const Ontology&) const = default;
};

// Adds the "Ontology" group and the eight subcommands.
void ontology_augment(Command& command);
// Declares the "OntologyProposalIdArgs" group and its id on accept or dismiss.
void ontology_proposal_id_args_augment_args(Command& command);
// Whether `name` is one of the eight subcommands of `ontology`.
bool ontology_has_subcommand(std::string_view name);
// Reads `Ontology` with its optional subcommand; raises ReadError (cli/grammar/reading.h).
Ontology ontology_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
