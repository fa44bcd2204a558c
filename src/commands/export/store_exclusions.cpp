/*
 * Ties the argument id of each exclusion flag to the `StoreExclusions` member it stands for, and
 * derives a flag's long name from its id. Code that walks the table can reach the member through
 * the pointer, without naming it.
 */
#include "commands/export/store_exclusions.h"

#include <algorithm>

namespace tolv::cli {

// Argument ids and fields in declaration order.
const std::array<std::pair<const char*, bool StoreExclusions::*>, 13> exclusion_members{{
    {"no_memories", &StoreExclusions::no_memories},
    {"no_threads", &StoreExclusions::no_threads},
    {"no_messages", &StoreExclusions::no_messages},
    {"no_entities", &StoreExclusions::no_entities},
    {"no_labels", &StoreExclusions::no_labels},
    {"no_sources", &StoreExclusions::no_sources},
    {"no_communities", &StoreExclusions::no_communities},
    {"no_skills", &StoreExclusions::no_skills},
    {"no_edges", &StoreExclusions::no_edges},
    {"no_working_memory", &StoreExclusions::no_working_memory},
    {"no_wm_archive", &StoreExclusions::no_wm_archive},
    {"no_feed_events", &StoreExclusions::no_feed_events},
    {"no_source_files", &StoreExclusions::no_source_files},
}};

// Works on a copy and adds no leading dashes: "no_wm_archive" becomes "no-wm-archive".
std::string exclusion_long_name(const char* id) {
    std::string long_name = id;
    std::replace(long_name.begin(), long_name.end(), '_', '-');
    return long_name;
}

}  // namespace tolv::cli
