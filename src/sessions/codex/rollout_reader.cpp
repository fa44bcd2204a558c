// Reading one whole Codex rollout. The records stream past once; only the turns they carry are kept,
// then the events are taken first and the response items matched against them, so a turn recorded
// twice becomes one message.
#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/codex/codex.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/message_text.h"
#include "sessions/common/orderings.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kTitleChars = 60;
// Up to 20 kept messages go through the insertion sort, 21 or more through the general one.
constexpr std::size_t kInsertionSortLimit = 20;

// A record that gave an event or a response message, with what the selection needs of it.
struct Candidate {
    // Counts the JSON objects handed over from the file, from 0, including those that gave no
    // message. It orders the final list and goes into generated ids.
    std::uint64_t position = 0;
    Json timestamp;
    CodexMessage message;
};

// What the events left in the kept list: the event record's own message id and position.
struct KeptEvent {
    // Empty when the record had no id; the generated one is then rebuilt from the position.
    std::optional<std::string> message_id;
    std::uint64_t position = 0;
};

Json attachment_metadata(const std::string& message_id, std::vector<Json> attachments) {
    Json metadata = Json::object();
    metadata["external_id"] = message_id;
    metadata["attachments"] = std::move(attachments);
    return metadata;
}

// The content is taken over rather than copied: it may be tens of megabytes.
ImportedMessage build_codex_message(const CodexMessage& message, std::string&& content, const Json& timestamp,
                                    const std::string& message_id, std::vector<Json> attachments) {
    // A message without attachments gets no metadata at all, not an empty attachment list.
    if (attachments.empty()) {
        return build_message_taking(message.role, std::move(content), timestamp);
    }
    return build_message_taking(message.role, std::move(content), timestamp,
                                attachment_metadata(message_id, std::move(attachments)));
}

// The placeholder stands in only for blank text that has attachments. Blank text without any stays
// blank, which is how take_event knows to drop it.
std::string content_of(const CodexMessage& message, const std::vector<Json>& attachments) {
    if (!is_blank(message.text) || attachments.empty()) {
        return message.text;
    }
    return attachment_placeholder_text(attachments);
}

// Bytes that are not valid UTF-8 are replaced instead of making the dump throw, so odd text cannot
// stop the import when a fingerprint is made.
std::string compact_rollout_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json attachments_array(const std::vector<Json>& values) {
    Json array = Json::array();
    for (const Json& value : values) {
        array.push_back(value);
    }
    return array;
}

// A response item that repeats an earlier one word for word (role, text, id) and carries no image
// decides nothing the first did not: it meets the same events, or the fingerprint the first left.
// Such repeats are not held.
class ResponseRepeats {
public:
    // Asking also records the message, so the same one gets true once and false afterwards.
    // Messages with images are always let through and not recorded, because they may have images
    // to lend to an event.
    bool first_time(const CodexMessage& message) {
        if (!message.attachments.empty()) {
            return true;
        }
        std::string key;
        key.reserve(message.role.size() + message.text.size() + 32);
        // Length prefixes keep the parts from running together: role "user", id "m1" and text "hi"
        // give "4:user2:m1hi". Without an id the key is "4:user-hi", and since a prefixed id
        // starts with a digit the two forms cannot meet. The text comes last and needs no length.
        append_part(key, message.role);
        if (message.message_id) {
            append_part(key, *message.message_id);
        } else {
            key += '-';
        }
        key += message.text;
        return m_seen.insert(std::move(key)).second;
    }

private:
    static void append_part(std::string& key, std::string_view part) {
        key += std::to_string(part.size());
        key += ':';
        key += part;
    }

    std::unordered_set<std::string> m_seen;
};

// Builds the final message list in a fixed order of calls: all events, end_events, all responses,
// then messages. While events are taken, m_kept and m_events grow together, so one index serves
// both; responses are appended to m_kept only. The set of seen keys is shared by both phases.
class MessageSelection {
public:
    MessageSelection(std::string session_id, std::string thread_id)
        : m_session_id(std::move(session_id)), m_thread_id(std::move(thread_id)) {}

    void take_events(std::vector<Candidate>& events) {
        for (Candidate& event : events) {
            take_event(event);
        }
    }

