#include "sync/session_push.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "core/api/request_body.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "core/http/timeouts.h"
#include "core/json/json_read.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "sessions/common/message_ids.h"
#include "sessions/session_sources.h"
#include "sync/thread_replies.h"

namespace tolv {
namespace {

constexpr int kMaxMoves = 2;
constexpr std::size_t kKeyDigestDigits = 16;
constexpr std::size_t kDigestRunBytes = 64 * 1024;

// Where the thread is: absent, or its lookup reply and the Space it was seen in.
struct FoundThread {
    ServerThread thread;
    std::string space_id;
};

std::optional<FoundThread> find_existing_thread(const ApiClient& client, const std::string& path,
                                                const std::optional<std::string>& space_id) {
    if (space_id) {
        if (auto thread = lookup_thread(client, path, {{"space_id", *space_id}})) {
            return FoundThread{std::move(*thread), *space_id};
        }
    }
    auto thread = lookup_thread(client, path, {});
    if (!thread) {
        return std::nullopt;
    }
    std::string observed = thread_space_id_from_lookup(*thread);
    return FoundThread{std::move(*thread), std::move(observed)};
}

[[noreturn]] void not_moved(std::string_view thread_id, std::string_view observed, std::string_view target) {
    throw Error("server did not move Thread " + std::string(thread_id) + " from Space " + std::string(observed) +
                " to Space " + std::string(target));
}

void ensure_thread_in_space(const ApiClient& client, const std::string& path, const std::string& thread_id,
                            std::string observed, const std::string& target) {
    if (observed == target) {
        return;
    }
    for (int move = 0; move < kMaxMoves; ++move) {
        Json selection = Json::object();
        selection["mode"] = "ids";
        selection["thread_ids"] = Json::array({thread_id});
        selection["source_space_id"] = observed;
        selection["exclude_thread_ids"] = Json::array();
        Json body = Json::object();
        body["selection"] = std::move(selection);
        body["target_space_id"] = target;
        const Json reply = client.post_json("/threads/bulk/move", body, timeouts::kWorkSeconds);
        if (json_member_i64(reply, "moved_count") == std::optional<std::int64_t>(1)) {
            return;
        }
        if (lookup_thread(client, path, {{"space_id", target}})) {
            return;
        }
        const auto anywhere = lookup_thread(client, path, {});
        if (!anywhere) {
            not_moved(thread_id, observed, target);
        }
        observed = thread_space_id_from_lookup(*anywhere);
        if (observed == target) {
            return;
        }
    }
    not_moved(thread_id, observed, target);
}

// The key of one append: "{scope}:{session_id}:{message count}:{digest}", the digest being the
// first 16 hex digits of the SHA-256 of the body exactly as it goes out, without the key. A server
// that replays its first answer to a repeated key must only ever see it on a retry of that very
// body: a session that grew, a message whose text changed under the same id, another Space or other
// sync members each make another body and so another key. The body is split as the client splits
// it to send it and its messages are digested piece by piece, so no text of it is held whole.
std::string append_idempotency_key(std::string_view scope, std::string_view session_id, const Json& body,
                                   const std::vector<sessions::ImportedMessage>& messages) {
    const auto [before, after] = split_body_around(body, "messages", '[', ']');
    Sha256Stream digest;
    // The pieces are digested in runs: one by one, the short pieces between a text's escapes cost the
    // digest more than their bytes.
    std::string run;
    run.reserve(kDigestRunBytes);
    const std::function<void(std::string_view)> feed = [&](std::string_view piece) {
        if (run.size() + piece.size() > kDigestRunBytes) {
            digest.update(run);
            run.clear();
        }
        if (piece.size() >= kDigestRunBytes) {
            digest.update(piece);
        } else {
            run += piece;
        }
    };
    feed(before);
    for (std::size_t index = 0; index < messages.size(); ++index) {
        if (index > 0) {
            feed(",");
        }
        sessions::message_json_pieces(messages[index], feed);
    }
    feed(after);
    digest.update(run);
    return std::string(scope) + ":" + std::string(session_id) + ":" + std::to_string(messages.size()) + ":" +
           digest.finish_hex().substr(0, kKeyDigestDigits);
}

PushOutcome create_thread(const ApiClient& client, sessions::ImportedSession& session,
                          std::vector<sessions::ImportedMessage>& messages, const SessionPushOptions& options) {
    Json metadata = std::move(session.metadata.get());
    if (!metadata.is_object()) {
        metadata = Json::object();
    }
    set_members(metadata, options.sync_metadata);
    set_members(metadata, options.thread_metadata);
    const std::size_t prepared = messages.size();
    Json body = Json::object();
    body["thread_id"] = session.thread_id;
    body["title"] = std::move(session.title);
    body["messages"] = Json::array();  // written from `messages` as it is sent
    body["source"] = std::move(session.source);
    if (options.project) {
        body["project"] = *options.project;
    }
    if (options.workspace) {
        body["workspace"] = *options.workspace;
    }
    body["metadata"] = std::move(metadata);
    if (options.space_id) {
        body["space_id"] = *options.space_id;
    }
    const ThreadWriteReply reply =
        read_thread_write_reply(try_post_with_messages(client, "/threads", body, messages).take());
    body = Json();
    messages = {};
    const std::size_t count = reply.stored_messages.value_or(0) > 0 ? *reply.stored_messages : prepared;
    return {PushAction::Created, options.session_id, session.thread_id, static_cast<std::int64_t>(count), {}, {}};
}

PushOutcome reconcile_tail(const ApiClient& client, const std::string& path, const std::string& thread_id, Json body,
                           std::size_t prepared, const SessionPushOptions& options) {
    set_members(body, options.sync_metadata);
    const ThreadWriteReply reply =
        read_thread_write_reply(client.post_json(path + "/reconcile-tail", body, timeouts::kWorkSeconds, ReplyRead::Result));
    const auto fallback = static_cast<std::int64_t>(prepared);
    const std::int64_t total = reply.total_messages.value_or(fallback);
    const std::int64_t added = reply.messages_added.value_or(fallback);
    return {PushAction::Reconciled, options.session_id, thread_id, total, added, total};
}

}  // namespace

// Sets each member of `extra` in `target`: an existing member keeps its place and takes the value.
void set_members(Json& target, const Json* extra) {
    if (extra == nullptr || !extra->is_object()) {
        return;
    }
    for (const auto& [key, value] : extra->items()) {
        target[key] = value;
    }
}

ApiResult try_post_with_messages(const ApiClient& client, std::string_view path, const Json& body,
                                 const std::vector<sessions::ImportedMessage>& messages) {
    sessions::MessageJsonTexts texts(messages);
    return client.try_post_json_with_items(
        path, body, "messages", messages.size(), [&texts](std::size_t index) { return texts.measure(index); },
        [&texts](std::size_t index, std::string& out) { texts.append(out, index); }, timeouts::kWorkSeconds,
        ReplyRead::Result);
}

std::optional<ServerThread> lookup_thread(const ApiClient& client, std::string_view path, const QueryPairs& query) {
    // What the thread holds decides what is written to it: a reply that says nothing is no thread.
    ApiResult result = client.try_get_json(path, query, timeouts::kStandardSeconds, ReplyRead::Object);
    if (!result.ok() && result.error().is_status(404)) {
        return std::nullopt;
    }
    return read_server_thread(result.take());
}

void merge_thread_metadata(const ApiClient& client, std::string_view thread_id, const Json& metadata,
                           const std::optional<std::string>& space_id) {
    if (!metadata.is_object() || metadata.empty()) {
        return;
    }
    Json body = Json::object();
    body["metadata"] = metadata;
    body["only_missing"] = true;
    if (space_id) {
        body["space_id"] = *space_id;
    }
    // The metadata only adds to a thread that exists either way: a failed merge leaves the push whole.
    (void)client.try_post_json("/threads/" + encode_path_segment(thread_id) + "/metadata/merge", body,
                               timeouts::kStandardSeconds, ReplyHolds::Data, ReplyRead::Any);
}

PushOutcome push_session_to_thread(const ApiClient& client, sessions::ImportedSession session,
                                   const SessionPushOptions& options) {
    if (is_blank(session.thread_id)) {
        throw Error("the session has no thread id");
    }
    std::vector<sessions::ImportedMessage> messages = std::move(session.messages);
    if (options.idempotency_scope) {
        sessions::assign_idempotent_external_ids(messages, *options.idempotency_scope, options.session_id);
    }
    const std::string& thread_id = session.thread_id;
    const std::string path = "/threads/" + encode_path_segment(thread_id);

    auto found = find_existing_thread(client, path, options.space_id);
    if (!found) {
        return create_thread(client, session, messages, options);
    }
    if (options.space_id) {
        ensure_thread_in_space(client, path, thread_id, found->space_id, *options.space_id);
    }
    static const Json kNoMetadata = Json::object();
    merge_thread_metadata(client, thread_id, options.merge_metadata ? *options.merge_metadata : kNoMetadata,
                          options.space_id);

    // For the applications whose sessions need a user message, an assistant-only thread lacks its
    // user turns: they are put back in place.
    const sessions::SessionSource* app = sessions::find_session_source(session.source);
    if (app != nullptr && app->needs_user_message) {
        if (auto repair = plan_assistant_only_thread_repair(found->thread, messages)) {
            const std::size_t prepared = messages.size();
            messages = {};
            found->thread = {};
            return reconcile_tail(client, path, thread_id, std::move(*repair), prepared, options);
        }
    }
    found->thread = {};

    Json body = Json::object();
    body["messages"] = Json::array();  // written from `messages` as it is sent
    body["deduplicate"] = true;
    if (options.space_id) {
        body["space_id"] = *options.space_id;
    }
    set_members(body, options.sync_metadata);
    if (options.idempotency_scope) {
        body["idempotency_key"] =
            append_idempotency_key(*options.idempotency_scope, options.session_id, body, messages);
    }
    return push_outcome_from_append_reply(
        options.session_id, thread_id,
        read_thread_write_reply(try_post_with_messages(client, path + "/append", body, messages).take()));
}

}  // namespace tolv
