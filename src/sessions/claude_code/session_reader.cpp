// Reading one Claude Code transcript. Records stream past one at a time: only the turn being formed
// and the finished messages are held, never the file.
#include <nlohmann/json.hpp>

#include "core/output/unicode_text.h"
#include "sessions/claude_code/claude_code.h"
#include "sessions/claude_code/project_dirs.h"
#include "sessions/common/attachments.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/message_text.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kClient = "claude-code";
constexpr std::size_t kClaudeCodeTitleChars = 60;

// Same kind and same value: two nulls chain, a number never equals its text.
bool same_identity(const Json& a, const Json& b) {
    // The library's == treats 1 and 1.0 as equal across number kinds; comparing the types first
    // keeps them apart.
    return a.type() == b.type() && a == b;
}

bool is_attachment_block(const Json& block) {
    const std::string* type = block.is_object() ? json_member_string_in_place(block, "type") : nullptr;
    return type != nullptr && (*type == "file" || *type == "image" || *type == "document" || *type == "attachment");
}

std::string tool_use_line(const Json& block) {
    const std::string* name_text = json_member_string_in_place(block, "name");
    const std::string name = name_text != nullptr ? *name_text : "unknown_tool";
    // A null stands in for a missing input, so the summary call gets a value either way.
    static const Json kNoInput;
    const Json* input = json_member(block, "input");
    const std::string summary = summarize_tool_input(name, input != nullptr ? *input : kNoInput);
    return summary.empty() ? "[Used tool: " + name + "]" : "[Used tool: " + name + "] " + summary;
}

// What one kept record brings to its turn.
struct KeptRecord {
    // Starts as the record's type and is replaced by the message's own "role" when that is a
    // string.
    std::string role;
    bool meta = false;
    Json uuid;
    Json parent_uuid;
    Json timestamp;
    // Non-blank texts and tool lines, in the order of the content blocks.
    std::vector<std::string> parts;
    // Possible attachments, those of the message's "attachments" before those found among the
    // content blocks.
    std::vector<Json> candidates;
};

// The record is read once: what is kept is moved out of it rather than copied.
Json take_member(Json& object, std::string_view key) {
    const auto it = object.find(key);
    // A missing member and an explicit null both come out as null, so same_identity cannot tell
    // them apart. The key stays in the object, its value moved away.
    return it != object.end() ? std::move(*it) : Json(nullptr);
}

void take_text(Json& value, std::vector<std::string>& parts) {
    // The value must be a string: get_ref throws for another kind, so callers test it first.
    std::string& text = value.get_ref<std::string&>();
    if (!is_blank(text)) {
        parts.push_back(std::move(text));
    }
}

// Empties the record as it reads: ids, texts and attachment blocks are moved out, so whatever else
// needs them must look before this call. A record without a usable message still yields its ids
// and role, with no parts, and can therefore still link two neighbours into one turn.
KeptRecord read_kept_record(Json& record, const std::string& type) {
    KeptRecord kept;
    kept.uuid = take_member(record, "uuid");
    kept.parent_uuid = take_member(record, "parentUuid");
    kept.timestamp = take_member(record, "timestamp");
    const Json* meta = json_member(record, "isMeta");
    kept.meta = meta != nullptr && meta->is_boolean() && meta->get<bool>();
    kept.role = type;
    const auto message_it = record.find("message");
    if (message_it == record.end() || !message_it->is_object()) {
        return kept;
    }
    Json& message = *message_it;
    if (const std::string* role = json_member_string_in_place(message, "role")) {
        kept.role = *role;
    }
    if (const auto attachments = message.find("attachments"); attachments != message.end()) {
        if (attachments->is_array()) {
            for (Json& attachment : *attachments) {
                kept.candidates.push_back(std::move(attachment));
            }
        } else if (!attachments->is_null()) {
            kept.candidates.push_back(std::move(*attachments));
        }
    }
    const auto content_it = message.find("content");
    if (content_it == message.end()) {
        return kept;
    }
    Json& content = *content_it;
    if (content.is_string()) {
        take_text(content, kept.parts);
        return kept;
    }
    if (!content.is_array()) {
        return kept;
    }
    // The first pass gathers text. Block types other than "text" and "tool_use" add nothing to it,
    // so a tool result, for one, leaves no part.
    for (Json& block : content) {
        if (block.is_string()) {
            take_text(block, kept.parts);
            continue;
        }
        if (!block.is_object()) {
            continue;
        }
        const std::string* type_text = json_member_string_in_place(block, "type");
        if (type_text == nullptr) {
            continue;
        }
        if (*type_text == "text") {
            if (const auto text = block.find("text"); text != block.end() && text->is_string()) {
                take_text(*text, kept.parts);
            }
        } else if (*type_text == "tool_use") {
            kept.parts.push_back(tool_use_line(block));
        }
    }
    // The second pass moves whole blocks away. The attachment types are distinct from "text" and
    // "tool_use", so no block is used by both passes.
    for (Json& block : content) {
        if (is_attachment_block(block)) {
            kept.candidates.push_back(std::move(block));
        }
    }
    return kept;
}

