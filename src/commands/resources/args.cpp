/*
 * Declares what the resource lookup accepts: one required URI, then optional Space and identity
 * hints, then two flags. Each declaration pairs a record member with an argument id.
 */
#include "commands/resources/args.h"

#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_resource_get(Fields<ResourceGetArgs>& f) {
    f.positional(&ResourceGetArgs::uri, "uri")
        .required()
        .help("A capability-free vantorelorvane:// URI from a handoff or agent response");
    add_space_options(f, "Space NAME used when the URI does not carry an explicit Space",
                      "Space id override used when the URI does not carry an explicit Space");
    // The three identity hints fill optional members, so a hint that was not typed stays apart
    // from an empty one.
    f.option(&ResourceGetArgs::agent_id, "agent_id")
        .help("AI identity used when a Context Bundle URI does not carry one");
    f.option(&ResourceGetArgs::source_app, "source_app")
        .help("Calling runtime hint for identity resolution (for example codex)");
    f.option(&ResourceGetArgs::host_agent_id, "host_agent_id").help("Host-specific agent identity hint");
    // A negative switch: its false default keeps Working Memory in.
    f.flag(&ResourceGetArgs::no_working_memory, "no_working_memory")
        .help("Omit Working Memory from a resolved Context Bundle");
    f.flag(&ResourceGetArgs::frontmatter, "frontmatter").help("Print structured frontmatter before the body");
}

}  // namespace tolv::cli
