// The thirteen flags that `export` and `import` share, each leaving one part of the store out.
// Both records carry them as fields of the same names; one table keeps the two declarations and
// readers in step.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "cli/grammar/reading.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

// Argument ids and fields in declaration order; each option is "--" and the id with "_" as "-".
template <class Record>
constexpr std::array<std::pair<const char*, bool Record::*>, 13> exclusion_members{{
    {"no_memories", &Record::no_memories},
    {"no_threads", &Record::no_threads},
    {"no_messages", &Record::no_messages},
    {"no_entities", &Record::no_entities},
    {"no_labels", &Record::no_labels},
    {"no_sources", &Record::no_sources},
    {"no_communities", &Record::no_communities},
    {"no_skills", &Record::no_skills},
    {"no_edges", &Record::no_edges},
    {"no_working_memory", &Record::no_working_memory},
    {"no_wm_archive", &Record::no_wm_archive},
    {"no_feed_events", &Record::no_feed_events},
    {"no_source_files", &Record::no_source_files},
}};

// The group members of a record: `leading` ids, then the thirteen exclusion ids.
template <class Record>
std::vector<std::string> with_exclusion_ids(std::vector<std::string> leading) {
    for (const auto& member : exclusion_members<Record>) {
        leading.emplace_back(member.first);
    }
    return leading;
}

// Declares the thirteen flags, without help texts, in declaration order.
template <class Record>
void add_exclusion_flags(Command& command) {
    for (const auto& member : exclusion_members<Record>) {
        std::string long_name = member.first;
        std::replace(long_name.begin(), long_name.end(), '_', '-');
        command.arg(Arg::flag(member.first).long_name(std::move(long_name)));
    }
}

// Reads the thirteen flags into `record`; an absent flag raises the missing-argument error.
template <class Record>
void read_exclusion_flags(const ArgMatches& matches, Record& record) {
    for (const auto& [id, field] : exclusion_members<Record>) {
        if (!matches.contains(id)) {
            throw_missing_argument(id);
        }
        record.*field = matches.get_flag(id);
    }
}

}  // namespace tolv::cli
