// Grammar of `graph` (alias `g`): walk the graph around a memory, follow its version chain.
#pragma once

#include <cstdint>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

inline Arg limit_option(std::string default_value, std::string help) {
    return named_option("limit").short_name('n').default_value(std::move(default_value)).help(std::move(help));
}

struct GraphExpandArgs {
    std::string id;  // the memory to start from
    std::uint32_t depth = 1;
    std::uint32_t limit = 20;  // neighbours per hop

    bool operator==(const GraphExpandArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&GraphExpandArgs::id, "id").required().help("Memory ID to expand from");
        f.option(&GraphExpandArgs::depth, "depth").default_value("1").help("Traversal depth (default: 1)");
        f.arg(&GraphExpandArgs::limit, limit_option("20", "Max neighbors per hop (default: 20)"));
    }
};

struct GraphEvolvesArgs {
    std::string id;
    std::uint32_t limit = 20;  // edges of the chain

    bool operator==(const GraphEvolvesArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&GraphEvolvesArgs::id, "id").required().help("Memory ID to show evolution for");
        f.arg(&GraphEvolvesArgs::limit, limit_option("20", "Max edges to return (default: 20)"));
    }
};

}  // namespace tolv::cli
