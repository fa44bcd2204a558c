// The parts of the store that `export` and `import` can each leave out, one flag apiece. Both records
// carry them under the same names, and one table keeps both commands' declarations and readers in
// step.
#pragma once

#include <string>
#include <vector>

#include "cli/parser/parser.h"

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

// The group members of a record: `leading` ids, then the thirteen exclusion ids.
std::vector<std::string> with_exclusion_ids(std::vector<std::string> leading);

// Declares the thirteen flags, without help texts, in declaration order; each option is "--" and the
// id with "_" as "-".
void add_exclusion_flags(Command& command);

// Reads the thirteen flags into `record`; an absent flag raises the missing-argument error.
void read_exclusion_flags(const ArgMatches& matches, StoreExclusions& record);

}  // namespace tolv::cli
