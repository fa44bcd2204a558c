// The parts of the store that `export` and `import` can each leave out, one flag apiece. Both records
// carry them under the same names, so they share this one declaration.
#pragma once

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

}  // namespace tolv::cli
