// Grammar of `resources`: resolving one stable resource URI from a handoff or an agent's output.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

// `resources get <URI>`: which resource, and the identity and Space hints used when the URI
// carries none of its own.
struct ResourceGetArgs {
    std::string uri;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    std::optional<std::string> agent_id;
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    bool no_working_memory = false;
    bool frontmatter = false;

    bool operator==(const ResourceGetArgs&) const = default;
};

void declare_resource_get(Fields<ResourceGetArgs>& f);

}  // namespace tolv::cli
