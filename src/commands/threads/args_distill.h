// Arguments of `threads triage` and `threads distill`: judging a conversation and distilling a
// stored thread into memories.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct ThreadTriageArgs {
    std::optional<std::string> thread_id{};
    std::optional<std::string> content{};
    std::optional<std::string> file{};
    bool operator==(const ThreadTriageArgs&) const = default;
};

struct ThreadDistillArgs {
    std::string thread_id{};
    std::string distillation_type{};                // "simple_llm" or "kdiredava_graph"
    std::optional<std::string> extraction_level{};  // "swift", "guided" or "expert"
    bool triage = false;
    bool operator==(const ThreadDistillArgs&) const = default;
};

void declare_thread_triage(Fields<ThreadTriageArgs>& f);
void declare_thread_distill(Fields<ThreadDistillArgs>& f);

}  // namespace tolv::cli
