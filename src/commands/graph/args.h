// Grammar of `graph` (alias `g`): walk the graph around a memory, follow its version chain.
#pragma once

#include <cstdint>
#include <string>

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

// Each verb's arguments on its own command, and its record read back from that command's matches;
// a reader raises ReadError (cli/grammar/reading.h) when the matches lack what was declared.
void declare_graph_expand(Command& expand);
GraphExpandArgs read_graph_expand(const ArgMatches& matches);
void declare_graph_evolves(Command& evolves);
GraphEvolvesArgs read_graph_evolves(const ArgMatches& matches);

}  // namespace tolv::cli
