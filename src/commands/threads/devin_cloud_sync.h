// `threads sync --from devin` when Devin cloud credentials are in the environment: the sessions of
// the organization (or the tree of one session) read from the Devin API, previewed or pushed.
#pragma once

#include <optional>
#include <string>

#include "commands/threads/args_sessions.h"

namespace tolv {

class Context;
struct DevinCloudConfig;

void thread_sync_devin(const cli::ThreadSyncArgs& args, Context& context, const DevinCloudConfig& config,
                       const std::optional<std::string>& session_id);

}  // namespace tolv
