/*
 * Turns a stored description of a message's files into JSON objects of one shape. Each item goes
 * through attachment_object, which reads a member by trying several key spellings on the item
 * itself and then one level down in its nested members. Availability follows from the keys present
 * alone: no path is looked up on disk. The item is also kept whole in the result, so details with
 * no member of their own are not lost.
 */
#include "sessions/common/attachments.h"

#include <nlohmann/json.hpp>

namespace tolv::sessions {
namespace {

// Tried in this order by both the text and the size lookup; the first place that gives a value
// wins.
constexpr std::string_view kNestedPlaces[] = {"source", "file", "attachment"};

// The last component of a path written on either system ("/" and "\" separate); none for a root, a
// drive alone or a path ending in "..".
std::optional<std::string> local_file_name(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // With <= a path ending in a separator gets one last, empty piece: for "a/" start reaches 2,
    // the size, where substr is still valid, and then 3, which ends the loop.
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::size_t stop = end == std::string_view::npos ? path.size() : end;
        const std::string_view piece = path.substr(start, stop - start);
        // Skipping empty pieces and "." makes "/a//b/./" give a and b, hence the name "b".
        if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = stop + 1;
    }
    if (pieces.empty() || pieces.back() == "..") {
        return std::nullopt;
    }
    const std::string_view last = pieces.back();
    // "C:\" leaves the single piece "C:" and has no file name, while "C:\a.txt" has two pieces and
    // gives "a.txt".
    const bool drive_alone = pieces.size() == 1 && last.size() == 2 && last[1] == ':' &&
                             ((last[0] >= 'A' && last[0] <= 'Z') || (last[0] >= 'a' && last[0] <= 'z'));
    // In "/C:" the piece does not open the path, so it counts as an ordinary name and is returned.
    if (drive_alone && path.starts_with(last)) {
        return std::nullopt;
    }
    return std::string(last);
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json attachment_object(std::string_view provider, std::string_view thread_id, std::string_view message_id,
                       std::size_t index, const Json& item) {
    const auto attachment_id =
        attachment_string_field(item, {"attachment_id", "attachmentId", "file_id", "fileId", "id"});
    const auto local_path = attachment_string_field(item, {"local_path", "localPath", "file_path", "filePath", "path"});
    auto filename = attachment_string_field(item, {"filename", "file_name", "fileName", "name"});
    // A stated name wins over one derived from the path. When the path has no usable last
    // component either, the filename stays null.
    if (!filename && local_path) {
        filename = local_file_name(*local_path);
    }
    const auto media_type = attachment_string_field(
        item, {"media_type", "mediaType", "mime_type", "mimeType", "content_type", "contentType"});
    const auto size = attachment_size(item);

    std::string availability = "unavailable";
    // A local path takes precedence over an id or an address. The address only decides the
    // availability here; its text reaches the result through provider_payload.
    if (local_path) {
        availability = "local_path";
    } else if (attachment_id ||
               attachment_string_field(item, {"url", "uri", "download_url", "downloadUrl", "file_url", "fileUrl"})) {
        availability = "host_must_upload";
    }

    Json anchor = Json::object();
    anchor["thread_id"] = std::string(thread_id);
    anchor["message_id"] = std::string(message_id);
    anchor["attachment_index"] = static_cast<std::uint64_t>(index);

    // Values not found are written as null rather than left out, so every object has the same
    // eight members.
    Json object = Json::object();
    object["provider"] = std::string(provider);
    object["attachment_id"] = optional_text(attachment_id);
    object["filename"] = optional_text(filename);
    object["media_type"] = optional_text(media_type);
    object["size"] = size ? Json(*size) : Json(nullptr);
    object["availability"] = availability;
    object["message_anchor"] = std::move(anchor);
    object["provider_payload"] = item;
    return object;
}

}  // namespace

std::optional<std::string> attachment_string_field(const Json& attachment, KeyList keys) {
    // The whole key list is tried on the item before any nested member: for the id keys, {"id":
    // "a", "file": {"file_id": "b"}} gives "a".
    if (auto found = first_string_field(attachment, keys)) {
        return found;
    }
    if (!attachment.is_object()) {
        return std::nullopt;
    }
    for (const std::string_view place : kNestedPlaces) {
        const auto it = attachment.find(place);
        if (it == attachment.end()) {
            continue;
        }
        if (auto found = first_string_field(*it, keys)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> attachment_size(const Json& attachment) {
    static const KeyList kSizeKeys = {"size", "size_bytes", "sizeBytes", "byte_size", "byteSize"};
    if (auto found = first_integer_field(attachment, kSizeKeys)) {
        return found;
    }
    if (!attachment.is_object()) {
        return std::nullopt;
    }
    for (const std::string_view place : kNestedPlaces) {
        const auto it = attachment.find(place);
        // A place holding something other than an object, such as "file": "a.txt", is passed over
        // and the next one is tried.
        if (it == attachment.end() || !it->is_object()) {
            continue;
        }
        if (auto found = first_integer_field(*it, kSizeKeys)) {
            return found;
        }
    }
    return std::nullopt;
}

std::vector<Json> collect_attachments(std::string_view provider, std::string_view thread_id,
                                      std::string_view message_id, const Json& value) {
    std::vector<Json> attachments;
    if (value.is_null()) {
        return attachments;
    }
    if (value.is_array()) {
        // No element is skipped, so attachment_index is the element's position in the stored
        // array.
        for (std::size_t i = 0; i < value.size(); ++i) {
            attachments.push_back(attachment_object(provider, thread_id, message_id, i, value[i]));
        }
    } else {
        attachments.push_back(attachment_object(provider, thread_id, message_id, 0, value));
    }
    return attachments;
}

}  // namespace tolv::sessions
