// Grammar of `resources`: resolving one stable resource URI from a handoff or an agent's output.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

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
    static void declare(auto& f) {
        f.positional(&ResourceGetArgs::uri, "uri")
            .required()
            .help("A capability-free vantorelorvane:// URI from a handoff or agent response");
        add_space_options(f, "Space NAME used when the URI does not carry an explicit Space",
                          "Space id override used when the URI does not carry an explicit Space");
        f.option(&ResourceGetArgs::agent_id, "agent_id")
            .help("AI identity used when a Context Bundle URI does not carry one");
        f.option(&ResourceGetArgs::source_app, "source_app")
            .help("Calling runtime hint for identity resolution (for example codex)");
        f.option(&ResourceGetArgs::host_agent_id, "host_agent_id").help("Host-specific agent identity hint");
        f.flag(&ResourceGetArgs::no_working_memory, "no_working_memory")
            .help("Omit Working Memory from a resolved Context Bundle");
        f.flag(&ResourceGetArgs::frontmatter, "frontmatter").help("Print structured frontmatter before the body");
    }
};

}  // namespace tolv::cli
