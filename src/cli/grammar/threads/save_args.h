// Arguments of `threads save`: save one (or every) local session of an agent application as a thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct ThreadSaveArgs {
    std::string source_app{};
    std::string project{};
    std::string mode{};
    std::optional<std::string> session_id{};
    std::optional<std::string> session_file{};
    std::optional<std::string> summary{};
    bool truncate = false;
    bool full = false;
    bool checkpointed = false;
    std::uint64_t checkpoint_batch_size = 0;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    bool operator==(const ThreadSaveArgs&) const = default;
};

void thread_save_augment_args(Command& command);
ThreadSaveArgs thread_save_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
