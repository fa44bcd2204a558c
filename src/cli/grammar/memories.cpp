/*
 * Assembles the `memories` command from pieces that the per-subcommand files supply, and reads a
 * match back by handing it to the reader of the chosen piece. Each subcommand therefore appears
 * twice here, once where it is declared and once in the chain of name tests, and the two spellings
 * must agree. Twelve are plain records, while `link` and `evolves` carry a further level of verbs.
 */
#include "cli/grammar/memories.h"

#include <string_view>

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Builds a plain subcommand: `augment` adds the group and arguments, while the name and the
// one-line description stay with the list of subcommands below.
Command subcommand_with(const char* name, const char* about, void (*augment)(Command&)) {
    Command command{name};
    augment(command);
    command.about(about);
    return command;
}

// Unlike `evolves`, this does not mark its verb as required, because a bare `memories link` has to
// parse and reach the dispatcher.
Command link_command() {
    Command link{"link"};
    link.group("Link");
    link_augment_subcommands(link);
    link.about("Manage explicit semantic links between memories");
    return link;
}

Command evolves_command() {
    Command evolves{"evolves"};
    evolves.group("Evolves");
    evolves_augment_subcommands(evolves);
    // A verb is mandatory here, which matches evolves_from_arg_matches, whose result has no state
    // for a missing verb.
    evolves.subcommand_required().arg_required_else_help();
    evolves.about("Inspect or correct one EVOLVES history relationship");
    return evolves;
}

}  // namespace

void memories_augment(Command& command) {
    command.group("Memories");
    memories_augment_subcommands(command);
}

// The order of these calls is the help order, and MemoriesCommand lists its alternatives in the
// same order.
void memories_augment_subcommands(Command& memories) {
    memories.subcommand(subcommand_with("search", "Semantic + text search over memories", mem_search_augment));
    memories.subcommand(subcommand_with("add", "Create a memory (or upsert with --id)", mem_add_augment));
    memories.subcommand(subcommand_with("show", "Show one memory by id", mem_show_augment));
    memories.subcommand(subcommand_with("list", "List recent memories", mem_list_augment));
    memories.subcommand(subcommand_with("update", "Update a memory's fields (title/content/importance/unit-type/space)",
                                        mem_update_augment));
    memories.subcommand(subcommand_with("delete", "Delete memory/memories by id", mem_delete_augment));
    memories.subcommand(subcommand_with("archive", "Archive a memory: hide from everyday recall, keep audit-readable",
                                        mem_archive_augment));
    memories.subcommand(subcommand_with(
        "forget", "Forget a memory: hide from recall and explicit by-id reads (--force)", mem_forget_augment));
    memories.subcommand(
        subcommand_with("deprecate", "Mark a memory obsolete without deleting it", mem_deprecate_augment));
    memories.subcommand(subcommand_with("supersede", "Link an old memory to its replacement", mem_supersede_augment));
    memories.subcommand(subcommand_with("move", "Move memories to another space", mem_move_augment));
    memories.subcommand(
        subcommand_with("reclassify-types", "Review weak memory unit types (reclassify)", mem_reclassify_augment));
    memories.subcommand(link_command());
    memories.subcommand(evolves_command());
}

// Picks the reader by name. Each returned record has its own type, and that type selects the
// MemoriesCommand alternative, so `memories show x` yields a Memories holding MemShowArgs.
Memories memories_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "search") {
        return {mem_search_args_from_arg_matches(sub)};
    }
    if (name == "add") {
        return {mem_add_args_from_arg_matches(sub)};
    }
    if (name == "show") {
        return {mem_show_args_from_arg_matches(sub)};
    }
    if (name == "list") {
        return {mem_list_args_from_arg_matches(sub)};
    }
    if (name == "update") {
        return {mem_update_args_from_arg_matches(sub)};
    }
    if (name == "delete") {
        return {mem_delete_args_from_arg_matches(sub)};
    }
    if (name == "archive") {
        return {mem_archive_args_from_arg_matches(sub)};
    }
    if (name == "forget") {
        return {mem_forget_args_from_arg_matches(sub)};
    }
    if (name == "deprecate") {
        return {mem_deprecate_args_from_arg_matches(sub)};
    }
    if (name == "supersede") {
        return {mem_supersede_args_from_arg_matches(sub)};
    }
    if (name == "move") {
        return {mem_move_args_from_arg_matches(sub)};
    }
    if (name == "reclassify-types") {
        return {reclassify_args_from_arg_matches(sub)};
    }
    if (name == "link") {
        MemoriesLink link;
        const std::string* verb = sub.subcommand_name();
        // The verb is read only when one is present and known. Otherwise `link.verb` stays empty
        // and no error is raised here, so `memories link` alone yields a MemoriesLink without a
        // verb.
        if (verb != nullptr && link_has_subcommand(*verb)) {
            link.verb = link_from_arg_matches(sub);
        }
        return {std::move(link)};
    }
    if (name == "evolves") {
        // Evolves is itself a variant and is stored whole as one alternative, so a consumer has to
        // visit two levels to reach the `revise` record.
        return {evolves_from_arg_matches(sub)};
    }
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
