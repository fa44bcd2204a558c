// Grammar of `entities` (alias `e`): repair, delete and merge graph entities. Every verb previews
// its impact and applies only with -f/--force.
#pragma once

#include <cstdint>
#include <string>

#include "cli/grammar/fields.h"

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

// Each verb's arguments on its own command, bound to its record.
void declare_entity_timestamp_repair(Fields<EntityTimestampRepairArgs>& f);
void declare_entity_delete(Fields<EntityDeleteArgs>& f);
void declare_entity_merge(Fields<EntityMergeArgs>& f);

}  // namespace tolv::cli