// A run of kept records that make one message.
struct Turn {
    // Index of the turn's first record among the kept ones, used for the fallback message id.
    std::uint64_t position = 0;
    std::uint64_t events = 0;
    std::string role;
    bool meta = false;
    // The uuid of the latest record taken, which the next record's parentUuid must match to join.
    Json last_identity;
    // This uuid, parent and time are those of the first record and do not change as the turn
    // grows.
    Json uuid;
    Json parent_uuid;
    Json timestamp;
    std::vector<std::string> parts;
    Json candidates = Json::array();

    void take(KeptRecord&& record) {
        ++events;
        last_identity = std::move(record.uuid);
        for (std::string& part : record.parts) {
            parts.push_back(std::move(part));
        }
        for (Json& candidate : record.candidates) {
            candidates.push_back(std::move(candidate));
        }
    }
};

Turn start_turn(KeptRecord&& record, std::uint64_t position) {
    Turn turn;
    turn.position = position;
    turn.role = record.role;
    turn.meta = record.meta;
    // Copied rather than moved, because take() below moves the record's uuid into last_identity.
    turn.uuid = record.uuid;
    turn.parent_uuid = std::move(record.parent_uuid);
    turn.timestamp = std::move(record.timestamp);
    turn.take(std::move(record));
    return turn;
}

bool joins(const Turn& turn, const KeptRecord& record) {
    // Records "a", "b" (parent "a") and "c" (parent "b") of one role form a single turn of three
    // events. A differing role, meta flag or parent starts a new one.
    return record.role == turn.role && record.meta == turn.meta && same_identity(record.parent_uuid, turn.last_identity);
}

}  // namespace

// Builds a session from records fed in file order. on_record extends the open turn or closes it
// and starts another; a closed turn goes through emit, or waits until the session id is settled.
// finish() must follow the last record, and session() comes after it, once, since it moves the
// messages out.
class TranscriptReader {
public:
    // Holds a reference, not a copy: the path string must outlive the reader.
    explicit TranscriptReader(const std::string& path) : m_path(path) {}

    void on_record(Json& record) {
        // The id and folder are taken from the first record that has them, whatever its type, so
        // this comes before the type filter. The open turn is not among the waiting ones; it is
        // emitted later, which keeps the messages in order.
        if (!m_session_id) {
            if (const std::string* id = json_member_string_in_place(record, "sessionId")) {
                m_session_id = *id;
                resolve_session_id();
            }
        }
        if (!m_cwd) {
            if (const std::string* cwd = json_member_string_in_place(record, "cwd")) {
                m_cwd = *cwd;
            }
        }
        const std::string* type = json_member_string_in_place(record, "type");
        if (type == nullptr || (*type != "user" && *type != "assistant")) {
            return;
        }
        KeptRecord kept = read_kept_record(record, *type);
        // Counts user and assistant records alone, not lines. If records 0 and 1 join, the next
        // turn has position 2.
        const std::uint64_t position = m_kept++;
        if (m_turn && joins(*m_turn, kept)) {
            m_turn->take(std::move(kept));
            return;
        }
        finish_turn();
        m_turn = start_turn(std::move(kept), position);
    }