    // Events come first, in file order; the responses are matched against all of them.
    void take_event(const Candidate& event) {
        const CodexMessage& message = event.message;
        // A record without an id gets one made from its position, which is stable for as long as
        // the records before it stay the same.
        const std::string id = message.message_id.value_or(generated_id("event", event.position));
        std::vector<Json> attachments = codex_collect_attachments(m_thread_id, id, message.attachments);
        std::string content = content_of(message, attachments);
        if (is_blank(content)) {
            return;
        }
        // Two fingerprints are made. The plain one, of role and content, is what a response is
        // looked up by; the key adds the attachments and decides whether this event is a
        // duplicate. Two events with the same text but different images are therefore both kept,
        // and both stand under one plain fingerprint.
        const std::string plain = codex_message_fingerprint(message.role, content);
        const std::string key =
            attachments.empty()
                ? plain
                : codex_message_fingerprint(message.role,
                                            content + "\x1f" + compact_rollout_json(attachments_array(attachments)));
        if (!m_seen.insert(key).second) {
            return;
        }
        // The size before the push is the index this message is about to get, so this must come
        // before m_kept grows.
        codex_message_positions(m_event_index, plain).push_back(m_kept.size());
        offer_title(message);
        m_events.push_back(KeptEvent{message.message_id, event.position});
        m_kept.push_back(KeyedMessage{event.position,
                                      build_codex_message(message, std::move(content), event.timestamp, id,
                                                          std::move(attachments))});
    }

    // Must come after the last event and before the first response: a count of 0 tells
    // take_response to skip matching and take_new_response to treat responses as the conversation
    // itself.
    void end_events() { m_event_count = m_kept.size(); }

    void take_responses(std::vector<Candidate>& responses) {
        for (Candidate& response : responses) {
            take_response(response);
        }
    }

    // Events stand before responses in the kept list, so it is sorted back into file order by
    // position. Sorting breaks the indexes held in m_event_index and the messages are moved out,
    // so this is the last step. The session id and title source are not touched and can still be
    // read afterwards.
    std::vector<ImportedMessage> messages() && {
        if (m_kept.size() > kInsertionSortLimit) {
            sort_keyed_messages(m_kept);
        } else if (m_kept.size() > 1) {
            insertion_sort_keyed_messages(m_kept);
        }
        std::vector<ImportedMessage> messages;
        messages.reserve(m_kept.size());
        for (KeyedMessage& kept : m_kept) {
            messages.push_back(std::move(kept.message));
        }
        return messages;
    }

    const std::optional<std::string>& title_source() const { return m_title_source; }
    const std::string& session_id() const { return m_session_id; }

private:
    // For session "abc" and position 4 an event gets "codex:abc:event:4". The session id has to be
    // settled before the first call.
    std::string generated_id(std::string_view kind, std::uint64_t position) const {
        return "codex:" + m_session_id + ":" + std::string(kind) + ":" + std::to_string(position);
    }

    // The first fitting user text wins and later offers change nothing. Since events are taken
    // first, a response can give the title only when no event did. The raw text is tested, so an
    // attachment placeholder never becomes a title.
    void offer_title(const CodexMessage& message) {
        if (!m_title_source && message.role == "user" && !is_blank(message.text) && !is_scaffold_text(message.text)) {
            m_title_source = message.text;
        }
    }

    // A response that matches one event is that turn again and adds at most its images. If several
    // events share the text, or both sides have ids that differ, it cannot be tied to one event:
    // without images it is dropped, with images it is kept as a message of its own. A response
    // that matches nothing goes on to take_new_response.
    void take_response(const Candidate& response) {
        const CodexMessage& message = response.message;
        const bool has_images = !message.attachments.empty();
        if (m_event_count != 0) {
            const auto matched = m_event_index.find(codex_message_fingerprint(message.role, message.text));
            if (matched != m_event_index.end()) {
                const std::vector<std::uint64_t>& places = matched->second;
                bool other_turn = places.size() > 1;
                if (places.size() == 1) {
                    const KeptEvent& event = m_events[places.front()];
                    // An id missing on either side does not count as a difference. Event "a" and
                    // response "b" are different turns; event "a" and a response without an id are
                    // the same one.
                    other_turn = event.message_id && message.message_id && *event.message_id != *message.message_id;
                }
                if (!other_turn) {
                    lend_images(places.front(), message);
                    return;
                }
                if (!has_images) {
                    return;
                }
            }
        }
        take_new_response(response);
    }

