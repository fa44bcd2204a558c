/*
 * Builds the paths that thread commands request, reads the replies into plain fields, and checks
 * the messages and files a user hands in. Bad input ends the command through the context or an
 * Error, whereas a member absent from a reply is no failure: its field stays unset and the caller
 * chooses the default. Nothing is kept between calls.
 */
#include "commands/threads/thread_wire.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/http/body_text.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"

namespace tolv {
namespace {

// Declared as not returning, so each check in parse_messages_json can stand alone without an else.
[[noreturn]] void refuse_messages(Context& context, std::string_view reason) {
    context.refuse("invalid_messages", "Invalid Messages JSON", reason);
}

}  // namespace

std::string encode_thread_path_segment(std::string_view id) {
    return encode_path_segment(id);
}

std::string checked_thread_path(std::string_view id, std::string_view suffix, Context& context) {
    context.refuse_blank_id(id, "No thread ID provided");
    // Only the id is encoded. The suffix is appended as it is, so the caller supplies it ready for
    // use, with its leading slash.
    return "/threads/" + encode_thread_path_segment(id) + std::string(suffix);
}

ThreadLookup read_thread_lookup(const Json& reply) {
    ThreadLookup lookup;
    if (const Json* thread = json_member(reply, "thread")) {
        // Tells a reply without a thread from one whose thread lacks some fields.
        lookup.has_thread = true;
        lookup.thread_id = json_member_string(*thread, "thread_id");
        lookup.title = json_member_string(*thread, "title");
        lookup.source = json_member_string(*thread, "source");
        lookup.created_at = json_member_string(*thread, "created_at");
        lookup.space_id = json_member_string(*thread, "space_id");
    }
    lookup.top_title = json_member_string(reply, "title");
    lookup.messages = json_optional_array(reply, "messages");
    lookup.total_messages = json_member_i64(reply, "total_messages");
    return lookup;
}

std::vector<Json> parse_messages_json(std::string_view text, Context& context) {
    Json value;
    try {
        value = parse_outside_json(text);
    } catch (const Error& error) {
        refuse_messages(context, error.messages().front());
    }
    if (!value.is_array()) {
        refuse_messages(context, "Must be a JSON array");
    }
    std::vector<Json> messages;
    messages.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A mutable reference, so the message can be moved out once its checks have passed. The
        // number in a refusal counts from 0.
        Json& message = value[i];
        if (!message.is_object()) {
            refuse_messages(context, "Message " + std::to_string(i) + " must be an object");
        }
        // Only the presence of both keys is checked here, not the type of their values.
        if (!message.contains("role") || !message.contains("content")) {
            refuse_messages(context, "Message " + std::to_string(i) + " missing 'role' or 'content'");
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

std::string canonical_file_path(const std::string& file, Context& context) {
    const auto canonical = context.fs().real_path(file);
    if (!canonical) {
        throw Error("file not found: " + file);
    }
    return http::decode_utf8_lossy(*canonical);
}

// Joins whole seconds since the epoch and the first three bytes of the title's SHA-256. The title
// "abc" at second 1700000000 gives "cli-1700000000-ba7816"; the same title within the same second
// gives the same id.
std::string generate_thread_id(std::string_view title, const Clock& clock) {
    const auto since_epoch = clock.now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    const Sha256Digest digest = sha256(title);
    static constexpr char kHex[] = "0123456789abcdef";
    // A clock set before the epoch counts as 0, which keeps a minus sign out of the id.
    std::string id = "cli-" + std::to_string(seconds < 0 ? 0 : seconds) + "-";
    for (std::size_t i = 0; i < 3; ++i) {
        id += kHex[digest[i] >> 4];
        id += kHex[digest[i] & 0x0F];
    }
    return id;
}

// When a reply has both texts, message wins over detail.
std::string reply_failure_message(const Json& reply, std::string_view fallback) {
    if (const auto message = json_member_text(reply, "message")) {
        return std::string(*message);
    }
    if (const auto detail = json_member_text(reply, "detail")) {
        return std::string(*detail);
    }
    return std::string(fallback);
}

}  // namespace tolv
