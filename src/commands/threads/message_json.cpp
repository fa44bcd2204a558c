/*
 * Turns message JSON into two shapes: a numbered view for display and a reduced form for import.
 * The display side keeps every message and fills gaps with defaults, while the import side drops a
 * message whose role or content is not a string. Each side has a loop that keeps the input order.
 * The import side has a second loop that moves values out instead of copying them, and its
 * acceptance test and kept keys have to match those of normalize_import_message.
 */
#include "commands/threads/message_json.h"

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/json_read.h"

namespace tolv {

Json indexed_message_json(const Json& message, std::uint64_t index) {
    // Keys carried over unchanged, in the order they are written.
    static constexpr std::array<std::string_view, 5> kCopiedKeys = {"id", "order_index", "timestamp", "created_at",
                                                                    "updated_at"};
    Json view = Json::object();
    view["index"] = index;
    view["role"] = std::string(json_member_text(message, "role").value_or("unknown"));
    view["content"] = json_str_or_empty(message, "content");
    for (const std::string_view key : kCopiedKeys) {
        if (const Json* value = json_member(message, key)) {
            view[std::string(key)] = *value;
        }
    }
    // Tests for the key, not its value: at index 7 a message without order_index gets 7, while one
    // with a null order_index keeps the null copied above.
    if (json_member(message, "order_index") == nullptr) {
        view["order_index"] = index;
    }
    return view;
}

std::vector<Json> collect_indexed_messages_json(std::span<const Json> messages, std::uint64_t offset) {
    std::vector<Json> views;
    views.reserve(messages.size());
    for (std::size_t position = 0; position < messages.size(); ++position) {
        // The numbering continues across pages: with offset 40, the third message of the page gets
        // 40 + 2 = 42.
        views.push_back(indexed_message_json(messages[position], offset + position));
    }
    return views;
}

std::optional<Json> normalize_import_message(const Json& message) {
    const auto role = json_member_text(message, "role");
    const auto content = json_member_text(message, "content");
    if (!role || !content) {
        return std::nullopt;
    }
    Json normalized = Json::object();
    normalized["role"] = std::string(*role);
    normalized["content"] = std::string(*content);
    // Metadata of another type is left out without refusing the message.
    if (const Json* metadata = json_member(message, "metadata"); metadata != nullptr && metadata->is_object()) {
        normalized["metadata"] = *metadata;
    }
    if (const Json* timestamp = json_member(message, "timestamp")) {
        normalized["timestamp"] = *timestamp;
    }
    return normalized;
}

std::vector<Json> collect_import_messages(std::span<const Json> messages) {
    std::vector<Json> normalized;
    normalized.reserve(messages.size());
    for (const Json& message : messages) {
        if (auto one = normalize_import_message(message)) {
            normalized.push_back(std::move(*one));
        }
    }
    return normalized;
}

std::vector<Json> take_import_messages(Json& messages) {
    std::vector<Json> normalized;
    if (!messages.is_array()) {
        return normalized;
    }
    // get_ref throws when the value is not an array, hence the check above. Working on the array
    // itself allows its elements to be moved from.
    auto& elements = messages.get_ref<Json::array_t&>();
    normalized.reserve(elements.size());
    for (Json& message : elements) {
        // Has to come before the moves: it establishes that both keys exist, and operator[] on a
        // mutable object would otherwise insert a null for a missing key.
        if (!json_member_text(message, "role") || !json_member_text(message, "content")) {
            continue;
        }
        Json taken = Json::object();
        taken["role"] = std::move(message["role"]);
        taken["content"] = std::move(message["content"]);
        if (const auto metadata = message.find("metadata"); metadata != message.end() && metadata->is_object()) {
            taken["metadata"] = std::move(*metadata);
        }
        if (const auto timestamp = message.find("timestamp"); timestamp != message.end()) {
            taken["timestamp"] = std::move(*timestamp);
        }
        normalized.push_back(std::move(taken));
    }
    // Frees the emptied shells and the refused elements at once, so the caller's array is empty
    // afterwards.
    elements.clear();
    return normalized;
}

}  // namespace tolv
