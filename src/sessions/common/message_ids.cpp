#include "sessions/common/message_ids.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/json/json_string_lists.h"
#include "core/output/unicode_text.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kIdentityKeys[] = {"external_id", "source_message_id", "message_id", "openclaw_entry_id"};

bool holds_identity(const Json& object) {
    for (const std::string_view key : kIdentityKeys) {
        const auto it = object.find(key);
        if (it != object.end() && it->is_string() && !is_blank(it->get_ref<const std::string&>())) {
            return true;
        }
    }
    return false;
}

// Whether the compact text of an object may name one of the identity keys; when it cannot, the
// object is neither identified nor holds an "external_id" to be replaced, and the new member can be
// written at its end without reading it. Every occurrence counts: the words may appear inside a
// value before the key itself does.
bool may_name_identity(std::string_view text) {
    for (const std::string_view key : kIdentityKeys) {
        for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
            if (at > 0 && text[at - 1] == '"') {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void assign_idempotent_external_ids(std::vector<ImportedMessage>& messages, std::string_view name_space,
                                    std::string_view session_id) {
    const std::string prefix = "idem:" + std::string(name_space) + ":" + std::string(session_id) + ":";
    std::string id_text;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        ImportedMessage& message = messages[index];
        const std::string_view text = message.metadata;
        const bool is_object = text.size() >= 2 && text.front() == '{';
        if (is_object && may_name_identity(text)) {
            Json metadata = message.metadata_json();
            if (!holds_identity(metadata)) {
                metadata["external_id"] = prefix + std::to_string(index);
                message.set_metadata(metadata);
            }
            continue;
        }
        id_text.clear();
        append_json_string(id_text, prefix + std::to_string(index));
        if (is_object && text != "{}") {
            std::string with_id(text);
            with_id.insert(with_id.size() - 1, R"(,"external_id":)" + id_text);
            message.metadata = with_id;
        } else {
            message.metadata = R"({"external_id":)" + id_text + "}";
        }
    }
}

}  // namespace tolv::sessions