    // After the last record.
    void finish(const FileSystem& fs) {
        // When no record gave an id, the last turn is put with the waiting ones and the call below
        // emits them all in order.
        finish_turn();
        if (!m_resolved) {
            resolve_session_id();
        }
        // This may search the disk. session() uses the result for the title when there is no first
        // prompt, and for the workspace when no record gave a folder.
        m_decoded_project = claude_project_path_from_file(fs, m_path);
    }

    bool any_kept() const { return m_kept > 0; }

    ImportedSession session() && {
        ImportedSession session;
        session.thread_id = thread_id();
        if (m_first_prompt) {
            session.title = truncate_title(*m_first_prompt, kClaudeCodeTitleChars);
        } else if (m_decoded_project) {
            session.title = "Claude Code: " + std::string(last_path_component(*m_decoded_project));
        } else {
            session.title = "Claude Code Session";
        }
        session.source = std::string(kClient);
        if (m_cwd) {
            session.workspace = m_cwd;
        } else if (m_decoded_project) {
            session.workspace = m_decoded_project;
        }
        session.messages = std::move(m_messages);
        Json& metadata = session.metadata.get();
        // The application's own key for the id stands in for "session_id", null when no record gave one.
        stamp_session_origin(metadata, {.file_path = m_path},
                             Json::object({{"sessionId", m_session_id ? Json(*m_session_id) : Json(nullptr)},
                                           {"cwd", m_cwd ? Json(*m_cwd) : Json(nullptr)}}));
        if (m_decoded_project) {
            metadata["decoded_project_path"] = *m_decoded_project;
        }
        return session;
    }

    bool any_message() const { return !m_messages.empty(); }

private:
    // Meaningful only after resolve_session_id has run, since m_resolved_id is empty before that.
    std::string thread_id() const { return std::string(kClient) + "-" + m_resolved_id; }

    // Messages wait for the session id only when one record came before it (their ids and
    // attachment anchors carry it); a transcript without one takes its file name at the end.
    void resolve_session_id() {
        m_resolved_id = claude_session_id(m_session_id, m_path);
        // From here on finish_turn emits directly instead of queueing.
        m_resolved = true;
        for (Turn& turn : m_waiting) {
            emit(std::move(turn));
        }
        m_waiting.clear();
    }

    void finish_turn() {
        if (!m_turn) {
            return;
        }
        if (m_resolved) {
            emit(std::move(*m_turn));
        } else {
            m_waiting.push_back(std::move(*m_turn));
        }
        m_turn.reset();
    }

    void emit(Turn&& turn) {
        std::string message_id;
        const std::string* uuid = turn.uuid.is_string() ? &turn.uuid.get_ref<const std::string&>() : nullptr;
        if (uuid != nullptr && !is_blank(*uuid)) {
            message_id = *uuid;
        } else {
            // A turn without a usable uuid that starts at the fifth kept record of session "abc"
            // gets "claude-code:abc:4".
            message_id = std::string(kClient) + ":" + m_resolved_id + ":" + std::to_string(turn.position);
        }
        const std::vector<Json> attachments = collect_attachments(kClient, thread_id(), message_id, turn.candidates);
        // Must be read before join_pieces takes the parts. The placeholder serves turns that have
        // attachments but no text.
        const bool has_parts = !turn.parts.empty();
        std::string text = !has_parts && !attachments.empty() ? attachment_placeholder_text(attachments)
                                                              : join_pieces(std::move(turn.parts), "\n\n");
        // A turn without text gives no message, though its records were counted, so positions in
        // fallback ids can have gaps.
        if (is_blank(text)) {
            return;
        }
        // Requiring parts keeps an attachment placeholder from becoming the title. The text is
        // copied because the message takes it below.
        if (!m_first_prompt && turn.role == "user" && !turn.meta && has_parts && !is_scaffold_text(text)) {
            m_first_prompt = text;
        }
        Json metadata = Json::object();
        // Room first: a growing object copies its members, values and all.
        metadata.get_ref<Json::object_t&>().reserve(5);
        // The local uuid pointer refers to this value, so it must not be read after the move.
        metadata["uuid"] = std::move(turn.uuid);
        metadata["parentUuid"] = std::move(turn.parent_uuid);
        metadata["turn_event_count"] = turn.events;
        if (!attachments.empty()) {
            metadata["external_id"] = message_id;
            metadata["attachments"] = attachments;
        }
        ImportedMessage message = build_message_taking(turn.role, std::move(text), turn.timestamp, std::move(metadata));
        if (turn.meta) {
            message.scaffold = true;
        }
        m_messages.push_back(std::move(message));
    }

