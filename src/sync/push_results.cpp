/*
 * Turns the server's replies and errors about a pushed session into decisions. Create and append
 * replies become a PushOutcome whose action follows from the count of added messages, and refused
 * requests are classified by endpoint, error code, status and detail. For a thread that already
 * exists, the code also plans the repair of missing user turns by matching server messages to
 * local ones in order, and can rewrite an append body for de-duplication by content. It sends
 * nothing itself: callers make the requests and pass in the decoded results.
 */
#include "sync/push_results.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/api/api_error.h"
#include "core/error.h"
#include "core/json/json_filters.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sync/thread_replies.h"

namespace tolv {
namespace {

// Ends with an open parenthesis: the reason and the closing one are added where it is thrown.
constexpr std::string_view kNotProven =
    "existing assistant-only thread cannot be proven against the local transcript (";
constexpr std::string_view kNoMatch =
    "existing assistant-only thread does not match the local transcript; refusing to append recovered user "
    "turns out of order";
constexpr std::string_view kNoStableIds =
    "existing assistant-only thread has no stable message ids; refusing an unsafe chronology repair";

// The local counterpart of thread_message_match_key: a blank role gives no key instead of an
// error, so the search passes over that message. The key holds views into the message, which must
// outlive it.
std::optional<MessageMatchKey> try_match_key(const sessions::ImportedMessage& message) {
    if (is_blank(message.role)) {
        return std::nullopt;
    }
    return MessageMatchKey{message.role, message.content};
}

}  // namespace

std::string_view push_action_text(PushAction action) {
    switch (action) {
        case PushAction::Ready:
            return "ready";
        case PushAction::Created:
            return "created";
        case PushAction::Appended:
            return "appended";
        case PushAction::Unchanged:
            return "unchanged";
        case PushAction::Reconciled:
            return "reconciled";
        case PushAction::Skipped:
            return "skipped";
        // Leaves the switch so that Failed and a value outside the enumeration share the final
        // return.
        case PushAction::Failed:
            break;
    }
    return "failed";
}

bool PushOutcome::added_messages() const {
    // A Created outcome answers false even though its messages are new, and an absent count is
    // taken as 0.
    return (action == PushAction::Appended || action == PushAction::Reconciled) && messages_added.value_or(0) > 0;
}

Json PushOutcome::to_json() const {
    Json result = Json::object();
    result["action"] = push_action_text(action);
    result["session_id"] = session_id;
    result["thread_id"] = thread_id;
    if (message_count) {
        result["message_count"] = *message_count;
    }
    if (messages_added) {
        result["messages_added"] = *messages_added;
    }
    if (total_messages) {
        result["total_messages"] = *total_messages;
    }
    return result;
}

PushAction append_action(std::int64_t messages_added) {
    if (messages_added < 0) {
        throw Error("thread append returned an invalid messages_added value: " + std::to_string(messages_added));
    }
    return messages_added == 0 ? PushAction::Unchanged : PushAction::Appended;
}

PushOutcome push_outcome_from_append_reply(std::string_view session_id, std::string_view thread_id,
                                           const ThreadWriteReply& reply) {
    const auto added = reply.messages_added;
    if (!added) {
        throw Error("thread append response is missing messages_added");
    }
    const std::int64_t total = reply.total_messages.value_or(0);
    // The total fills both message_count and total_messages. A reply with 3 added and 10 in total
    // gives Appended, 10, 3, 10.
    return {append_action(*added), std::string(session_id), std::string(thread_id), total, *added, total};
}

PushOutcome push_outcome_from_create_reply(std::string_view session_id, std::string_view thread_id,
                                           std::size_t message_count, const ThreadWriteReply& reply) {
    std::optional<std::int64_t> stored;
    if (reply.stored_messages) {
        stored = static_cast<std::int64_t>(*reply.stored_messages);
    }
    // The thread's own count wins over total_messages. The length of the stored messages is kept
    // apart, because it may stand in for a new thread's count but not for an existing one's total.
    const std::optional<std::int64_t> count =
        reply.thread_message_count ? reply.thread_message_count : reply.total_messages;
    PushOutcome outcome{PushAction::Created, std::string(session_id), std::string(thread_id), {}, {}, {}};
    if (reply.created) {
        // With no count in the reply, 5 stored messages give 5; with neither, the number the
        // caller sent is reported.
        outcome.message_count = count.value_or(stored.value_or(static_cast<std::int64_t>(message_count)));
        return outcome;
    }
    if (!count) {
        throw Error("existing Thread create response is missing thread.message_count");
    }
    // An existing thread whose reply has neither messages_added nor stored messages counts as 0
    // added, which append_action turns into Unchanged.
    const std::int64_t added = reply.messages_added.value_or(stored.value_or(0));
    outcome.action = append_action(added);
    outcome.messages_added = added;
    outcome.total_messages = *count;
    return outcome;
}

bool is_thread_missing_on_append(const ApiError& error) {
    if (error.kind() != ApiError::Kind::Status) {
        return false;
    }
    const std::string& endpoint = error.endpoint();
    constexpr std::string_view kPrefix = "/threads/";
    constexpr std::string_view kSuffix = "/append";
    if (!endpoint.starts_with(kPrefix) || !endpoint.ends_with(kSuffix)) {
        return false;
    }
    // The code settles the matter whatever the status. Another code does not rule the case out:
    // the status and the detail are still tried.
    if (error.error_code() == std::optional<std::string>("thread_not_found")) {
        return true;
    }
    if (error.status() == 404) {
        return true;
    }
    const std::string& detail = error.detail();
    // A 400 can mean many things, so the detail must be this exact text or continue with a colon;
    // the comparison is case-sensitive.
    return error.status() == 400 && (detail == "Thread not found" || detail.starts_with("Thread not found:"));
}

bool is_thread_already_exists(const ApiError& error) {
    if (error.kind() != ApiError::Kind::Status || error.endpoint() != "/threads") {
        return false;
    }
    // Unlike in the append test, a code that is present decides alone: a 409 carrying a different
    // code is not treated as a taken id.
    if (error.error_code()) {
        return *error.error_code() == "thread_already_exists";
    }
    if (error.status() == 409) {
        return true;
    }
    return error.status() == 422 && ascii_lower(error.detail()).find("already exists") != std::string::npos;
}

MessageMatchKey thread_message_match_key(const ServerMessage& message) {
    if (!message.role || is_blank(*message.role)) {
        throw Error("thread message has no usable role");
    }
    if (!message.content) {
        throw Error("thread message has no textual content");
    }
    // The key's views point into the message, so it must not outlive the thread it came from.
    return MessageMatchKey{*message.role, *message.content};
}

std::optional<Json> plan_assistant_only_thread_repair(const ServerThread& server_thread,
                                                      std::span<const sessions::ImportedMessage> local) {
    const std::span<const ServerMessage> remote = server_thread.messages;
    if (remote.empty()) {
        return std::nullopt;
    }
    // An absent role compares unequal to "user", so such a message does not stop the plan here but
    // makes the matching below throw.
    const auto is_user = [](const ServerMessage& message) { return message.role == "user"; };
    if (std::any_of(remote.begin(), remote.end(), is_user) || !sessions::has_message_role(local, "user")) {
        return std::nullopt;
    }
    std::vector<std::size_t> matched;
    matched.reserve(remote.size());
    std::size_t cursor = 0;
    for (const ServerMessage& message : remote) {
        MessageMatchKey key;
        try {
            key = thread_message_match_key(message);
        } catch (const Error& error) {
            throw Error(std::string(kNotProven) + error.messages().front() + "); refusing an unsafe chronology repair");
        }
        std::optional<std::size_t> found;
        // Takes the earliest local match after the previous one, which leaves the longest
        // remainder for later messages, so an in-order match is found whenever one exists. With
        // local U1, A, U2, B and remote A, B, the matches are 1 and 3.
        for (std::size_t i = cursor; i < local.size(); ++i) {
            if (try_match_key(local[i]) == std::optional<MessageMatchKey>(key)) {
                found = i;
                break;
            }
        }
        if (!found) {
            throw Error(std::string(kNoMatch));
        }
        matched.push_back(*found);
        // Moving past the match keeps the order and lets no local message be matched twice: two
        // equal server messages need two equal local ones.
        cursor = *found + 1;
    }
    Json ids = Json::array();
    for (const ServerMessage& message : remote) {
        // One message without an id rejects the whole plan, as the expected tail must name every
        // server message.
        if (!message.id || is_blank(*message.id)) {
            throw Error(std::string(kNoStableIds));
        }
        ids.push_back(*message.id);
    }
    Json preserve = Json::array();
    // Gives one null slot per local message; matched slots then take the server's id. For the
    // example above the result is null, id of A, null, id of B, with the nulls marking turns the
    // server lacks.
    preserve.get_ref<Json::array_t&>().resize(local.size());
    for (std::size_t k = 0; k < matched.size(); ++k) {
        preserve[matched[k]] = ids[k];
    }
    Json body = Json::object();
    body["matched_count"] = 0;
    Json& copies = body["messages"] = Json::array();
    for (const sessions::ImportedMessage& message : local) {
        copies.push_back(Json(message));
    }
    body["expected_tail_ids"] = std::move(ids);
    body["preserve_existing_ids"] = std::move(preserve);
    return body;
}

bool thread_has_stable_message_ids(const ServerThread& server_thread) {
    const std::vector<ServerMessage>& messages = server_thread.messages;
    // One message with an id is enough; an empty thread has none and gives false.
    return std::any_of(messages.begin(), messages.end(), [](const ServerMessage& message) {
        return message.external_id && !is_blank(*message.external_id);
    });
}

bool apply_legacy_content_dedup(Json& append_body, std::span<const Json> batch, bool thread_has_stable_ids) {
    if (thread_has_stable_ids) {
        return false;
    }
    append_body["messages"] = strip_metadata_external_ids(batch);
    // A key derived from the body, as append_idempotency_key makes it, would no longer describe
    // the body once its messages have been replaced.
    append_body.erase("idempotency_key");
    return true;
}

}  // namespace tolv
