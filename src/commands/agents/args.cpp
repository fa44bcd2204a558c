/*
 * Binds the fields of the `agents` argument records to a `Command`: each function wraps the
 * command in `Fields` for one record and registers its positionals, options and flags through
 * member pointers. The names, aliases and help texts match those in each record's `declare` in
 * args.h, so a change made in one place has to be made in the other to keep them alike.
 */
#include "commands/agents/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {

void agents_show_augment(Command& command) {
    Fields<AgentsShowArgs> f{command};
    f.positional(&AgentsShowArgs::id, "id").required().help("Agent identity id");
}

void agents_write_args_augment_args(Command& command) {
    Fields<AgentsWriteArgs> f{command};
    f.positional(&AgentsWriteArgs::id, "id").required().help("Stable agent identity id");
    f.option(&AgentsWriteArgs::display_name, "display_name").long_name("name");
    f.option(&AgentsWriteArgs::role, "role");
    f.option(&AgentsWriteArgs::default_space, "default_space");
    f.option(&AgentsWriteArgs::source_app, "source_app");
    f.option(&AgentsWriteArgs::host_agent_id, "host_agent_id");
    f.option(&AgentsWriteArgs::description, "description");
    // Typed as --rules, with --instructions accepted too; both fill the one field.
    f.option(&AgentsWriteArgs::instructions, "instructions")
        .long_name("rules")
        .visible_alias("instructions")
        .help("Agent-specific rules");
    // The field names and the typed names cross here: --tag fills the list `tags`, while --tags
    // fills the single text `tags_csv`.
    f.option(&AgentsWriteArgs::tags, "tags").long_name("tag").help("Tag for this agent identity (repeatable)");
    f.option(&AgentsWriteArgs::tags_csv, "tags_csv").long_name("tags").help("Comma-separated tags");
}

void agents_delete_augment(Command& command) {
    Fields<AgentsDeleteArgs> f{command};
    f.positional(&AgentsDeleteArgs::id, "id").required().help("Agent identity id");
    f.flag(&AgentsDeleteArgs::yes, "yes")
        .short_name('y')
        .visible_alias("force")
        .help("Delete without interactive confirmation");
}

void agents_export_augment(Command& command) {
    Fields<AgentsExportArgs> f{command};
    f.positional(&AgentsExportArgs::id, "id").required().help("Agent identity id to export");
    f.option(&AgentsExportArgs::out, "out").help("Write the identity card to this file instead of stdout");
}

void agents_import_augment(Command& command) {
    Fields<AgentsImportArgs> f{command};
    f.positional(&AgentsImportArgs::file, "file").required().help("Path to an identity card JSON file");
    // Unlike the --force of delete, which is another name for --yes, this one adds force=true to
    // the import request.
    f.flag(&AgentsImportArgs::force, "force").help("Overwrite an existing identity with the same id");
}

}  // namespace tolv::cli
