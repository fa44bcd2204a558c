// Grammar of `graph` (alias `g`): walk the graph around a memory, follow its version chain.
#pragma once

#include <cstdint>
#include <string>

#include "cli/grammar/fields.h"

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

// Each verb's arguments on its own command, bound to its record.
void declare_graph_expand(Fields<GraphExpandArgs>& f);
void declare_graph_evolves(Fields<GraphEvolvesArgs>& f);

}  // namespace tolv::cli
