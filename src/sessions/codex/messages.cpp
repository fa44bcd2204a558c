// One Codex record to one message: the turn an event or a response item carries, with its images.
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/codex/codex.h"
#include "sessions/common/attachments.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/message_text.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kDataUrlPrefix = "data:";
constexpr std::string_view kImageMediaPrefix = "image/";

// A record read only has its values copied; a record taken has them moved out (an inline image may
// be tens of megabytes).
template <class Value>
Json take_or_copy(Value& value) {
    // The constness of the type decides at compile time. One template thus serves both kinds of
    // record, and a const one cannot be emptied by mistake.
    if constexpr (std::is_const_v<Value>) {
        return value;
    } else {
        return std::move(value);
    }
}

// The member under `key` of a record read only or taken, as json_member finds it.
template <class Object>
auto* member_of(Object& object, std::string_view key) {
    using Member = std::conditional_t<std::is_const_v<Object>, const Json*, Json*>;
    // The cast gives back only what the caller already had: `Member` stays const for a const
    // object, and for a mutable one the member found is part of that same mutable object.
    return const_cast<Member>(json_member(object, key));
}

// An array's elements, nothing for null or absence, any other value as the one element.
template <class Value>
void append_value_list(Value* value, std::vector<Json>& out) {
    if (value == nullptr || value->is_null()) {
        return;
    }
    if (value->is_array()) {
        // `auto&` keeps the constness of the array, so the elements are moved out only when the
        // record is being taken.
        for (auto& item : *value) {
            out.push_back(take_or_copy(item));
        }
    } else {
        out.push_back(take_or_copy(*value));
    }
}

// Texts given where images are listed take the shape of an image value, the text under `key` and, for
// image URLs, "type": "input_image"; other values pass.
template <class Value>
void append_images(Value* value, std::string_view key, std::vector<Json>& out) {
    std::vector<Json> items;
    append_value_list(value, items);
    for (Json& item : items) {
        // Under "local_path", the text "/tmp/a.png" becomes {"local_path": "/tmp/a.png"}. Under
        // "image_url" the object also gets its type, the form in which response items carry
        // images.
        if (item.is_string()) {
            Json image = Json::object();
            if (key == "image_url") {
                image["type"] = "input_image";
            }
            image[std::string(key)] = std::move(item);
            out.push_back(std::move(image));
        } else {
            out.push_back(std::move(item));
        }
    }
}

// A "user_message" or "agent_message" event of a record read only, or taken (its text and images moved
// out of it).
template <class Record>
std::optional<CodexMessage> event_message(Record& record) {
    auto* payload = member_of(record, "payload");
    if (payload == nullptr) {
        return std::nullopt;
    }
    const std::string* type = json_member_string_in_place(*payload, "type");
    // Found before anything is moved, since `type` points into the payload.
    const bool agent = type != nullptr && *type == "agent_message";
    if (!agent && (type == nullptr || *type != "user_message")) {
        return std::nullopt;
    }
    // Only user messages are filtered by kind. A user message without a kind passes, as does one
    // marked "plain".
    if (const std::string* kind = json_member_string_in_place(*payload, "kind");
        !agent && kind != nullptr && *kind != "plain") {
        return std::nullopt;
    }
    CodexMessage message;
    // A missing or non-string text leaves the message with empty text instead of refusing it,
    // because a user may send images alone. Messages with neither are dropped later, in as_turn
    // and build_codex_ordinal_message.
    if (auto* text = member_of(*payload, "message"); text != nullptr && text->is_string()) {
        Json taken = take_or_copy(*text);
        message.text = std::move(taken.get_ref<std::string&>());
    }
    if (agent) {
        message.role = "assistant";
        return message;
    }
    message.role = "user";
    std::vector<Json> raw;
    // The order is attachments, local images, then image URLs. The position in this list becomes
    // part of the made-up attachment ids, so another order would change them.
    append_value_list(member_of(*payload, "attachments"), raw);
    append_images(member_of(*payload, "local_images"), "local_path", raw);
    append_images(member_of(*payload, "images"), "image_url", raw);
    message.attachments.reserve(raw.size());
    for (const Json& value : raw) {
        message.attachments.push_back(describe_codex_image(value));
    }
    // These keys are read after the images have been moved out, which touches none of them.
    message.message_id =
        attachment_string_field(*payload, {"message_id", "messageId", "id", "uuid", "event_id", "eventId"});
    return message;
}

