#include "commands/resources/args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_resource_get(Command& get) {
    get.group("ResourceGetArgs", {"uri", "space", "space_id", "agent_id", "source_app", "host_agent_id",
                                  "no_working_memory", "frontmatter"});
    get.arg(Arg::positional("uri").value_name("URI").required().help(
        "A capability-free vantorelorvane:// URI from a handoff or agent response"));
    add_space_options(get, "Space NAME used when the URI does not carry an explicit Space",
                      "Space id override used when the URI does not carry an explicit Space");
    get.arg(Arg::option("agent_id")
                .long_name("agent-id")
                .value_name("AGENT_ID")
                .help("AI identity used when a Context Bundle URI does not carry one"));
    get.arg(Arg::option("source_app")
                .long_name("source-app")
                .value_name("SOURCE_APP")
                .help("Calling runtime hint for identity resolution (for example codex)"));
    get.arg(Arg::option("host_agent_id")
                .long_name("host-agent-id")
                .value_name("HOST_AGENT_ID")
                .help("Host-specific agent identity hint"));
    get.arg(Arg::flag("no_working_memory")
                .long_name("no-working-memory")
                .help("Omit Working Memory from a resolved Context Bundle"));
    get.arg(Arg::flag("frontmatter").long_name("frontmatter").help("Print structured frontmatter before the body"));
}

ResourceGetArgs read_resource_get(const ArgMatches& matches) {
    ResourceGetArgs args;
    args.uri = required_text(matches, "uri");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.agent_id = matches.get_text("agent_id");
    args.source_app = matches.get_text("source_app");
    args.host_agent_id = matches.get_text("host_agent_id");
    args.no_working_memory = matches.get_flag("no_working_memory");
    args.frontmatter = matches.get_flag("frontmatter");
    return args;
}

}  // namespace tolv::cli
