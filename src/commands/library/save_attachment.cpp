#include "commands/library/save_attachment.h"

#include <nlohmann/json.hpp>

#include "core/context_messages.h"
#include "core/output/json_output.h"

namespace tolv {

void write_attachment_ref_json(const AttachmentRef& reference, std::string& out) {
    Json object = Json::object();
    object["provider"] = reference.provider;
    object["thread_id"] = reference.thread_id;
    object["message_id"] = reference.message_id;
    object["attachment_id"] = reference.attachment_id;
    out += object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string context::reading_attachment_file(std::string_view path) {
    return "reading attachment file " + display_path(path);
}

}  // namespace tolv
