// `memories link add|list|update|delete`: explicit semantic links between two memories. The verb is
// optional in the grammar; the dispatcher answers a bare `memories link` with a usage line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct MemLinkAddArgs {
    std::string source_id;
    std::string target_id;
    std::string relation_type;
    std::optional<std::string> reason;
    double strength = 0.0;
    double confidence = 0.0;
    bool bidirectional = false;
    bool suggested = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemLinkAddArgs&) const = default;
};

struct MemLinkListArgs {
    std::string memory_id;
    std::string direction;  // "out", "in" or "both"
    std::optional<std::string> relation_type;
    std::string status;  // any text
    std::uint32_t limit = 0;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemLinkListArgs&) const = default;
};

// An absent field leaves that property of the link unchanged.
struct MemLinkUpdateArgs {
    std::string relation_id;
    std::optional<std::string> relation_type;
    std::optional<std::string> reason;
    std::optional<double> strength;
    std::optional<double> confidence;
    std::optional<std::string> status;  // "active", "suggested", "dismissed" or "deleted"

    bool operator==(const MemLinkUpdateArgs&) const = default;
};

struct MemLinkDeleteArgs {
    std::string relation_id;

    bool operator==(const MemLinkDeleteArgs&) const = default;
};

using Link = std::variant<MemLinkAddArgs, MemLinkListArgs, MemLinkUpdateArgs, MemLinkDeleteArgs>;

// Adds the four verbs to the `link` command.
void link_augment_subcommands(Command& link);
// Whether `name` is one of the four verbs, byte for byte.
bool link_has_subcommand(std::string_view name);
// Reads the chosen verb; raises ReadError when none or an unknown one was chosen.
Link link_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
