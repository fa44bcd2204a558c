// The reference to one attachment of a conversation held by an outside provider.
#pragma once

#include <string>

namespace tolv {

struct AttachmentRef {
    std::string provider;
    std::string thread_id;
    std::string message_id;
    std::string attachment_id;
};

// Appends the compact JSON object {"provider","thread_id","message_id","attachment_id"} to `out`.
void write_attachment_ref_json(const AttachmentRef& reference, std::string& out);

}  // namespace tolv
