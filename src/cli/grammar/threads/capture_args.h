// Arguments of `threads capture` (run from an agent's lifecycle hook) and of the hidden
// `threads capture-worker` that the capture handler starts as a detached child.
#pragma once

#include <optional>
#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct ThreadCaptureArgs {
    std::string source_app{};
    std::string session_id{};
    std::string project{};
    std::optional<std::string> transcript_path{};
    bool sync = false;
    bool all_projects = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    bool operator==(const ThreadCaptureArgs&) const = default;
};

struct ThreadCaptureWorkerArgs {
    std::string queue_key{};
    std::string lease_token{};
    std::string destination_id{};
    bool operator==(const ThreadCaptureWorkerArgs&) const = default;
};

void thread_capture_augment_args(Command& command);
void thread_capture_worker_augment_args(Command& command);

ThreadCaptureArgs thread_capture_args_from_arg_matches(const ArgMatches& matches);
ThreadCaptureWorkerArgs thread_capture_worker_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
