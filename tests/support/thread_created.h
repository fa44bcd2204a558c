// The honest server's reply to a thread's creation: it names the thread it made (the checkpointed push
// moves on nothing less), with the thread's message count when one is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/output/json_output.h"

namespace tolv::test {

inline Json thread_created(const std::string& thread_id, std::optional<std::int64_t> message_count = std::nullopt) {
    Json thread = {{"thread_id", thread_id}};
    if (message_count) {
        thread["message_count"] = *message_count;
    }
    return {{"thread", std::move(thread)}, {"created", true}};
}

}  // namespace tolv::test
