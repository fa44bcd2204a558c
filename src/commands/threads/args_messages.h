// Arguments of `threads import`, `threads create` and `threads append`: the commands that put
// conversation messages into the store. Which input (file, messages, content, stdin) is used, and
// refusing none or several, is the handlers' decision, so nothing here relates those options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct ThreadImportArgs {
    std::optional<std::string> file{};
    std::optional<std::string> messages{};
    std::optional<std::string> title{};
    std::optional<std::string> thread_id{};
    std::optional<std::string> source{};
    bool stdin = false;
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    std::optional<std::string> agent_id{};
    std::optional<std::string> host_agent_id{};
    std::optional<std::int64_t> expected_message_count{};
    std::optional<std::string> idempotency_key{};
    bool operator==(const ThreadImportArgs&) const = default;
};

struct ThreadCreateArgs {
    std::optional<std::string> thread_id{};
    std::string title{};
    std::optional<std::string> content{};
    std::optional<std::string> messages{};
    std::optional<std::string> file{};
    std::string source{};
    std::optional<std::string> space{};
    std::optional<std::string> space_id{};
    bool operator==(const ThreadCreateArgs&) const = default;
};

struct ThreadAppendArgs {
    std::string id{};
    std::optional<std::string> messages{};
    std::optional<std::string> content{};
    std::string role{};
    std::optional<std::string> file{};
    std::string format{};
    bool no_deduplicate = false;
    std::optional<std::string> idempotency_key{};
    std::optional<std::int64_t> expected_message_count{};
    bool operator==(const ThreadAppendArgs&) const = default;
};

void declare_thread_import(Fields<ThreadImportArgs>& f);
void declare_thread_create(Fields<ThreadCreateArgs>& f);
void declare_thread_append(Fields<ThreadAppendArgs>& f);

}  // namespace tolv::cli
