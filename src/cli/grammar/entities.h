// Grammar of `entities` (alias `e`): repair, delete and merge graph entities. Every subcommand
// previews its impact and applies only with -f/--force.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct EntityTimestampRepairArgs {
    std::uint16_t limit = 50;  // 1 to 200 entities in one repair wave
    bool force = false;

    bool operator==(const EntityTimestampRepairArgs&) const = default;
};

struct EntityDeleteArgs {
    std::string id;
    bool force = false;

    bool operator==(const EntityDeleteArgs&) const = default;
};

struct EntityMergeArgs {
    std::string source_id;  // disappears
    std::string target_id;  // remains (--into)
    bool force = false;

    bool operator==(const EntityMergeArgs&) const = default;
};

// `entities` always needs its subcommand.
struct EntitiesCommand {
    std::variant<EntityTimestampRepairArgs, EntityDeleteArgs, EntityMergeArgs> command;

    bool operator==(const EntitiesCommand&) const = default;
};

// Adds the subcommands repair-timestamps, delete and merge.
void entities_augment(Command& command);
// Reads the chosen subcommand; raises ReadError (cli/grammar/reading.h).
EntitiesCommand entities_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
