// Grammar of `context` (alias `ctx`): the context bundle an agent reads when its work starts.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"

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
};

// Adds the six CtxArgs options to one command level.
void declare_ctx_args(Fields<CtxArgs>& f);

}  // namespace tolv::cli
