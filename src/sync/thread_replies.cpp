/*
 * Decodes the server's thread replies into plain records, treating a member of the wrong type like
 * a missing one. `read_server_thread` owns its reply and moves the message texts out of it, while
 * `read_thread_write_reply` only reads and copies. A missing Space is noticed later, when
 * `thread_space_id_from_lookup` is asked for it.
 */
#include "sync/thread_replies.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// `json_member` of a reply being taken apart (the reply itself is not const).
Json* member_to_take(Json& value, std::string_view key) {
    // Casting the const away is allowed because `value` is passed as non-const, so the member
    // found in it is not const either.
    return const_cast<Json*>(json_member(value, key));
}

// The member's text moved out of the reply when it is a JSON string: a thread's messages are not
// held twice.
std::optional<std::string> take_text(Json& value, std::string_view key) {
    Json* member = member_to_take(value, key);
    if (member == nullptr || !member->is_string()) {
        return std::nullopt;
    }
    // The member stays in the reply with its text gone, so a key can be taken only once.
    return std::move(member->get_ref<std::string&>());
}

ServerMessage take_server_message(Json& message) {
    ServerMessage read{
        .id = take_text(message, "id"),
        .role = take_text(message, "role"),
        .content = take_text(message, "content"),
        .external_id = std::nullopt,
    };
    if (Json* metadata = member_to_take(message, "metadata")) {
        read.external_id = take_text(*metadata, "external_id");
    }
    return read;
}

}  // namespace

// Takes the reply by value, as it is emptied on the way.
ServerThread read_server_thread(Json reply) {
    ServerThread thread;
    if (const Json* about = json_member(reply, "thread")) {
        if (const auto space_id = json_member_text(*about, "space_id")) {
            // " abc " gives "abc"; a text of white space alone leaves the Space unset. The trimmed
            // view is copied, as it points into the reply.
            if (const std::string_view trimmed = trim_white_space(*space_id); !trimmed.empty()) {
                thread.space_id = std::string(trimmed);
            }
        }
    }
    if (Json* messages = member_to_take(reply, "messages"); messages != nullptr && messages->is_array()) {
        thread.messages.reserve(messages->size());
        for (Json& message : *messages) {
            // An element that is no object still gets a record, an empty one, so positions match
            // the server's array.
            thread.messages.push_back(take_server_message(message));
        }
    }
    return thread;
}

// The reference points into `lookup` and must not outlive it.
const std::string& thread_space_id_from_lookup(const ServerThread& lookup) {
    if (!lookup.space_id) {
        throw Error("thread lookup response is missing canonical space_id");
    }
    return *lookup.space_id;
}

ThreadWriteReply read_thread_write_reply(const Json& reply) {
    ThreadWriteReply read;
    // Another type, such as the number 0 or the text "false", leaves the default of true.
    if (const Json* created = json_member(reply, "created"); created != nullptr && created->is_boolean()) {
        read.created = created->get<bool>();
    }
    if (const Json* messages = json_member(reply, "messages"); messages != nullptr && messages->is_array()) {
        // An empty array gives 0, which differs from no value at all.
        read.stored_messages = messages->size();
    }
    if (const Json* thread = json_member(reply, "thread")) {
        read.thread_id = json_member_string(*thread, "thread_id");
        read.thread_message_count = json_member_i64(*thread, "message_count");
    }
    read.total_messages = json_member_i64(reply, "total_messages");
    read.messages_added = json_member_i64(reply, "messages_added");
    read.append_mode = json_member_string(reply, "append_mode");
    return read;
}

}  // namespace tolv
