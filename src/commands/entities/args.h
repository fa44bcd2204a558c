// Grammar of `entities` (alias `e`): repair, delete and merge graph entities. Every verb previews
// its impact and applies only with -f/--force.
#pragma once

#include <cstdint>
#include <string>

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

// Each verb's arguments on its own command, and its record read back from that command's matches;
// a reader raises ReadError (cli/grammar/reading.h) when the matches lack what was declared.
void declare_entity_timestamp_repair(Command& repair);
EntityTimestampRepairArgs read_entity_timestamp_repair(const ArgMatches& matches);
void declare_entity_delete(Command& del);
EntityDeleteArgs read_entity_delete(const ArgMatches& matches);
void declare_entity_merge(Command& merge);
EntityMergeArgs read_entity_merge(const ArgMatches& matches);

}  // namespace tolv::cli
