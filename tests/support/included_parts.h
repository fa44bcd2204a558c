// The thirteen "include_*" members of an export or import body with nothing excluded, as sent.
#pragma once

#include <string>

namespace tolv::test {

inline const std::string kAllIncluded =
    R"("include_memories":true,"include_threads":true,"include_messages":true,"include_entities":true,)"
    R"("include_labels":true,"include_sources":true,"include_communities":true,"include_skills":true,)"
    R"("include_edges":true,"include_working_memory":true,"include_working_memory_archive":true,)"
    R"("include_feed_events":true,"include_source_files":true)";

}  // namespace tolv::test