// By default, dump throws on a string that is not valid UTF-8. Replacing the bad bytes lets such a
// value still be hashed into an id.
std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string thread_id_of(std::string_view session_id) {
    return "codex-" + std::string(session_id);
}

}  // namespace

std::optional<CodexMessage> parse_codex_event_message(const Json& record) {
    return event_message(record);
}

// The moving form. Afterwards the record's message text and images are gone, while members outside
// the payload are untouched.
std::optional<CodexMessage> take_codex_event_message(Json& record) {
    return event_message(record);
}

std::optional<CodexMessage> parse_codex_response_message(const Json& record) {
    const Json* payload = json_member(record, "payload");
    if (payload == nullptr) {
        return std::nullopt;
    }
    const std::string* type = json_member_string_in_place(*payload, "type");
    const std::string* role = json_member_string_in_place(*payload, "role");
    if (type == nullptr || *type != "message" || role == nullptr) {
        return std::nullopt;
    }
    CodexMessage message;
    // The role is taken as recorded, so callers may see others than "user" and "assistant".
    message.role = *role;
    bool any_text = false;
    if (const Json* content = json_member(*payload, "content"); content != nullptr && content->is_array()) {
        for (const Json& item : *content) {
            const std::string* item_type = json_member_string_in_place(item, "type");
            if (item_type == nullptr) {
                continue;
            }
            if (*item_type == "input_text" || *item_type == "output_text") {
                const std::string* text = json_member_string_in_place(item, "text");
                // Blank parts are left out together with their line break: "a", " " and "b" give
                // "a\nb". The flag, not the text, tells whether a break is due.
                if (text != nullptr && !is_blank(*text)) {
                    if (any_text) {
                        message.text += '\n';
                    }
                    message.text += *text;
                    any_text = true;
                }
            } else if (*item_type == "input_image") {
                message.attachments.push_back(describe_codex_image(item));
            }
        }
    }
    if (!any_text && message.attachments.empty()) {
        return std::nullopt;
    }
    message.message_id = attachment_string_field(*payload, {"id", "message_id", "messageId"});
    return message;
}

// Replaces an inline image by a small description: its other members, the digest of the URL and,
// where readable, the media type. Values without a "data:" URL are returned unchanged.
Json describe_codex_image(const Json& value) {
    const std::string* url = json_member_string_in_place(value, "image_url");
    // A URL's scheme is case-insensitive: "DATA:" inlines an image as "data:" does.
    if (url == nullptr ||
        !equals_ignoring_ascii_case(std::string_view(*url).substr(0, kDataUrlPrefix.size()), kDataUrlPrefix)) {
        return value;
    }
    // The URL, tens of megabytes for a large image, is read where it stands and never copied.
    Json image = Json::object();
    for (auto member = value.begin(); member != value.end(); ++member) {
        if (member.key() != "image_url") {
            image[member.key()] = *member;
        }
    }
    image["inline_image_sha256"] = codex_sha256_hex(*url);
    // In "data:image/png;base64,AAAA" the semicolon is at 14, and the 9 characters from 5 on are
    // "image/png". Without a semicolon no media type is recorded.
    const std::size_t semicolon = url->find(';', kDataUrlPrefix.size());
    if (semicolon != std::string::npos) {
        const std::string_view media =
            std::string_view(*url).substr(kDataUrlPrefix.size(), semicolon - kDataUrlPrefix.size());
        // "image/" alone still names an image, if not which kind.
        if (media.starts_with(kImageMediaPrefix)) {
            image["media_type"] = std::string(media);
        }
    }
    return image;
}