    // The response repeats the event at `place`: only its images are of use, and only to an event
    // that has none of its own.
    void lend_images(std::uint64_t place, const CodexMessage& response) {
        if (response.attachments.empty()) {
            return;
        }
        ImportedMessage& event_message = m_kept[place].message;
        // An event that already has attachments keeps them. This also means that when several
        // responses repeat one event, the first with images lends them and the rest change
        // nothing.
        if (event_message.has_metadata()) {
            const Json metadata = event_message.metadata_json();
            if (metadata.is_object() && metadata.contains("attachments")) {
                return;
            }
        }
        const KeptEvent& event = m_events[place];
        // The images are filed under the event's id, not the response's, because the event is the
        // message that stays in the list.
        const std::string id = event.message_id.value_or(generated_id("event", event.position));
        event_message.set_metadata(attachment_metadata(id, codex_collect_attachments(m_thread_id, id, response.attachments)));
    }

    void take_new_response(const Candidate& response) {
        const CodexMessage& message = response.message;
        const std::string id = message.message_id.value_or(generated_id("response", response.position));
        std::vector<Json> attachments = codex_collect_attachments(m_thread_id, id, message.attachments);
        std::string content = content_of(message, attachments);
        std::string key;
        // Without attachments the key is role and text only, so two responses "ok" with different
        // ids become one message. With attachments the id and the raw attachments count too, so
        // the same text sent with images under two ids is kept twice.
        if (attachments.empty()) {
            key = codex_message_fingerprint(message.role, message.text);
        } else {
            Json triple = Json::array();
            triple.push_back(message.text);
            triple.push_back(id);
            triple.push_back(attachments_array(message.attachments));
            key = codex_message_fingerprint(message.role, compact_rollout_json(triple));
        }
        if (!m_seen.insert(key).second) {
            return;
        }
        // Asked of the message's own list, because the collected attachments are moved away in the
        // next statement.
        const bool has_images = !message.attachments.empty();
        ImportedMessage built =
            build_codex_message(message, std::move(content), response.timestamp, id, std::move(attachments));
        // Where events exist they carry the conversation, so a response without images that
        // matched none of them is marked as scaffold. Without events, or with images, the role
        // decides: user and assistant messages stay ordinary, and other roles, such as
        // "developer", become scaffold.
        if (m_event_count != 0 && !has_images) {
            built.scaffold = true;
        } else if (message.role == "user") {
            offer_title(message);
        } else if (message.role != "assistant") {
            built.scaffold = true;
        }
        m_kept.push_back(KeyedMessage{response.position, std::move(built)});
    }

    std::string m_session_id;
    std::string m_thread_id;
    std::vector<KeyedMessage> m_kept;
    // One per event message, in the order of the kept list's first entries.
    std::vector<KeptEvent> m_events;
    // Holds the keys of events and responses alike, so a response whose key equals that of a kept
    // event is dropped too.
    std::unordered_set<std::string> m_seen;
    // Maps a plain fingerprint to indexes into m_kept, which also fit m_events because only events
    // are entered.
    CodexMessageIndex m_event_index;
    std::size_t m_event_count = 0;
    std::optional<std::string> m_title_source;
};

}  // namespace

// A member the meta lacks is written as null, so the five keys are present even when meta is the
// empty object.
Json codex_session_members(const Json& meta) {
    Json members = Json::object();
    for (const std::string_view key : {"timestamp", "cwd", "git", "cli_version", "originator"}) {
        members[std::string(key)] = json_member_or_null(meta, key);
    }
    return members;
}