    const std::string& m_path;
    std::optional<std::string> m_session_id;
    std::optional<std::string> m_cwd;
    std::optional<std::string> m_decoded_project;
    std::optional<std::string> m_first_prompt;
    std::string m_resolved_id;
    bool m_resolved = false;
    std::uint64_t m_kept = 0;
    std::optional<Turn> m_turn;
    // Closed turns held back until the session id is known, oldest first.
    std::vector<Turn> m_waiting;
    std::vector<ImportedMessage> m_messages;
};

namespace {

// The members of a tool's input that `summarize_tool_input` reads (the rest, a whole file written, say,
// is never looked at).
constexpr JsonShape::Member kToolInputMembers[] = {{"file_path"}, {"pattern"}, {"description"}, {"command"}};
constexpr JsonShape kToolInputShape{kToolInputMembers};
// The members of a block that the reader uses; attachment blocks are handed on whole.
constexpr JsonShape::Member kBlockMembers[] = {{"type"}, {"text"}, {"name"}, {"input", &kToolInputShape}};
constexpr std::string_view kAttachmentTypes[] = {"file", "image", "document", "attachment"};
// The second argument lists the block types exempt from the cut to kBlockMembers.
constexpr JsonShape kBlockShape{kBlockMembers, kAttachmentTypes};
constexpr JsonShape::Member kMessageMembers[] = {{"role"}, {"content", &kBlockShape}, {"attachments"}};
constexpr JsonShape kMessageShape{kMessageMembers};
// A member missing from these shapes is cut from the records before on_record sees them, so a
// newly read field must be added here as well.
constexpr JsonShape::Member kRecordMembers[] = {{"type"},   {"sessionId"}, {"cwd"},       {"uuid"},
                                                {"parentUuid"}, {"isMeta"}, {"timestamp"}, {"message", &kMessageShape}};

}  // namespace

// The preview in the listing reads records of this shape too, and its summary needs type,
// sessionId, cwd, isMeta, timestamp and the message content. Dropping one of these would change
// what is listed.
const JsonShape kClaudeRecordShape{kRecordMembers};

// Despite the parameter's name, the listing passes the last id it saw, while the reader passes the
// first. The two agree unless the id changes within a transcript.
std::string claude_session_id(const std::optional<std::string>& first_session_id, std::string_view path) {
    return first_session_id ? *first_session_id : file_stem_text(path);
}

// The reader keeps a reference to the path, so the caller's string must live until finish() has
// returned.
ClaudeTranscriptImport::ClaudeTranscriptImport(const std::string& path)
    : m_reader(std::make_unique<TranscriptReader>(path)) {}

// Defined here, where TranscriptReader is complete, as unique_ptr needs in order to delete it.
ClaudeTranscriptImport::~ClaudeTranscriptImport() = default;

// Moves values out of the record, so anything else that reads it must do so first.
void ClaudeTranscriptImport::take(Json& record) {
    m_reader->on_record(record);
}

SessionResult<ImportedSession> ClaudeTranscriptImport::finish(const FileSystem& fs) && {
    m_reader->finish(fs);
    // A transcript can hold user or assistant records and still yield no message, when all its
    // turns come out blank; that is an error as well.
    if (!m_reader->any_kept() || !m_reader->any_message()) {
        return SessionError("No valid user/assistant messages found in JSONL file");
    }
    return std::move(*m_reader).session();
}

SessionResult<ImportedSession> parse_claude_code_session(const SessionIo& io, const std::string& path) {
    ClaudeTranscriptImport import(path);
    auto failure =
        for_each_jsonl_object(io, path, kClaudeRecordShape, [&](std::uint64_t, Json& record) { import.take(record); });
    // A failed read discards the records already taken: no partial session is returned.
    if (failure) {
        return std::move(*failure).prefixed("Cannot read Claude session: ");
    }
    return std::move(import).finish(io.fs);
}

}  // namespace tolv::sessions
