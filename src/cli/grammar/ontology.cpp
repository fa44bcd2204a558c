/*
 * Declares the subcommands of `ontology` and converts the chosen one into an OntologyCommand
 * alternative. ontology_augment attaches one command per verb before parsing, and
 * ontology_from_arg_matches later takes the verb and hands its matches to read_command. Builders
 * and reader share string ids, which differ from the option names in places, such as from_type for
 * --from. With no subcommand the record's command stays empty. Conditions that span several
 * options are left to the handler.
 */
#include "cli/grammar/ontology.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {
namespace {

Command show_command() {
    Command command{"show"};
    command.group("OntologyShowArgs", {"space_id"});
    // This verb declares the space id option alone rather than the pair from add_space_options, so
    // its reader fetches space_id and no space.
    command.arg(space_id_option("Space id whose effective ontology to read (defaults to the active space)"));
    command.about("Show declared types with live entity coverage (default)");
    return command;
}

Command draft_command() {
    Command command{"draft"};
    command.group("OntologyDraftArgs", {"message", "apply"});
    // Not a pass-through: a word that begins with "-" is read as an option.
    command.arg(Arg::positional("message").value_name("MESSAGE").one_or_more().append().required().help(
        "One sentence about your work, e.g. \"antibody discovery lab\""));
    command.arg(Arg::flag("apply").long_name("apply").help("Apply the streamed draft to the global scope immediately"));
    command.about("Draft an ontology from one sentence about your work (AI, grounded in your graph)");
    return command;
}

Command apply_command() {
    Command command{"apply"};
    command.group("OntologyApplyArgs", {"file", "scope", "space_id"});
    command.arg(Arg::option("file").long_name("file").value_name("FILE").required().help(
        "Path to a JSON file: a bare ontology patch or a {\"ontology\": ...} envelope"));
    // The choices limit the scope to two words and the default supplies one: `ontology apply
    // --file p.json` is read as scope "global" with an empty space_id.
    command.arg(Arg::option("scope")
                    .long_name("scope")
                    .value_name("SCOPE")
                    .choices({"global", "space"})
                    .default_value("global"));
    // That --scope space needs it is the handler's check, not the parser's.
    command.arg(space_id_option("Space id (required with --scope space)"));
    command.about("Apply an ontology patch from a JSON file");
    return command;
}

// Accept and dismiss share this builder because they differ in name and help text alone; both take
// a single proposal id, which read_command fetches as "id".
Command proposal_id_command(const char* name, const char* about) {
    Command command{name};
    ontology_proposal_id_args_augment_args(command);
    command.about(about);
    return command;
}

// Both types are required, while --apply is a flag: `retype --from A --to B` gives apply false,
// which asks for the preview.
Command retype_command() {
    Command command{"retype"};
    command.group("OntologyRetypeArgs", {"from_type", "to_type", "apply"});
    command.arg(Arg::option("from_type")
                    .long_name("from")
                    .value_name("FROM_TYPE")
                    .required()
                    .help("The stored type to move entities from"));
    command.arg(Arg::option("to_type").long_name("to").value_name("TO_TYPE").required().help(
        "The declared type to move entities to"));
    command.arg(Arg::flag("apply").long_name("apply").help("Apply the previewed plan (default is preview only)"));
    command.about("Preview an entity retype migration; run it with --apply");
    return command;
}

// Expects the matches of the subcommand, not those of `ontology` itself, because the ids looked up
// are declared on the individual verbs. The branches read just the ids their own verb declares, so
// the name test has to come before any lookup.
OntologyCommand read_command(const std::string& name, const ArgMatches& matches) {
    if (name == "show") {
        return {OntologyCommand::Show{{matches.get_text("space_id")}}};
    }
    if (name == "draft") {
        OntologyDraftArgs args;
        // The words stay apart in the record: `draft antibody lab --apply` gives message
        // {"antibody", "lab"} and apply true.
        args.message = matches.get_texts("message");
        args.apply = required_flag(matches, "apply");
        return {OntologyCommand::Draft{std::move(args)}};
    }
    if (name == "apply") {
        OntologyApplyArgs args;
        args.file = required_text(matches, "file");
        args.scope = required_text(matches, "scope");
        args.space_id = matches.get_text("space_id");
        return {OntologyCommand::Apply{std::move(args)}};
    }
    if (name == "proposals") {
        // Proposals and curator declare no arguments, so their alternatives are built without
        // touching the matches.
        return {OntologyCommand::Proposals{}};
    }
    if (name == "accept") {
        return {OntologyCommand::Accept{{required_text(matches, "id")}}};
    }
    if (name == "dismiss") {
        return {OntologyCommand::Dismiss{{required_text(matches, "id")}}};
    }
    if (name == "retype") {
        OntologyRetypeArgs args;
        // The two strings have the same type, so exchanging these ids would compile and reverse
        // the direction of the migration.
        args.from_type = required_text(matches, "from_type");
        args.to_type = required_text(matches, "to_type");
        args.apply = required_flag(matches, "apply");
        return {OntologyCommand::Retype{std::move(args)}};
    }
    if (name == "curator") {
        return {OntologyCommand::Curator{}};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace

// Kept outside the unnamed namespace because the header makes it visible; that declaration also
// lets proposal_id_command call it from above this definition.
void ontology_proposal_id_args_augment_args(Command& command) {
    command.group("OntologyProposalIdArgs", {"id"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Proposal id (from `tolv ontology proposals`)"));
}

void ontology_augment(Command& command) {
    command.group("Ontology", {});
    command.subcommand(show_command());
    command.subcommand(draft_command());
    command.subcommand(apply_command());
    command.subcommand(Command{"proposals"}.about("List the curator's proposal review queue"));
    command.subcommand(proposal_id_command("accept", "Accept one proposal by id (bumps the ontology revision)"));
    command.subcommand(proposal_id_command("dismiss", "Dismiss one proposal by id (its signature never resurfaces)"));
    command.subcommand(retype_command());
    command.subcommand(Command{"curator"}.about("Queue an ontology curator review run now"));
}

bool ontology_has_subcommand(std::string_view name) {
    // The list repeats the names given to the builders and tested in read_command, so a new verb
    // has to be entered in all three places. The comparison is exact, so "Show" does not match
    // "show".
    for (std::string_view known : {"show", "draft", "apply", "proposals", "accept", "dismiss", "retype", "curator"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

Ontology ontology_from_arg_matches(ArgMatches& matches) {
    Ontology ontology;
    // The name check is passed in as a function, and the pair that comes back holds the verb's
    // name and its own matches. An empty result skips read_command and leaves command unset.
    if (auto sub = take_known_subcommand(matches, ontology_has_subcommand)) {
        ontology.command = read_command(sub->first, sub->second);
    }
    return ontology;
}

}  // namespace tolv::cli
