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

void assign_idempotent_external_ids_in_place(std::vector<Json>& messages, std::string_view name_space,
                                             std::string_view session_id) {
    const std::string prefix = std::string(name_space) + ":" + std::string(session_id);
    std::size_t kept = 0;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        Json& message = messages[index];
        if (!message.is_object()) {
            continue;
        }
        const auto existing = message.find("metadata");
        const bool has_object = existing != message.end() && existing->is_object();
        const bool identified = holds_identity(message) || (has_object && holds_identity(*existing));
        if (!has_object) {
            message["metadata"] = Json::object();
        }
        if (!identified) {
            message["metadata"]["external_id"] = "idem:" + prefix + ":" + std::to_string(index);
        }
        if (kept != index) {
            messages[kept] = std::move(message);
        }
        ++kept;
    }
    messages.resize(kept);
}

std::vector<Json> assign_idempotent_external_ids(const std::vector<Json>& messages, std::string_view name_space,
                                                 std::string_view session_id) {
    std::vector<Json> result = messages;
    assign_idempotent_external_ids_in_place(result, name_space, session_id);
    return result;
}

}  // namespace tolv::sessions
