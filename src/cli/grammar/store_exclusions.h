// The parts of the store that `export` and `import` can each leave out, one flag apiece. Both records
// carry them under the same names, one table declares them for both commands, and both requests name
// the parts to include with the same keys.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "cli/grammar/fields.h"
#include "core/output/json_output.h"

namespace tolv::cli {

struct StoreExclusions {
    bool no_memories = false;
    bool no_threads = false;
    bool no_messages = false;
    bool no_entities = false;
    bool no_labels = false;
    bool no_sources = false;
    bool no_communities = false;
    bool no_skills = false;
    bool no_edges = false;
    bool no_working_memory = false;
    bool no_wm_archive = false;
    bool no_feed_events = false;
    bool no_source_files = false;

    bool operator==(const StoreExclusions&) const = default;
};

// Argument ids and fields in declaration order.
extern const std::array<std::pair<const char*, bool StoreExclusions::*>, 13> exclusion_members;
// "--" and the id with "_" as "-".
std::string exclusion_long_name(const char* id);

// Declares the thirteen flags of a record that derives from `StoreExclusions`, without help texts,
// in declaration order.
template <class R>
void add_exclusion_flags(Fields<R>& f) {
    for (const auto& [id, field] : exclusion_members) {
        f.flag(field, id).long_name(exclusion_long_name(id));
    }
}

// Appends the thirteen "include_*" keys, in the order the server documents them, each true unless
// its part is excluded.
void add_included_parts(Json& body, const StoreExclusions& exclusions);

}  // namespace tolv::cli
