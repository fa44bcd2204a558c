/*
 * Declares the two `graph` subcommands with their arguments and reads the chosen one into a
 * `Graph`. Control runs from `graph_from_arg_matches` through the name check to `read_subcommand`,
 * which picks the record type. A subcommand's name appears in the name table, its declaration and
 * the reader, and these must stay in step.
 */
#include "cli/grammar/graph.h"

#include <array>

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

constexpr std::array<std::string_view, 2> subcommand_names{"expand", "evolves"};

// Shared by both subcommands, which differ only in the default and the help. The help spells out
// its number separately from the slot, so a changed default touches both.
Arg limit_option(DefaultSlot slot, std::string help) {
    return Arg::option("limit")
        .short_name('n')
        .long_name("limit")
        .value_name("LIMIT")
        .u32()
        .default_value(default_text(slot))
        .help(std::move(help));
}

Command expand_declaration() {
    Command expand{"expand"};
    expand.group("GraphExpandArgs", {"id", "depth", "limit"});
    expand.arg(Arg::positional("id").value_name("ID").required().help("Memory ID to expand from"));
    expand.arg(Arg::option("depth")
                   .long_name("depth")
                   .value_name("DEPTH")
                   .u32()
                   .default_value(default_text(DefaultSlot::GraphExpandDepth))
                   .help("Traversal depth (default: 1)"));
    expand.arg(limit_option(DefaultSlot::GraphExpandLimit, "Max neighbors per hop (default: 20)"));
    expand.about("Expand graph neighborhood around a memory");
    return expand;
}

Command evolves_declaration() {
    Command evolves{"evolves"};
    evolves.group("GraphEvolvesArgs", {"id", "limit"});
    evolves.arg(Arg::positional("id").value_name("ID").required().help("Memory ID to show evolution for"));
    evolves.arg(limit_option(DefaultSlot::GraphEvolvesLimit, "Max edges to return (default: 20)"));
    evolves.about("Show EVOLVES version chain for a memory");
    return evolves;
}

GraphCommand read_subcommand(const std::string& name, const ArgMatches& matches) {
    if (name == "expand") {
        // The values fill the record by position, and `depth` and `limit` have the same type, so
        // swapping them would still compile. The ids must match those in `expand_declaration`; the
        // declared defaults supply the numbers when the options are omitted.
        return GraphExpandArgs{required_text(matches, "id"), required_u32(matches, "depth"),
                               required_u32(matches, "limit")};
    }
    if (name == "evolves") {
        return GraphEvolvesArgs{required_text(matches, "id"), required_u32(matches, "limit")};
    }
    // Reached only if a name passes `graph_has_subcommand` but has no branch above.
    throw_unrecognized_subcommand(name);
}

}  // namespace

void graph_augment(Command& command) {
    command.group("Graph", {});
    command.subcommand(expand_declaration());
    command.subcommand(evolves_declaration());
}

bool graph_has_subcommand(std::string_view name) {
    for (auto known : subcommand_names) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

Graph graph_from_arg_matches(ArgMatches& matches) {
    Graph record;
    // When no subcommand is taken, `command` stays empty and the caller decides what that means.
    if (auto sub = take_known_subcommand(matches, graph_has_subcommand)) {
        record.command = read_subcommand(sub->first, sub->second);
    }
    return record;
}

}  // namespace tolv::cli
