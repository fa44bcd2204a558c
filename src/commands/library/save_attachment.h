// Saving one attachment of a thread message to the library: the reference that ties the stored
// document to the attachment, and the context of a failed read of the local file.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

// The reference to one attachment of a conversation held by an outside provider.
struct AttachmentRef {
    std::string provider;
    std::string thread_id;
    std::string message_id;
    std::string attachment_id;
};

// Appends the compact JSON object {"provider","thread_id","message_id","attachment_id"} to `out`.
void write_attachment_ref_json(const AttachmentRef& reference, std::string& out);

namespace context {

// "reading attachment file {path}", the path in display form.
std::string reading_attachment_file(std::string_view path);

}  // namespace context
}  // namespace tolv
