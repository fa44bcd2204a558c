#include "commands/agents/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void agents_show_augment(Command& command) {
    command.group("AgentsShowArgs", {"id"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Agent identity id"));
}

void agents_write_args_augment_args(Command& command) {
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
    command.arg(Arg::option("tags").long_name("tag").value_name("TAGS").append().help(
        "Tag for this agent identity (repeatable)"));
    command.arg(Arg::option("tags_csv").long_name("tags").value_name("TAGS_CSV").help("Comma-separated tags"));
}

void agents_delete_augment(Command& command) {
    command.group("AgentsDeleteArgs", {"id", "yes"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Agent identity id"));
    command.arg(Arg::flag("yes").long_name("yes").short_name('y').visible_alias("force").help(
        "Delete without interactive confirmation"));
}

void agents_export_augment(Command& command) {
    command.group("AgentsExportArgs", {"id", "out"});
    command.arg(Arg::positional("id").value_name("ID").required().help("Agent identity id to export"));
    command.arg(Arg::option("out").long_name("out").value_name("OUT").help(
        "Write the identity card to this file instead of stdout"));
}

void agents_import_augment(Command& command) {
    command.group("AgentsImportArgs", {"file", "force"});
    command.arg(Arg::positional("file").value_name("FILE").required().help("Path to an identity card JSON file"));
    command.arg(Arg::flag("force").long_name("force").help("Overwrite an existing identity with the same id"));
}

AgentsShowArgs agents_show_args_from_arg_matches(const ArgMatches& matches) {
    return {required_text(matches, "id")};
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
    args.tags = matches.get_texts("tags");
    args.tags_csv = matches.get_text("tags_csv");
    return args;
}

AgentsDeleteArgs agents_delete_args_from_arg_matches(const ArgMatches& matches) {
    AgentsDeleteArgs args;
    args.id = required_text(matches, "id");
    args.yes = required_flag(matches, "yes");
    return args;
}

AgentsExportArgs agents_export_args_from_arg_matches(const ArgMatches& matches) {
    AgentsExportArgs args;
    args.id = required_text(matches, "id");
    args.out = matches.get_text("out");
    return args;
}

AgentsImportArgs agents_import_args_from_arg_matches(const ArgMatches& matches) {
    AgentsImportArgs args;
    args.file = required_text(matches, "file");
    args.force = required_flag(matches, "force");
    return args;
}

}  // namespace tolv::cli
