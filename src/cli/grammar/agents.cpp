/*
 * Builds the argument grammar of one command family and turns what was matched back into a typed
 * record. Declaring and reading are separate passes joined by strings: agents_augment registers
 * subcommand names and argument ids, and agents_from_arg_matches later looks up the same ones. A
 * subcommand's name therefore stands in three places, its declaration, agents_has_subcommand and
 * read_command, which have to change together. Enroll, set and upsert share one set of arguments
 * and one reader; in the record they differ by the variant alternative that carries the result.
 */
#include "cli/grammar/agents.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Shared by enroll, set and upsert. Pass `about` without a final full stop, because the long help
// adds one: "X" with the example "Y" becomes "X.", a blank line, then "Y". An empty example sets
// no long help.
Command write_command(const char* name, std::string about, std::string example) {
    Command command{name};
    agents_write_args_augment_args(command);
    if (!example.empty()) {
        command.long_about(about + ".\n\n" + example);
    }
    // Moved only once the long help has been built from it; an earlier move would leave the
    // concatenation with an unspecified string.
    command.about(std::move(about));
    return command;
}

Command show_command() {
    Command command{"show"};
    command.group("AgentsShowArgs", {"id"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Agent identity id"));
    command.about("Show one agent identity");
    return command;
}

Command delete_command() {
    Command command{"delete"};
    command.group("AgentsDeleteArgs", {"id", "yes"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Agent identity id"));
    // --yes, -y and --force all fill the one id `yes`, so read_command has a single flag to look
    // up.
    command.arg(Arg::flag("yes").long_name("yes").short_name('y').visible_alias("force").help(
        "Delete without interactive confirmation"));
    command.about("Delete one agent identity");
    return command;
}

Command export_command() {
    Command command{"export"};
    command.group("AgentsExportArgs", {"id", "out"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Agent identity id to export"));
    command.arg(Arg::option("out").long_name("out").value_name("OUT").help(
        "Write the identity card to this file instead of stdout"));
    command.about("Export one agent identity as a portable identity card");
    return command;
}

Command import_command() {
    Command command{"import"};
    command.group("AgentsImportArgs", {"file", "force"});
    command.arg(Arg::positional("file").value_name("FILE").required().help("Path to an identity card JSON file"));
    command.arg(Arg::flag("force").long_name("force").help("Overwrite an existing identity with the same id"));
    command.about("Import an agent identity from a previously exported card");
    return command;
}

// Picks the alternative by the subcommand's name and fills it from that subcommand's own matches,
// which is why `id` can be declared and read under several subcommands without a clash. The outer
// braces of each return initialise AgentsCommand::value.
AgentsCommand read_command(const std::string& name, const ArgMatches& matches) {
    if (name == "list") {
        return {AgentsCommand::List{}};
    }
    if (name == "show") {
        return {AgentsCommand::Show{{required_text(matches, "id")}}};
    }
    if (name == "enroll") {
        // Enroll, Set and Upsert hold identical fields, so the alternative chosen here is what
        // tells them apart later.
        return {AgentsCommand::Enroll{agents_write_args_from_arg_matches(matches)}};
    }
    if (name == "set") {
        return {AgentsCommand::Set{agents_write_args_from_arg_matches(matches)}};
    }
    if (name == "upsert") {
        return {AgentsCommand::Upsert{agents_write_args_from_arg_matches(matches)}};
    }
    if (name == "delete") {
        AgentsDeleteArgs args;
        args.id = required_text(matches, "id");
        args.yes = required_flag(matches, "yes");
        return {AgentsCommand::Delete{std::move(args)}};
    }
    if (name == "export") {
        AgentsExportArgs args;
        args.id = required_text(matches, "id");
        // Stays absent without --out, the case the help describes as stdout.
        args.out = matches.get_text("out");
        return {AgentsCommand::Export{std::move(args)}};
    }
    if (name == "import") {
        AgentsImportArgs args;
        args.file = required_text(matches, "file");
        args.force = required_flag(matches, "force");
        return {AgentsCommand::Import{std::move(args)}};
    }
    // Reached when a name has no branch above, so one added to agents_has_subcommand alone ends in
    // an error here.
    throw_unrecognized_subcommand(name);
}

}  // namespace

void agents_write_args_augment_args(Command& command) {
    // These ids, not the option names, are what agents_write_args_from_arg_matches asks for. Some
    // differ from what is typed: `display_name` is --name, and `instructions` is --rules or its
    // alias --instructions.
    command.group("AgentsWriteArgs", {"id", "display_name", "role", "default_space", "source_app", "host_agent_id",
                                      "description", "instructions", "tags", "tags_csv"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Stable agent identity id"));
    command.arg(Arg::option("display_name").long_name("name").value_name("DISPLAY_NAME"));
    command.arg(Arg::option("role").long_name("role").value_name("ROLE"));
    command.arg(Arg::option("default_space").long_name("default-space").value_name("DEFAULT_SPACE"));
    command.arg(Arg::option("source_app").long_name("source-app").value_name("SOURCE_APP"));
    command.arg(Arg::option("host_agent_id").long_name("host-agent-id").value_name("HOST_AGENT_ID"));
    command.arg(Arg::option("description").long_name("description").value_name("DESCRIPTION"));
    command.arg(Arg::option("instructions")
                    .long_name("rules")
                    .visible_alias("instructions")
                    .value_name("INSTRUCTIONS")
                    .help("Agent-specific rules"));
    // Id and option name cross over: `tags` belongs to --tag, while --tags belongs to `tags_csv`.
    // Given --tag a --tag b --tags c,d the record holds tags {a, b} and tags_csv "c,d".
    command.arg(Arg::option("tags").long_name("tag").value_name("TAGS").append().help(
        "Tag for this agent identity (repeatable)"));
    command.arg(Arg::option("tags_csv").long_name("tags").value_name("TAGS_CSV").help("Comma-separated tags"));
}

void agents_augment(Command& command) {
    command.group("Agents", {});
    command.subcommand(Command{"list"}.about("List agent identities (default)"));
    command.subcommand(show_command());
    command.subcommand(write_command(
        "enroll",
        "Enroll a new agent identity (create-only). No-op if it already exists; never overwrites a profile. Use "
        "`set` to edit an enrolled identity",
        "Example: tolv agents enroll designer --name \"Design Agent\" --role reviewer"));
    command.subcommand(write_command(
        "set",
        "Edit fields on an already-enrolled agent identity. Errors if the identity does not exist yet (enroll it "
        "first). Only the flags you pass are changed; other fields are preserved",
        "Example: tolv agents set designer --role reviewer --default-space design"));
    // Still declared, so it parses although help does not list it. The empty last argument makes
    // write_command skip the long help.
    command.subcommand(write_command("upsert",
                                     "Deprecated alias: create-or-update one agent identity. Prefer `enroll` (create) "
                                     "and `set` (edit). Kept for backward compatibility",
                                     "")
                           .hidden());
    command.subcommand(delete_command());
    command.subcommand(export_command());
    command.subcommand(import_command());
}

// An exact, case-sensitive match. The hidden upsert is listed too, since agents_from_arg_matches
// uses this test to recognise subcommands.
bool agents_has_subcommand(std::string_view name) {
    for (std::string_view known : {"list", "show", "enroll", "set", "upsert", "delete", "export", "import"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

AgentsWriteArgs agents_write_args_from_arg_matches(const ArgMatches& matches) {
    AgentsWriteArgs args;
    args.id = required_text(matches, "id");
    args.display_name = matches.get_text("display_name");
    args.role = matches.get_text("role");
    args.default_space = matches.get_text("default_space");
    args.source_app = matches.get_text("source_app");
    args.host_agent_id = matches.get_text("host_agent_id");
    args.description = matches.get_text("description");
    args.instructions = matches.get_text("instructions");
    // Read as a list because its option appends; the single-valued options go through get_text.
    args.tags = matches.get_texts("tags");
    args.tags_csv = matches.get_text("tags_csv");
    return args;
}

Agents agents_from_arg_matches(ArgMatches& matches) {
    Agents agents;
    // A bare `agents` leaves `command` absent while `agents list` stores List. Both mean the
    // listing but compare unequal, so code using the record has to handle both.
    if (auto sub = take_known_subcommand(matches, agents_has_subcommand)) {
        agents.command = read_command(sub->first, sub->second);
    }
    return agents;
}

}  // namespace tolv::cli