// The file is opened twice: once for its first lines, so that a rollout to be skipped costs no
// full read, and once to stream all records. Failures of any kind come back as a SessionError.
SessionResult<ImportedSession> parse_codex_rollout(const SessionIo& io, const std::string& path) {
    const auto opening = read_codex_session_meta(io, path);
    if (opening) {
        if (auto skipped = codex_skip_error(*opening, CodexReaderKind::WholeFile)) {
            return std::move(*skipped);
        }
    }
    constexpr std::string_view kCannotRead = "Cannot read Codex session: ";
    auto opened = open_codex_rollout(io.fs, path);
    if (auto* error = std::get_if<SessionError>(&opened)) {
        // The open error may already begin with this prefix; adding it again would double it.
        return error->message.starts_with(kCannotRead) ? std::move(*error) : std::move(*error).prefixed(kCannotRead);
    }
    std::optional<Json> meta;
    // Events are taken as they come once the session id is known (duplicates then cost nothing
    // held); responses wait for the last event, since each is matched against all of them.
    std::optional<MessageSelection> selection;
    std::vector<Candidate> early_events;
    std::vector<Candidate> responses;
    ResponseRepeats repeats;
    // Runs exactly once, at the first usable session_meta or after the last record if none came.
    // For "rollout-7.jsonl" without an id in the meta, the session is "rollout-7" and the thread
    // "codex-rollout-7". Events that came before are replayed first, so they keep their place
    // ahead of later ones.
    const auto start_selection = [&] {
        const Json id = meta ? json_member_or_null(*meta, "id") : Json(nullptr);
        std::string session_id = id.is_string() ? id.get<std::string>() : codex_rollout_stem(path);
        std::string thread_id = "codex-" + session_id;
        selection.emplace(std::move(session_id), std::move(thread_id));
        selection->take_events(early_events);
        // Assigning a fresh vector also gives back the storage, which clearing would keep for the
        // rest of the read.
        early_events = std::vector<Candidate>();
    };
    std::uint64_t position = 0;
    auto failure = for_each_jsonl_object_in(
        io, path, *std::get<std::unique_ptr<ReadStream>>(opened), codex_record_shape(), [&](std::uint64_t, Json& record) {
            // Counted before any test, so records that are passed over still use up a position.
            const std::uint64_t here = position++;
            const auto type = record.find("type");
            if (type == record.end() || !type->is_string()) {
                return;
            }
            const auto& kind = type->get_ref<const std::string&>();
            if (kind == "session_meta") {
                const auto payload = record.find("payload");
                // Only the first session_meta with an object payload counts. A second one must not
                // replace it, since ids have already been generated from the first.
                if (!meta && payload != record.end() && payload->is_object()) {
                    meta = std::move(*payload);
                    start_selection();
                }
            } else if (kind == "event_msg") {
                if (auto message = take_codex_event_message(record)) {
                    Candidate event{here, json_member_or_null(record, "timestamp"), std::move(*message)};
                    if (selection) {
                        selection->take_event(event);
                    } else {
                        early_events.push_back(std::move(event));
                    }
                }
            } else if (kind == "response_item") {
                // The message is tested before it is asked for repeats, as first_time needs a
                // message and records what it is shown.
                if (auto message = parse_codex_response_message(record); message && repeats.first_time(*message)) {
                    responses.push_back(Candidate{here, json_member_or_null(record, "timestamp"), std::move(*message)});
                }
            }
        });
    // A failure partway through discards everything gathered so far; no partial session is
    // returned.
    if (failure) {
        return std::move(*failure).prefixed(kCannotRead);
    }
    // Without a session_meta in the stream the early events are still waiting, so the selection is
    // started now with the id taken from the file name.
    if (!selection) {
        start_selection();
    }
    selection->end_events();
    selection->take_responses(responses);
    responses.clear();
    if (!meta && opening) {
        // The session_meta line was passed over for its length (and told): read without it.
        meta = Json::object();
    }
    // Reached with no meta only if the opening lines gave none either, since an overlong line
    // there has just been replaced by an empty object.
    if (!meta) {
        return SessionError("No session_meta found in Codex rollout file");
    }
    const std::optional<std::string> title_source = selection->title_source();
    std::vector<ImportedMessage> messages = std::move(*selection).messages();
    // Messages marked as scaffold count here too, so a rollout with nothing else still gives a
    // session.
    if (messages.empty()) {
        return SessionError("No valid user/assistant messages found in Codex rollout file");
    }

    ImportedSession session;
    session.thread_id = "codex-" + selection->session_id();
    const Json cwd = json_member_or_null(*meta, "cwd");
    // The title comes from the first fitting user text, cut to the limit, then from the last part
    // of the working directory, so "/work/app" gives "Codex: app", and last from a fixed name.
    if (title_source) {
        session.title = truncate_title(*title_source, kTitleChars);
    } else if (cwd.is_string()) {
        session.title = "Codex: " + std::string(last_path_component(cwd.get_ref<const std::string&>()));
    } else {
        session.title = "Codex Session";
    }
    session.source = "codex";
    session.messages = std::move(messages);
    if (cwd.is_string()) {
        session.workspace = cwd.get<std::string>();
    }
    stamp_session_origin(session.metadata.get(), {.session_id = selection->session_id(), .file_path = path},
                         codex_session_members(*meta));
    return session;
}

}  // namespace tolv::sessions
