// Grammar of `context` (alias `ctx`): the context bundle an agent reads when its work starts.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// Declared on `context` and again on `context read`; each level keeps its own values. With `read`
// present its own options are the ones that count: the two levels are never merged.
struct CtxArgs {
    std::optional<std::string> agent_id;
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    bool no_working_memory = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const CtxArgs&) const = default;
    static void declare(auto& f) {
        f.option(&CtxArgs::agent_id, "agent_id").help("Agent identity id/slug");
        f.option(&CtxArgs::source_app, "source_app").help("Calling app/source hint");
        f.option(&CtxArgs::host_agent_id, "host_agent_id").help("Host-local agent id");
        f.flag(&CtxArgs::no_working_memory, "no_working_memory").help("Omit Working Memory preview from the bundle");
        add_space_options(f, space_resolved_help, "Space id override");
    }
};

}  // namespace tolv::cli
