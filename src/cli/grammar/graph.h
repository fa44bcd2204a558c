// Grammar of `graph` (alias `g`): walk the graph around a memory, follow its version chain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct GraphExpandArgs {
    std::string id;  // the memory to start from
    std::uint32_t depth = 1;
    std::uint32_t limit = 20;  // neighbours per hop

    bool operator==(const GraphExpandArgs&) const = default;
};

struct GraphEvolvesArgs {
    std::string id;
    std::uint32_t limit = 20;  // edges of the chain

    bool operator==(const GraphEvolvesArgs&) const = default;
};

using GraphCommand = std::variant<GraphExpandArgs, GraphEvolvesArgs>;

struct Graph {
    // Optional for the parser; the dispatcher refuses a missing one with a usage line.
    std::optional<GraphCommand> command;

    bool operator==(const Graph&) const = default;
};

// Adds the subcommands expand and evolves.
void graph_augment(Command& command);
// Whether `name` is one of the subcommands of `graph`.
bool graph_has_subcommand(std::string_view name);
// Reads the record; raises ReadError (cli/grammar/reading.h).
Graph graph_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
