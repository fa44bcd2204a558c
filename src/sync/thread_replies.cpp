#include "sync/thread_replies.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

ServerMessage read_server_message(const Json& message) {
    ServerMessage read{
        .id = json_member_string(message, "id"),
        .role = json_member_string(message, "role"),
        .content = json_member_string(message, "content"),
        .external_id = std::nullopt,
    };
    if (const Json* metadata = json_member(message, "metadata")) {
        read.external_id = json_member_string(*metadata, "external_id");
    }
    return read;
}

}  // namespace

ServerThread read_server_thread(const Json& reply) {
    ServerThread thread;
    if (const Json* about = json_member(reply, "thread")) {
        if (const auto space_id = json_member_text(*about, "space_id")) {
            if (const std::string_view trimmed = trim_white_space(*space_id); !trimmed.empty()) {
                thread.space_id = std::string(trimmed);
            }
        }
    }
    const std::span<const Json> messages = json_optional_array(reply, "messages");
    thread.messages.reserve(messages.size());
    for (const Json& message : messages) {
        thread.messages.push_back(read_server_message(message));
    }
    return thread;
}

const std::string& thread_space_id_from_lookup(const ServerThread& lookup) {
    if (!lookup.space_id) {
        throw Error("thread lookup response is missing canonical space_id");
    }
    return *lookup.space_id;
}

ThreadWriteReply read_thread_write_reply(const Json& reply) {
    ThreadWriteReply read;
    if (const Json* created = json_member(reply, "created"); created != nullptr && created->is_boolean()) {
        read.created = created->get<bool>();
    }
    if (const Json* messages = json_member(reply, "messages"); messages != nullptr && messages->is_array()) {
        read.stored_messages = messages->size();
    }
    if (const Json* thread = json_member(reply, "thread")) {
        read.thread_message_count = json_member_i64(*thread, "message_count");
    }
    read.total_messages = json_member_i64(reply, "total_messages");
    read.messages_added = json_member_i64(reply, "messages_added");
    read.append_mode = json_member_string(reply, "append_mode");
    return read;
}

}  // namespace tolv
