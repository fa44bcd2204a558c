#include "commands/agents/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void agents_show_augment(Command& command) {
    Fields<AgentsShowArgs> f{command};
    f.positional(&AgentsShowArgs::id, "id").value_name("ID").required().help("Agent identity id");
}

void agents_write_args_augment_args(Command& command) {
    Fields<AgentsWriteArgs> f{command};
    f.positional(&AgentsWriteArgs::id, "id").value_name("ID").required().help("Stable agent identity id");
    f.option(&AgentsWriteArgs::display_name, "display_name").long_name("name").value_name("DISPLAY_NAME");
    f.option(&AgentsWriteArgs::role, "role").long_name("role").value_name("ROLE");
    f.option(&AgentsWriteArgs::default_space, "default_space").long_name("default-space").value_name("DEFAULT_SPACE");
    f.option(&AgentsWriteArgs::source_app, "source_app").long_name("source-app").value_name("SOURCE_APP");
    f.option(&AgentsWriteArgs::host_agent_id, "host_agent_id").long_name("host-agent-id").value_name("HOST_AGENT_ID");
    f.option(&AgentsWriteArgs::description, "description").long_name("description").value_name("DESCRIPTION");
    f.option(&AgentsWriteArgs::instructions, "instructions")
        .long_name("rules")
        .visible_alias("instructions")
        .value_name("INSTRUCTIONS")
        .help("Agent-specific rules");
    f.option(&AgentsWriteArgs::tags, "tags")
        .long_name("tag")
        .value_name("TAGS")
        .append()
        .help("Tag for this agent identity (repeatable)");
    f.option(&AgentsWriteArgs::tags_csv, "tags_csv")
        .long_name("tags")
        .value_name("TAGS_CSV")
        .help("Comma-separated tags");
}

void agents_delete_augment(Command& command) {
    Fields<AgentsDeleteArgs> f{command};
    f.positional(&AgentsDeleteArgs::id, "id").value_name("ID").required().help("Agent identity id");
    f.flag(&AgentsDeleteArgs::yes, "yes")
        .long_name("yes")
        .short_name('y')
        .visible_alias("force")
        .help("Delete without interactive confirmation");
}

void agents_export_augment(Command& command) {
    Fields<AgentsExportArgs> f{command};
    f.positional(&AgentsExportArgs::id, "id").value_name("ID").required().help("Agent identity id to export");
    f.option(&AgentsExportArgs::out, "out")
        .long_name("out")
        .value_name("OUT")
        .help("Write the identity card to this file instead of stdout");
}

void agents_import_augment(Command& command) {
    Fields<AgentsImportArgs> f{command};
    f.positional(&AgentsImportArgs::file, "file")
        .value_name("FILE")
        .required()
        .help("Path to an identity card JSON file");
    f.flag(&AgentsImportArgs::force, "force")
        .long_name("force")
        .help("Overwrite an existing identity with the same id");
}

}  // namespace tolv::cli
