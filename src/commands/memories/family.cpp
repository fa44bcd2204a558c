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

void declare_link(cli::Command& link) {
    cli::declare_verbs(link, link_verbs);
}

// A bare `memories link` parses; it is answered with the verbs to choose from.
void run_link(cli::ArgMatches& matches, Context& context) {
    if (cli::chosen_verb(matches, link_verbs) == nullptr) {
        context.usage_exit("Missing Subcommand: Use: tolv m link add|list|update|delete");
    }
    cli::run_verb(matches, link_verbs, context);
}

const cli::Verb evolves_verbs[] = {
    {"revise", "Preview a correction, then repeat with --apply-plan PLAN_ID", cli::declare_memories_evolves_revise,
     read_and_run<memories_evolves_revise>},
};

void declare_evolves(cli::Command& evolves) {
    cli::declare_verbs(evolves, evolves_verbs);
    evolves.subcommand_required().arg_required_else_help();
}

void run_evolves(cli::ArgMatches& matches, Context& context) {
    cli::run_verb(matches, evolves_verbs, context);
}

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
    {"link", "Manage explicit semantic links between memories", declare_link, run_link},
    {"evolves", "Inspect or correct one EVOLVES history relationship", declare_evolves, run_evolves},
};

void declare_memories(cli::Command& command) {
    cli::declare_verbs(command, verbs);
}

void run_memories(cli::ArgMatches& matches, Context& context) {
    cli::run_verb(matches, verbs, context);
}

constexpr std::string_view memories_aliases[] = {"m"};

}  // namespace

extern const cli::Family memories_family;
const cli::Family memories_family{"memories",
                                  memories_aliases,
                                  "Memory operations (search/add/show/list)",
                                  "",
                                  cli::SubcommandNeed::Required,
                                  declare_memories,
                                  cli::Road::Client,
                                  run_memories};

}  // namespace tolv
