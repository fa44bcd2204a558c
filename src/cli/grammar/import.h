// Grammar of `import`: declarations and the reader of its record.
#pragma once

#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct ImportArgs {
    std::string path;
    std::string mode = "merge";  // "merge", "skip" or "overwrite"
    // Parts of the store to leave out.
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

    bool operator==(const ImportArgs&) const = default;
};

// Adds the "ImportArgs" group, the path, `--mode` and the thirteen exclusion flags.
void import_augment(Command& command);
// Reads `ImportArgs`; raises ReadError (cli/grammar/reading.h).
ImportArgs import_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
