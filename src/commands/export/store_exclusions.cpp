#include "commands/export/store_exclusions.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Argument ids and fields in declaration order.
constexpr std::array<std::pair<const char*, bool StoreExclusions::*>, 13> exclusion_members{{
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

}  // namespace

std::vector<std::string> with_exclusion_ids(std::vector<std::string> leading) {
    for (const auto& member : exclusion_members) {
        leading.emplace_back(member.first);
    }
    return leading;
}

void add_exclusion_flags(Command& command) {
    for (const auto& member : exclusion_members) {
        std::string long_name = member.first;
        std::replace(long_name.begin(), long_name.end(), '_', '-');
        command.arg(Arg::flag(member.first).long_name(std::move(long_name)));
    }
}

void read_exclusion_flags(const ArgMatches& matches, StoreExclusions& record) {
    for (const auto& [id, field] : exclusion_members) {
        record.*field = required_flag(matches, id);
    }
}

}  // namespace tolv::cli
