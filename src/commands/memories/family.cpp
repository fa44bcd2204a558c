// The `memories` family: its verbs in help order, the nested `link` and `evolves` groups, and the
// registration of the family.
#include "cli/family.h"

#include "commands/memories/args.h"
#include "commands/memories/memories.h"
#include "core/context.h"

namespace tolv {
namespace {

// Each row holds the word typed after `memories link`, its help text and its handler. The `link`
// row of memories_verbs uses this array for both declaring and running, so a row added here takes
// part in both.
const cli::Verb link_verbs[] = {
    {"add", "Create or update a memory link", cli::handler<memories_link_add>},
    {"list", "List memory links", cli::handler<memories_link_list>},
    {"update", "Update a memory link", cli::handler<memories_link_update>},
    {"delete", "Remove a memory link", cli::handler<memories_link_delete>},
};

// A bare `memories link` parses; it is answered with the verbs to choose from.
constexpr char usage[] = "Missing Subcommand: Use: tolv m link add|list|update|delete";

// Unlike `link`, this group is declared with declare_required_verbs_of and has no usage text to
// run for a bare `memories evolves`.
const cli::Verb evolves_verbs[] = {
    {"revise", "Preview a correction, then repeat with --apply-plan PLAN_ID", cli::handler<memories_evolves_revise>},
};

// The plain rows name one handler; the two nested rows name a declare and a run function made from
// the same array. Those arrays are template arguments here, so they must be defined above this
// one.
const cli::Verb memories_verbs[] = {
    {"search", "Semantic + text search over memories", cli::handler<memories_search>},
    {"add", "Create a memory (or upsert with --id)", cli::handler<memories_add>},
    {"show", "Show one memory by id", cli::handler<memories_show>},
    {"list", "List recent memories", cli::handler<memories_list>},
    {"update", "Update a memory's fields (title/content/importance/unit-type/space)", cli::handler<memories_update>},
    {"delete", "Delete memory/memories by id", cli::handler<memories_delete>},
    {"archive", "Archive a memory: hide from everyday recall, keep audit-readable", cli::handler<memories_archive>},
    {"forget", "Forget a memory: hide from recall and explicit by-id reads (--force)", cli::handler<memories_forget>},
    {"deprecate", "Mark a memory obsolete without deleting it", cli::handler<memories_deprecate>},
    {"supersede", "Link an old memory to its replacement", cli::handler<memories_supersede>},
    {"move", "Move memories to another space", cli::handler<memories_move>},
    {"reclassify-types", "Review weak memory unit types (reclassify)", cli::handler<memories_reclassify_types>},
    {"link", "Manage explicit semantic links between memories", cli::declare_verbs_of<link_verbs>,
     cli::run_verb_or_usage<link_verbs, usage>},
    {"evolves", "Inspect or correct one EVOLVES history relationship", cli::declare_required_verbs_of<evolves_verbs>,
     cli::run_verb_of<evolves_verbs>},
};

// The usage text above spells its advice as `tolv m link`, so it depends on this alias.
constexpr std::string_view memories_aliases[] = {"m"};

}  // namespace

// A const object at namespace scope has internal linkage by default; this declaration gives the
// family external linkage, so other source files can refer to it.
extern const cli::Family memories_family;
// Designated initializers must keep the order of the members in cli::Family. Declaring and running
// both use memories_verbs, so the two cannot drift apart.
const cli::Family memories_family{
    .name = "memories",
    .hidden_aliases = memories_aliases,
    .about = "Memory operations (search/add/show/list)",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<memories_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<memories_verbs>,
};

}  // namespace tolv
