#include "sessions/common/message_ids.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kIdentityKeys[] = {"external_id", "source_message_id", "message_id", "openclaw_entry_id"};

bool holds_identity(const Json& object) {
    if (!object.is_object()) {
        return false;
    }
    for (const std::string_view key : kIdentityKeys) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>())) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<Json> assign_idempotent_external_ids(const std::vector<Json>& messages, std::string_view name_space,
                                                 std::string_view session_id) {
    const std::string prefix = std::string(name_space) + ":" + std::string(session_id);
    std::vector<Json> result;
    result.reserve(messages.size());
    for (std::size_t index = 0; index < messages.size(); ++index) {
        const Json& message = messages[index];
        if (!message.is_object()) {
            continue;
        }
        Json copy = message;
        const auto existing = message.find("metadata");
        Json metadata = existing != message.end() && existing->is_object() ? *existing : Json::object();
        if (!holds_identity(message) && !holds_identity(metadata)) {
            metadata["external_id"] = "idem:" + prefix + ":" + std::to_string(index);
        }
        copy["metadata"] = std::move(metadata);
        result.push_back(std::move(copy));
    }
    return result;
}

}  // namespace tolv::sessions
