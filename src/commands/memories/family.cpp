// The `memories` family: its verbs in help order, the nested `link` and `evolves` groups, and the
// registration of the family.
#include "cli/family.h"

#include "commands/memories/args.h"
#include "commands/memories/memories.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

const cli::Verb link_verbs[] = {
    {"add", "Create or update a memory link", cli::declare_memories_link_add, read_and_run<memories_link_add>},
    {"list", "List memory links", cli::declare_memories_link_list, read_and_run<memories_link_list>},
    {"update", "Update a memory link", cli::declare_memories_link_update, read_and_run<memories_link_update>},
    {"delete", "Remove a memory link", cli::declare_memories_link_delete, read_and_run<memories_link_delete>},
};

// A bare `memories link` parses; it is answered with the verbs to choose from.
constexpr char usage[] = "Missing Subcommand: Use: tolv m link add|list|update|delete";

const cli::Verb evolves_verbs[] = {
    {"revise", "Preview a correction, then repeat with --apply-plan PLAN_ID", cli::declare_memories_evolves_revise,
     read_and_run<memories_evolves_revise>},
};

const cli::Verb verbs[] = {
    {"search", "Semantic + text search over memories", cli::declare_memories_search, read_and_run<memories_search>},
    {"add", "Create a memory (or upsert with --id)", cli::declare_memories_add, read_and_run<memories_add>},
    {"show", "Show one memory by id", cli::declare_memories_show, read_and_run<memories_show>},
    {"list", "List recent memories", cli::declare_memories_list, read_and_run<memories_list>},
    {"update", "Update a memory's fields (title/content/importance/unit-type/space)", cli::declare_memories_update,
     read_and_run<memories_update>},
    {"delete", "Delete memory/memories by id", cli::declare_memories_delete, read_and_run<memories_delete>},
    {"archive", "Archive a memory: hide from everyday recall, keep audit-readable", cli::declare_memories_archive,
     read_and_run<memories_archive>},
    {"forget", "Forget a memory: hide from recall and explicit by-id reads (--force)", cli::declare_memories_forget,
     read_and_run<memories_forget>},
    {"deprecate", "Mark a memory obsolete without deleting it", cli::declare_memories_deprecate,
     read_and_run<memories_deprecate>},
    {"supersede", "Link an old memory to its replacement", cli::declare_memories_supersede,
     read_and_run<memories_supersede>},
    {"move", "Move memories to another space", cli::declare_memories_move, read_and_run<memories_move>},
    {"reclassify-types", "Review weak memory unit types (reclassify)", cli::declare_memories_reclassify,
     read_and_run<memories_reclassify_types>},
    {"link", "Manage explicit semantic links between memories", cli::declare_verbs_of<link_verbs>,
     cli::run_verb_or_usage<link_verbs, usage>},
    {"evolves", "Inspect or correct one EVOLVES history relationship", cli::declare_required_verbs_of<evolves_verbs>,
     cli::run_verb_of<evolves_verbs>},
};

constexpr std::string_view memories_aliases[] = {"m"};

}  // namespace

extern const cli::Family memories_family;
const cli::Family memories_family{"memories",
                                  memories_aliases,
                                  "Memory operations (search/add/show/list)",
                                  "",
                                  cli::SubcommandNeed::Required,
                                  cli::declare_verbs_of<verbs>,
                                  cli::Road::Client,
                                  cli::run_verb_of<verbs>};

}  // namespace tolv
