/*
 * Declares the exclusion flags and turns their parsed values into request keys.
 * add_exclusion_flags walks the table of ids and member pointers to declare one flag per row, and
 * once parsing has filled the record, add_included_parts writes the keys. The keys are listed by
 * hand, apart from the table, so a new part needs a field, a table row and a key line.
 */
#include "cli/grammar/store_exclusions.h"

#include <algorithm>
#include <nlohmann/json.hpp>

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

// Swaps every underscore and adds no leading dashes: "no_wm_archive" becomes "no-wm-archive". The
// id must not be null, because a std::string is built straight from it.
std::string exclusion_long_name(const char* id) {
    std::string long_name = id;
    std::replace(long_name.begin(), long_name.end(), '_', '-');
    return long_name;
}

void add_included_parts(Json& body, const StoreExclusions& exclusions) {
    // The sense flips here: a default record, all false, includes everything, and setting no_edges
    // alone turns only include_edges false.
    body["include_memories"] = !exclusions.no_memories;
    body["include_threads"] = !exclusions.no_threads;
    body["include_messages"] = !exclusions.no_messages;
    body["include_entities"] = !exclusions.no_entities;
    body["include_labels"] = !exclusions.no_labels;
    body["include_sources"] = !exclusions.no_sources;
    body["include_communities"] = !exclusions.no_communities;
    body["include_skills"] = !exclusions.no_skills;
    body["include_edges"] = !exclusions.no_edges;
    body["include_working_memory"] = !exclusions.no_working_memory;
    // This key is longer than its field, so swapping "no_" for "include_" would not produce it.
    body["include_working_memory_archive"] = !exclusions.no_wm_archive;
    body["include_feed_events"] = !exclusions.no_feed_events;
    body["include_source_files"] = !exclusions.no_source_files;
}

}  // namespace tolv::cli
