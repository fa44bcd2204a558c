// Arguments of `threads sync`: preview or import the historical local sessions of an agent application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct ThreadSyncArgs {
    std::string source_app{};
    std::optional<std::string> project{};
    bool all_projects = false;
    bool apply = false;
    bool distill = false;
    bool full = false;
    bool checkpointed = false;
    std::uint64_t checkpoint_batch_size = 0;
    std::optional<std::uint32_t> limit{};
    std::optional<std::string> session_id{};
    bool hook_stdin = false;
    std::vector<std::string> session_dirs{};  // one element per --session-dir, never split
    bool truncate = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    bool operator==(const ThreadSyncArgs&) const = default;
};

void thread_sync_augment_args(Command& command);
ThreadSyncArgs thread_sync_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
