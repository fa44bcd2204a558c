// `memories evolves revise`: preview a correction of one EVOLVES history relationship, then apply the
// previewed plan.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct MemEvolvesReviseArgs {
    std::vector<std::string> memory_ids;  // exactly two after a match, in the order given
    std::string decision;                 // "keep-memory", "keep-both-linked" or "mark-unrelated"
    std::optional<std::string> authoritative;
    std::optional<std::string> relation;  // "confirms" or "challenges"
    std::optional<std::string> reason;
    std::optional<std::string> plan_id;  // `--apply-plan`

    bool operator==(const MemEvolvesReviseArgs&) const = default;
};

// The chosen `evolves` verb; `revise` is the only one.
using Evolves = std::variant<MemEvolvesReviseArgs>;

// Adds `revise` to the `evolves` command.
void evolves_augment_subcommands(Command& evolves);
// Reads the chosen verb; raises ReadError when none or an unknown one was chosen.
Evolves evolves_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
