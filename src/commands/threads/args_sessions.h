// Arguments of the `threads` commands that read agent applications' local sessions: `threads save`
// (one or every session), `threads sync` (preview or import the historical ones), `threads capture`
// (run from an agent's lifecycle hook) and the hidden `threads capture-worker` that the capture
// handler starts as a detached child.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/fields.h"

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

void declare_thread_save(Fields<ThreadSaveArgs>& f);
void declare_thread_sync(Fields<ThreadSyncArgs>& f);
void declare_thread_capture(Fields<ThreadCaptureArgs>& f);
void declare_thread_capture_worker(Fields<ThreadCaptureWorkerArgs>& f);

}  // namespace tolv::cli
