// The flat --json records that handlers print from lists of JSON items.
#include "command_kit/list_items.h"

#include <nlohmann/json.hpp>

#include "core/json/json_read.h"

namespace tolv {
namespace {

// The result is an owned copy, so it stays valid after the source object is released, as
// memory_list_items_json does with each memory.
std::string text_or(const Json& value, std::string_view key, std::string_view fallback) {
    return std::string(json_member_text(value, key).value_or(fallback));
}

// An empty object with room for its members: an ordered object that grows copies the members it
// already has (their move may throw), long content among them.
Json object_with_room(std::size_t members) {
    Json object = Json::object();
    // The room is a capacity, not a limit. Callers pass the number of keys they assign, so a key
    // added to an item should raise its count too.
    object.get_ref<Json::object_t&>().reserve(members);
    return object;
}

}  // namespace

Json json_array_from(std::vector<Json>&& items) {
    Json array = Json::array();
    auto& elements = array.get_ref<Json::array_t&>();
    elements.reserve(items.size());
    for (auto& item : items) {
        elements.push_back(std::move(item));
    }
    // Leaves the caller's vector empty instead of full of moved-from values.
    items.clear();
    return array;
}

std::vector<Json> thread_list_items_json(std::span<const Json> threads) {
    std::vector<Json> items;
    items.reserve(threads.size());
    for (const auto& thread : threads) {
        Json item = object_with_room(6);
        // The object keeps insertion order, so the order of these assignments is the order of the
        // printed keys.
        item["id"] = text_or(thread, "id", "");
        item["title"] = text_or(thread, "title", "");
        item["messages"] = json_member_i64(thread, "messages").value_or(0);
        item["source"] = text_or(thread, "source", "");
        // A thread with both dates shows "date"; one with neither still gets the key, holding an
        // empty string.
        item["created_at"] =
            std::string(json_member_text(thread, "date").value_or(json_member_text(thread, "created_at").value_or("")));
        item["space_id"] = text_or(thread, "space_id", "default");
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<Json> thread_search_items_json(std::span<const Json> hits) {
    std::vector<Json> items;
    items.reserve(hits.size());
    for (const auto& hit : hits) {
        Json item = object_with_room(6);
        item["id"] = std::string(json_member_text(hit, "thread_id").value_or(json_member_text(hit, "id").value_or("")));
        item["title"] = text_or(hit, "title", "");
        item["message_count"] = json_member_i64(hit, "message_count").value_or(0);
        // The fallback applies only when no total could be read: totals 7 and 3 give 7, a total of
        // 0 stays 0, and neither gives 0.
        item["matches"] =
            json_member_i64(hit, "total_matches").value_or(json_member_i64(hit, "matched_messages_count").value_or(0));
        item["source"] = text_or(hit, "source", "");
        item["space_id"] = text_or(hit, "space_id", "default");
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<Json> memory_list_items_json(std::vector<Json>&& memories) {
    std::vector<Json> items;
    items.reserve(memories.size());
    for (auto& memory : memories) {
        // This view may point into the memory itself, so it must be copied into the item before
        // the memory is reset at the end of the loop.
        std::string_view unit_type = "fact";
        if (const auto top = json_member_text(memory, "unit_type")) {
            unit_type = *top;
        } else if (const Json* metadata = json_member(memory, "metadata")) {
            // Metadata is consulted only when the top level gives no text; metadata without a
            // unit_type still ends as "fact".
            unit_type = json_member_text(*metadata, "unit_type").value_or("fact");
        }
        Json item = object_with_room(8);
        item["id"] = text_or(memory, "id", "");
        item["title"] = text_or(memory, "title", "");
        // Moved, not copied: one memory's content may be most of a large reply.
        std::string content;
        // Moving needs a mutable reference to the stored string, hence the direct lookup. A
        // missing or non-string content leaves the empty string, so the key is still printed.
        if (memory.is_object()) {
            const auto found = memory.find("content");
            if (found != memory.end() && found->is_string()) {
                content = std::move(found->get_ref<std::string&>());
            }
        }
        item["content"] = std::move(content);
        // Kept a double so that an integer importance still prints with a fraction part (1 as 1.0).
        item["importance"] = json_member_f64(memory, "importance").value_or(0.0);
        item["source"] = text_or(memory, "source", "");
        item["unit_type"] = std::string(unit_type);
        item["created_at"] = text_or(memory, "created_at", "");
        item["space_id"] = text_or(memory, "space_id", "default");
        items.push_back(std::move(item));
        // Must stay last in the loop: it frees what unit_type may view. Replacing each memory here
        // keeps the source list from staying whole in RAM while the items grow.
        memory = Json();
    }
    memories.clear();
    return items;
}

// Role "user" with content "hi" gives "user: hi", and a message with neither gives "unknown: ".
// Line breaks in the content are kept, so one element may print as several lines.
std::vector<std::string> format_message_lines(std::span<const Json> messages) {
    std::vector<std::string> lines;
    lines.reserve(messages.size());
    for (const auto& message : messages) {
        std::string line(json_member_text(message, "role").value_or("unknown"));
        line += ": ";
        line += json_member_text(message, "content").value_or("");
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tolv
