/*
 * Binds the arguments of the ontology verbs to their records' members, one function for each
 * record. Rules about a single argument, such as required or a list of choices, are declared here;
 * a rule joining two arguments is left to the handler.
 */
#include "commands/ontology/args.h"

#include "cli/grammar/space_options.h"

namespace tolv::cli {

void ontology_show_augment(Command& command) {
    Fields<OntologyShowArgs> f{command};
    // Not marked as required, so the handler has to cope with a record that has no space id.
    f.arg(&OntologyShowArgs::space_id,
          space_id_option("Space id whose effective ontology to read (defaults to the active space)"));
}

void ontology_draft_augment(Command& command) {
    Fields<OntologyDraftArgs> f{command};
    // Not a pass-through: a word that begins with "-" is read as an option.
    f.positional(&OntologyDraftArgs::message, "message")
        .one_or_more()
        .required()
        .help("One sentence about your work, e.g. \"antibody discovery lab\"");
    f.flag(&OntologyDraftArgs::apply, "apply").help("Apply the streamed draft to the global scope immediately");
}

void ontology_apply_augment(Command& command) {
    Fields<OntologyApplyArgs> f{command};
    f.option(&OntologyApplyArgs::file, "file")
        .required()
        .help("Path to a JSON file: a bare ontology patch or a {\"ontology\": ...} envelope");
    // The default and the choices together mean that ontology_apply sees either "global" or
    // "space", which is why it tests for "space" alone.
    f.option(&OntologyApplyArgs::scope, "scope").choices({"global", "space"}).default_value("global");
    // That --scope space needs it is the handler's check, not the parser's.
    f.arg(&OntologyApplyArgs::space_id, space_id_option("Space id (required with --scope space)"));
}

void ontology_proposal_id_args_augment_args(Command& command) {
    Fields<OntologyProposalIdArgs> f{command};
    f.positional(&OntologyProposalIdArgs::id, "id").required().help("Proposal id (from `tolv ontology proposals`)");
}

void ontology_retype_augment(Command& command) {
    Fields<OntologyRetypeArgs> f{command};
    // The long name replaces the member's name on the command line: users type --from and --to,
    // while the record keeps from_type and to_type.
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

}  // namespace tolv::cli
