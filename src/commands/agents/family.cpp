// The `agents` family: its verbs in help order, the deprecated `upsert` hidden. Without a verb it
// lists.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/agents/agents.h"
#include "commands/agents/args.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

// Enroll and set read the same record, so the record alone cannot carry help that differs between
// them; the long text is set on the command after the shared arguments are declared.
void enroll_declare(cli::Command& command) {
    cli::declare_record<cli::AgentsWriteArgs>(command);
    command.long_about(
        "Enroll a new agent identity (create-only). No-op if it already exists; never overwrites a profile. Use "
        "`set` to edit an enrolled identity.\n\nExample: tolv agents enroll designer --name \"Design Agent\" --role "
        "reviewer");
}

void set_declare(cli::Command& command) {
    cli::declare_record<cli::AgentsWriteArgs>(command);
    command.long_about(
        "Edit fields on an already-enrolled agent identity. Errors if the identity does not exist yet (enroll it "
        "first). Only the flags you pass are changed; other fields are preserved.\n\nExample: tolv agents set "
        "designer --role reviewer --default-space design");
}

// Rows stand in the order the help shows them. `list` passes nullptr for its declaration because
// its record has no arguments. Enroll and set name their own declare function, for the long help,
// next to the function that reads and runs; the rows with `cli::handler` name just the handler.
// The closing true on `upsert` is what hides it.
const cli::Verb agents_verbs[] = {
    {"list", "List agent identities (default)", nullptr, read_and_run<agents_list>},
    {"show", "Show one agent identity", cli::handler<agents_show>},
    {"enroll",
     "Enroll a new agent identity (create-only). No-op if it already exists; never overwrites a profile. Use `set` "
     "to edit an enrolled identity",
     enroll_declare, read_and_run<agents_enroll>},
    {"set",
     "Edit fields on an already-enrolled agent identity. Errors if the identity does not exist yet (enroll it "
     "first). Only the flags you pass are changed; other fields are preserved",
     set_declare, read_and_run<agents_set>},
    {"upsert",
     "Deprecated alias: create-or-update one agent identity. Prefer `enroll` (create) and `set` (edit). Kept for "
     "backward compatibility",
     cli::handler<agents_upsert>, true},
    {"delete", "Delete one agent identity", cli::handler<agents_delete>},
    {"export", "Export one agent identity as a portable identity card", cli::handler<agents_export>},
    {"import", "Import an agent identity from a previously exported card", cli::handler<agents_import>},
};

}  // namespace

// A const object at namespace scope has internal linkage by default; this declaration gives the
// definition below external linkage, so that other translation units can refer to it.
extern const cli::Family agents_family;
// Two settings work together here: `need` lets the command line stop at `agents`, and `run` then
// falls back to `agents_list` with a default-made `AgentsList`. Making the verb required would
// leave that fallback without a use.
const cli::Family agents_family{
    .name = "agents",
    .about = "Named agent identities consumed by Context Bundle",
    .long_about =
        "Named agent identities consumed by Context Bundle.\n\nEnroll a new identity with `enroll` (create-only), edit "
        "an enrolled one with `set`, and move an identity between machines with `export`/`import`.",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_verbs_of<agents_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<agents_verbs, cli::run_with_defaults<agents_list>>,
};

}  // namespace tolv