std::vector<Json> codex_collect_attachments(std::string_view thread_id, std::string_view message_id,
                                            const std::vector<Json>& values) {
    Json array = Json::array();
    for (const Json& value : values) {
        array.push_back(value);
    }
    std::vector<Json> attachments = collect_attachments("codex", thread_id, message_id, array);
    // Attachment i is matched with value i, and the loop stops at the shorter of the two lists.
    for (std::size_t i = 0; i < attachments.size() && i < values.size(); ++i) {
        Json& attachment = attachments[i];
        const Json& value = values[i];
        const auto id = attachment.find("attachment_id");
        if (id == attachment.end() || id->is_null()) {
            // Only attachments without an id get one. The position keeps two identical images in
            // one message apart, and the digest ties the id to the value.
            attachment["attachment_id"] = "codex-image:" + std::to_string(i) + ":" + codex_sha256_hex(compact_json(value));
        }
        const std::string* availability = json_member_string_in_place(attachment, "availability");
        const std::string* url = json_member_string_in_place(value, "image_url");
        const bool inline_image = value.is_object() && value.contains("inline_image_sha256");
        // An image counts as uploadable when its value still has a URL, or had an inline one that
        // describe_codex_image replaced by its digest. Other availabilities are kept.
        if (availability != nullptr && *availability == "unavailable" &&
            (inline_image || (url != nullptr && !url->empty()))) {
            attachment["availability"] = "host_must_upload";
        }
    }
    return attachments;
}

namespace {

std::optional<std::pair<std::string, std::string>> as_turn(std::optional<CodexMessage> message) {
    // Images alone still make a turn, with blank text. This is why an event with only an image
    // puts the file in event mode.
    if (!message || (is_blank(message->text) && message->attachments.empty())) {
        return std::nullopt;
    }
    return std::make_pair(std::move(message->role), std::move(message->text));
}

}  // namespace

// Takes the record by value, so a caller that moves it in avoids copying large images.
std::optional<std::pair<std::string, std::string>> codex_event_turn(Json record) {
    return as_turn(take_codex_event_message(record));
}

std::optional<std::pair<std::string, std::string>> codex_response_turn(const Json& record) {
    return as_turn(parse_codex_response_message(record));
}

std::optional<ImportedMessage> build_codex_ordinal_message(CodexMessage message, std::uint64_t ordinal,
                                                std::string_view session_id, const Json& timestamp) {
    // The message id is left empty because it does not exist yet: it depends on the content, which
    // may itself be made from these attachments. It is filled in below.
    std::vector<Json> attachments = codex_collect_attachments(thread_id_of(session_id), "", message.attachments);
    // Real text wins. The placeholder stands in only when the text is blank and there are
    // attachments; with neither, the content stays blank and no message is built.
    std::string content = !is_blank(message.text) || attachments.empty() ? std::move(message.text)
                                                                          : attachment_placeholder_text(attachments);
    if (is_blank(content)) {
        return std::nullopt;
    }
    const std::string digest = codex_message_fingerprint(message.role, content);
    // Session "abc" at ordinal 12 gives "codex:abc:12:" and the first 16 characters of the
    // fingerprint. Reading the same line again gives the same id, whatever batch it falls in.
    const std::string id =
        "codex:" + std::string(session_id) + ":" + std::to_string(ordinal) + ":" + digest.substr(0, 16);
    Json metadata = Json::object();
    metadata["external_id"] = id;
    metadata["source_record_ordinal"] = ordinal;
    if (!attachments.empty()) {
        // Now that the id is known, each attachment is tied to its message.
        for (Json& attachment : attachments) {
            attachment["message_anchor"]["message_id"] = id;
        }
        metadata["attachments"] = std::move(attachments);
    }
    return build_message_taking(message.role, std::move(content), timestamp, std::move(metadata));
}

}  // namespace tolv::sessions
