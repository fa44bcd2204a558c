#include "commands/ontology/args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void ontology_show_augment(Command& command) {
    command.group("OntologyShowArgs", {"space_id"});
    command.arg(space_id_option("Space id whose effective ontology to read (defaults to the active space)"));
}

void ontology_draft_augment(Command& command) {
    command.group("OntologyDraftArgs", {"message", "apply"});
    // Not a pass-through: a word that begins with "-" is read as an option.
    command.arg(Arg::positional("message").value_name("MESSAGE").one_or_more().append().required().help(
        "One sentence about your work, e.g. \"antibody discovery lab\""));
    command.arg(Arg::flag("apply").long_name("apply").help("Apply the streamed draft to the global scope immediately"));
}

void ontology_apply_augment(Command& command) {
    command.group("OntologyApplyArgs", {"file", "scope", "space_id"});
    command.arg(Arg::option("file").long_name("file").value_name("FILE").required().help(
        "Path to a JSON file: a bare ontology patch or a {\"ontology\": ...} envelope"));
    command.arg(Arg::option("scope")
                    .long_name("scope")
                    .value_name("SCOPE")
                    .choices({"global", "space"})
                    .default_value("global"));
    // That --scope space needs it is the handler's check, not the parser's.
    command.arg(space_id_option("Space id (required with --scope space)"));
}

void ontology_proposal_id_args_augment_args(Command& command) {
    command.group("OntologyProposalIdArgs", {"id"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Proposal id (from `tolv ontology proposals`)"));
}

void ontology_retype_augment(Command& command) {
    command.group("OntologyRetypeArgs", {"from_type", "to_type", "apply"});
    command.arg(Arg::option("from_type")
                    .long_name("from")
                    .value_name("FROM_TYPE")
                    .required()
                    .help("The stored type to move entities from"));
    command.arg(Arg::option("to_type").long_name("to").value_name("TO_TYPE").required().help(
        "The declared type to move entities to"));
    command.arg(Arg::flag("apply").long_name("apply").help("Apply the previewed plan (default is preview only)"));
}

OntologyShowArgs ontology_show_args_from_arg_matches(const ArgMatches& matches) {
    return {matches.get_text("space_id")};
}

OntologyDraftArgs ontology_draft_args_from_arg_matches(const ArgMatches& matches) {
    OntologyDraftArgs args;
    args.message = matches.get_texts("message");
    args.apply = required_flag(matches, "apply");
    return args;
}

OntologyApplyArgs ontology_apply_args_from_arg_matches(const ArgMatches& matches) {
    OntologyApplyArgs args;
    args.file = required_text(matches, "file");
    args.scope = required_text(matches, "scope");
    args.space_id = matches.get_text("space_id");
    return args;
}

OntologyProposalIdArgs ontology_proposal_id_args_from_arg_matches(const ArgMatches& matches) {
    return {required_text(matches, "id")};
}

OntologyRetypeArgs ontology_retype_args_from_arg_matches(const ArgMatches& matches) {
    OntologyRetypeArgs args;
    args.from_type = required_text(matches, "from_type");
    args.to_type = required_text(matches, "to_type");
    args.apply = required_flag(matches, "apply");
    return args;
}

}  // namespace tolv::cli
