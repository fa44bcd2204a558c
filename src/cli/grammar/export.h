// Grammar of `export`: declarations and the reader of its record.
#pragma once

#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct ExportArgs {
    std::string path;
    bool no_zip = false;
    bool overwrite = false;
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

    bool operator==(const ExportArgs&) const = default;
};

// Adds the "ExportArgs" group, the path and the sixteen flags.
void export_augment(Command& command);
// Reads `ExportArgs`; raises ReadError (cli/grammar/reading.h).
ExportArgs export_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
