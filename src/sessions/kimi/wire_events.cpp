// Reading Kimi wire logs: finding a session's logs, and turning one log's records into messages.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/http/body_text.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/file_search.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/message_text.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"
#include "sessions/common/text_finishing.h"
#include "sessions/kimi/kimi.h"

namespace tolv::sessions {
namespace {

// The limit counts bytes after trimming: an id of 96 bytes can still be kept as written, one of 97
// is replaced by its hash.
constexpr std::size_t kMaxPlainIdBytes = 96;
// Each hex digit stands for 4 bits, so an id keeps the first 12 bytes of the 32-byte digest.
// Changing this changes every hashed id, so logs imported before would no longer match their own
// messages.
constexpr std::size_t kHashDigits = 24;

// What the readers use of a record; tool lists, prompts, snapshots and image bytes are left behind.
constexpr JsonShape::Member kPartMembers[] = {{"type"}, {"text"}, {"content"}, {"filename"},
                                              {"path"}, {"name"}, {"tool"}};
// The shapes decide which members reach the readers below. A new json_member lookup on a record,
// event, message or part needs its key listed here as well, or it finds nothing.
constexpr JsonShape kPartShape{kPartMembers};
constexpr JsonShape::Member kEventMembers[] = {{"id"},        {"event_id"}, {"eventId"},           {"message_id"},
                                               {"messageId"}, {"type"},     {"part", &kPartShape}};
constexpr JsonShape kEventShape{kEventMembers};
constexpr JsonShape::Member kWireMessageMembers[] = {
    {"id"}, {"event_id"}, {"eventId"}, {"message_id"}, {"messageId"}, {"role"}, {"content", &kPartShape}, {"origin"}};
constexpr JsonShape kWireMessageShape{kWireMessageMembers};
constexpr JsonShape::Member kWireRecordMembers[] = {
    {"id"},   {"event_id"},  {"eventId"},    {"message_id"}, {"messageId"},           {"type"},
    {"time"}, {"timestamp"}, {"created_at"}, {"cwd"},        {"event", &kEventShape}, {"message", &kWireMessageShape}};
// The id keys stand in the record, event and message shapes alike, because kimi_message_id looks
// in the outer record first and then in the inner object.
constexpr JsonShape kKimiRecordShape{kWireRecordMembers};

// How Kimi's content parts render.
constexpr std::string_view kTextParts[] = {"text", "input_text", "output_text"};
constexpr std::string_view kFileParts[] = {"file", "attachment"};
constexpr std::string_view kToolParts[] = {"tool", "toolUse", "tool_use", "toolCall", "tool_call"};
constexpr std::string_view kImageParts[] = {"image", "image_url"};
// The one table both ways of rendering use: streamed parts through render_kimi_content_part and
// whole messages through append_message, so a part type added above counts for both.
constexpr ContentPartTypes kKimiParts{kTextParts, kFileParts, kToolParts, kImageParts};

// Compared byte for byte with the "kind" of a message's origin. A match marks the message as
// scaffold and keeps it from becoming the first prompt, even when its role is "user".
constexpr std::string_view kSystemOrigins[] = {"cron_job",       "injection",          "hook_result",
                                               "cron_missed",    "system_trigger",     "compaction_summary"};

std::string hash24(std::string_view bytes) {
    const Sha256Digest digest = sha256(bytes);
    std::string hex;
    hex_encode_into(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), hex);
    return hex.substr(0, kHashDigits);
}

// Letters, digits, "-" and "_" kept, anything else one "-"; "-" trimmed from both ends; "agent" when
// nothing is left.
std::string agent_slug(std::string_view name) {
    // The name is walked by code point, not by byte, so a two-byte letter such as "é" gives one
    // "-" and not two. Runs are not merged: "a  b" becomes "a--b". The cast to char loses nothing,
    // since a kept code point is ASCII.
    std::string slug;
    for (std::size_t pos = 0; pos < name.size();) {
        const Utf8Step step = decode_utf8_at(name, pos);
        const char32_t c = step.code;
        const bool kept = step.valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                         c == '-' || c == '_');
        slug.push_back(kept ? static_cast<char>(c) : '-');
        pos += step.length;
    }
    const std::size_t first = slug.find_first_not_of('-');
    if (first == std::string::npos) {
        return "agent";
    }
    // The length runs from the first to the last character that is not "-", both included: for
    // "-ab-" they are at 1 and 2, so 2 characters are taken. The check above guarantees that both
    // exist.
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

// The record's time: the first of "time", "timestamp", "created_at" that is present and not null.
Json record_time(const Json& record) {
    // Only a missing or null member passes the turn to the next key. A 0 or an empty string counts
    // as present and is returned as it is, with its JSON type unchanged.
    for (const char* key : {"time", "timestamp", "created_at"}) {
        const Json* value = json_member(record, key);
        if (value != nullptr && !value->is_null()) {
            return *value;
        }
    }
    return Json(nullptr);
}

// The log's own id of a record: the record's, else the inner object's, made safe for an id.
std::optional<std::string> kimi_message_id(const Json& record, const Json& inner) {
    auto id = kimi_record_id(record);
    if (!id) {
        id = kimi_record_id(inner);
    }
    if (!id) {
        // Having no id is reported rather than filled in here, because the fallback id needs the
        // message's text, which for streamed parts is known only at the flush.
        return std::nullopt;
    }
    return normalize_kimi_id(*id);
}

// A message without an origin, or whose origin has no string "kind", counts as an ordinary one.
bool is_system_origin(const Json& message) {
    const Json* origin = json_member(message, "origin");
    const std::string* kind = origin != nullptr ? json_member_string_in_place(*origin, "kind") : nullptr;
    return kind != nullptr && std::find(std::begin(kSystemOrigins), std::end(kSystemOrigins), *kind) != std::end(kSystemOrigins);
}

}  // namespace

// Turns the records of one log, fed in order, into messages. Streamed content parts gather in
// m_parts until an end event, a whole message or finish() flushes them as one assistant message;
// whole messages are added at once. Both ways draw on the same id prefix and the same use counts,
// so one reader must serve exactly one log.
class KimiWireReader::Impl {
public:
    Impl(std::string_view session_id, std::string_view client, std::string_view agent_name,
         std::string_view wire_path)
        : m_client(client), m_agent_name(agent_name), m_wire_path(http::decode_utf8_lossy(wire_path)) {
        // The prefix keeps the ids of a session's agents apart: client "kimi", session "s1" and
        // agent "coder" give "kimi-s1-agent-coder", while "main" gives plain "kimi-s1". The test
        // is on the slug, so a name that only reduces to "main" is treated as the main agent too.
        const std::string slug = agent_slug(agent_name);
        m_prefix = std::string(client) + "-" + std::string(session_id);
        if (slug != "main") {
            m_prefix += "-agent-" + slug;
        }
    }

    void read(const Json& record) {
        const std::string* type_text = json_member_string_in_place(record, "type");
        // A record without a string "type" gets an empty view, which matches no branch, so it is
        // ignored like any unknown type.
        const std::string_view type = type_text != nullptr ? std::string_view(*type_text) : std::string_view();
        if (type == "context.append_loop_event") {
            const Json* event = json_member(record, "event");
            if (event != nullptr && event->is_object()) {
                read_loop_event(record, *event);
            }
        } else if (type == "context.append_message") {
            const Json* message = json_member(record, "message");
            const std::string* role = message != nullptr ? json_member_string_in_place(*message, "role") : nullptr;
            if (role != nullptr && (*role == "user" || *role == "assistant" || *role == "tool")) {
                // The streamed text came earlier in the log, so it has to become a message before
                // this one is added; otherwise the order would turn round. A record with another
                // role does not get here and leaves the gathered parts waiting.
                flush();
                append_message(record, *message, *role);
            }
        } else if (type == "config.update") {
            const std::string* cwd = json_member_string_in_place(record, "cwd");
            if (cwd != nullptr && !is_blank(*cwd)) {
                // The last update that is not blank wins; a blank one does not erase the folder
                // found before.
                m_result.cwd = std::string(trim_white_space(*cwd));
            }
        }
    }

    KimiWireImport finish() {
        // A log may stop without an end event, so what is still gathered becomes a last message
        // here. The result is then moved out, which is why finish() is called once, after the last
        // record.
        flush();
        return std::move(m_result);
    }

private:
    Json base_metadata(std::string external_id) const {
        Json metadata = Json::object();
        metadata["external_id"] = std::move(external_id);
        metadata["source_app"] = m_client;
        return metadata;
    }

    void add_log_members(Json& metadata) const {
        metadata["kimi_agent_name"] = m_agent_name;
        metadata["kimi_wire_path"] = m_wire_path;
    }

    void read_loop_event(const Json& record, const Json& event) {
        const std::string* kind = json_member_string_in_place(event, "type");
        if (kind == nullptr) {
            return;
        }
        // Any of the three ends closes the message. When several follow one another, the later
        // ones find m_parts empty and flush() adds nothing.
        if (*kind == "message.end" || *kind == "step.end" || *kind == "turn.end") {
            flush();
            return;
        }
        if (*kind != "content.part") {
            return;
        }
        const Json* part = json_member(event, "part");
        std::string text = render_kimi_content_part(part != nullptr ? *part : Json(nullptr));
        // A blank part is dropped before it can open a message, so the pending time and id come
        // from the first part with visible text.
        if (is_blank(text)) {
            return;
        }
        // Only the first part of a message sets its time and id; later parts add text alone. The
        // "-loop-" in the id keeps it apart from a whole message that carries the same id in the
        // log, which gets "-message-".
        if (m_parts.empty()) {
            m_pending_time = record_time(record);
            const auto id = kimi_message_id(record, event);
            m_pending_id = id ? std::optional<std::string>(m_prefix + "-loop-" + *id) : std::nullopt;
        }
        m_parts.push_back(std::move(text));
    }

    void flush() {
        std::string joined;
        for (const std::string& part : m_parts) {
            // Parts are pieces of one running text and are joined with nothing between them: "Hel"
            // and "lo" give "Hello". Only the ends of the joined text are trimmed.
            joined += part;
        }
        const std::string text(trim_white_space(joined));
        if (!text.empty()) {
            // Without an id from the log, one is made from the time and the whole joined text,
            // which is why this waits until the flush.
            std::string id = m_pending_id ? *m_pending_id
                                          : kimi_fallback_message_id(m_prefix, "assistant", "assistant", m_pending_time,
                                                                     text, m_uses);
            Json metadata = base_metadata(std::move(id));
            add_log_members(metadata);
            m_result.messages.push_back(build_message("assistant", text, m_pending_time, std::move(metadata)));
        }
        // Emptying m_parts is what lets the next part set a new time and id, since read_loop_event
        // does so only when the list is empty.
        m_parts.clear();
        m_pending_time = Json(nullptr);
        m_pending_id.reset();
    }

    void append_message(const Json& record, const Json& message, const std::string& source_role) {
        const std::string text(trim_white_space(render_content_parts(json_member_or_null(message, "content"), kKimiParts)));
        // Returning before any id is made means that a message without text does not raise a use
        // count and so does not shift the suffixes of later ones.
        if (text.empty()) {
            return;
        }
        // A "tool" message is shown as the assistant's; the role it had in the log is kept in
        // "kimi_message_role".
        const std::string_view role = source_role == "user" ? "user" : "assistant";
        const Json time = record_time(record);
        const auto id = kimi_message_id(record, message);
        std::string external_id =
            id ? m_prefix + "-message-" + *id : kimi_fallback_message_id(m_prefix, "message", role, time, text, m_uses);
        const bool system = is_system_origin(message);
        // The first prompt is set once, by the earliest user text that neither a system origin nor
        // is_scaffold_text marks as machinery.
        if (!m_result.first_prompt && source_role == "user" && !system && !is_scaffold_text(text)) {
            m_result.first_prompt = text;
        }
        Json metadata = base_metadata(std::move(external_id));
        metadata["kimi_event_type"] = "context.append_message";
        metadata["kimi_message_role"] = source_role;
        add_log_members(metadata);
        ImportedMessage built = build_message(role, text, time, std::move(metadata));
        // The flag is only ever raised here: without a system origin, the value build_message
        // chose stands.
        if (system) {
            built.scaffold = true;
        }
        m_result.messages.push_back(std::move(built));
    }

    // The client and agent name are views, so the strings given to the constructor must outlive
    // the reader's last use. The wire path is decoded into a string of its own.
    std::string_view m_client;
    std::string_view m_agent_name;
    std::string m_wire_path;
    std::string m_prefix;
    std::vector<std::string> m_parts;
    Json m_pending_time;
    std::optional<std::string> m_pending_id;
    // Counts how often each fallback hash came up in this log; flush() and append_message() share
    // it so that equal messages still get different ids.
    KimiIdUses m_uses;
    KimiWireImport m_result;
};

KimiWireReader::KimiWireReader(std::string_view session_id, std::string_view client, std::string_view agent_name,
                               std::string_view wire_path)
    : m_impl(std::make_unique<Impl>(session_id, client, agent_name, wire_path)) {}

KimiWireReader::~KimiWireReader() = default;

void KimiWireReader::read(const Json& record) {
    m_impl->read(record);
}

KimiWireImport KimiWireReader::finish() {
    return m_impl->finish();
}

// Exactly one folder must lie between "agents" and the file: "agents/main/wire.jsonl" matches,
// while "agents/wire.jsonl" does not.
bool is_kimi_agents_log(std::string_view path) {
    const auto parent = parent_path(path);
    const auto grandparent = parent ? parent_path(*parent) : std::nullopt;
    return file_name_of(path) == "wire.jsonl" && grandparent && file_name_of(*grandparent) == "agents";
}

std::string render_kimi_content_part(const Json& part) {
    return render_content_part(part, kKimiParts);
}

// The first key whose value is a string with visible text wins. A number or a blank string is
// passed over, so a blank "id" lets "event_id" answer.
std::optional<std::string> kimi_record_id(const Json& object) {
    for (const char* key : {"id", "event_id", "eventId", "message_id", "messageId"}) {
        const std::string* text = json_member_string_in_place(object, key);
        if (text != nullptr && !is_blank(*text)) {
            return std::string(trim_white_space(*text));
        }
    }
    return std::nullopt;
}

std::string normalize_kimi_id(std::string_view id) {
    const std::string_view trimmed = trim_white_space(id);
    // "msg_1" is kept as it is, while "a/b" is hashed because of the slash. The result is thus
    // made of plain ASCII letters, digits, ".", "-" and "_", and is at most 96 bytes long.
    const bool plain = !trimmed.empty() && trimmed.size() <= kMaxPlainIdBytes &&
                       std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '.' || c == '-' || c == '_';
                       });
    return plain ? std::string(trimmed) : "sha256-" + hash24(trimmed);
}

std::string kimi_fallback_message_id(std::string_view prefix, std::string_view kind, std::string_view role,
                                     const Json& time, std::string_view content, KimiIdUses& uses) {
    std::string time_text;
    // A string time is hashed without quotes or outer spaces and a number as its JSON text, so 5
    // and " 5 " give the same id.
    if (time.is_string()) {
        time_text = trim_white_space(time.get_ref<const std::string&>());
    } else if (!time.is_null()) {
        time_text = time.dump();
    }
    std::string hashed(kind);
    // The zero bytes mark where each field ends. Without them "ab" followed by "c" would hash like
    // "a" followed by "bc".
    hashed.push_back('\0');
    hashed.append(role);
    hashed.push_back('\0');
    hashed.append(time_text);
    hashed.push_back('\0');
    hashed.append(content);
    const std::string hash = hash24(hashed);
    std::uint64_t& used = kimi_id_uses(uses, hash);
    std::string id = std::string(prefix) + "-" + std::string(kind) + "-" + hash;
    // The first use of a hash has no suffix, the second gets "-1", the third "-2". The numbers
    // follow the order of the log, so reading the same records in the same order gives the same
    // ids again.
    if (used > 0) {
        id += "-" + std::to_string(used);
    }
    ++used;
    return id;
}

// Empties the message lists of the given logs while joining them in order. First prompts are
// copied, and each log's cwd stays in its own entry.
KimiWireImport join_kimi_agent_logs(std::vector<KimiAgentLog>& logs) {
    std::size_t total = 0;
    for (const KimiAgentLog& log : logs) {
        total += log.read.messages.size();
    }
    KimiWireImport all;
    for (KimiAgentLog& log : logs) {
        if (all.messages.empty()) {
            // The first list becomes the whole list: the main agent's messages, most of a session, are
            // not copied.
            all.messages = std::move(log.read.messages);
            // Reserving has to follow the move, which replaces the list together with its storage.
            // With room for the total, the later appends do not reallocate.
            all.messages.reserve(total);
        } else {
            for (ImportedMessage& message : log.read.messages) {
                all.messages.push_back(std::move(message));
            }
        }
        // Assigning a new vector gives the storage back at once, so a joined log's list does not
        // stay in memory while the next ones are appended.
        log.read.messages = std::vector<ImportedMessage>();
        if (!all.first_prompt) {
            all.first_prompt = log.read.first_prompt;
        }
    }
    return all;
}

std::optional<double> kimi_time_seconds(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        // Numbers above 1e10 are taken as milliseconds: 1700000000000 becomes 1700000000, while
        // 1700000000 is already in seconds and stays.
        return number > 1e10 ? number / 1000 : number;
    }
    if (value.is_string()) {
        const std::string_view text = trim_white_space(value.get_ref<const std::string&>());
        return text.empty() ? std::nullopt : parse_timestamp_seconds(text);
    }
    return std::nullopt;
}

std::string kimi_session_dir(std::string_view path) {
    if (is_kimi_agents_log(path)) {
        std::optional<std::string> dir(path);
        // Three steps up take "s/agents/main/wire.jsonl" to "s/agents/main", "s/agents" and then
        // "s". When the path is too short for that, the path itself is returned.
        for (int level = 0; level < 3 && dir; ++level) {
            dir = parent_path(*dir);
        }
        return dir && !dir->empty() ? *dir : std::string(path);
    }
    const auto parent = parent_path(path);
    return parent && !parent->empty() ? *parent : std::string(path);
}

std::vector<KimiAgentLog> read_kimi_agent_logs(const SessionIo& io, const std::string& session_dir,
                                               std::string_view session_id, std::string_view client) {
    const FileSystem& fs = io.fs;
    const std::string agents = join_path(session_dir, "agents");
    const std::string main_log = join_path(agents, "main/wire.jsonl");
    std::vector<std::string> candidates;
    if (fs.info(main_log).exists()) {
        // The main log goes first, ahead of the sorted rest. That order decides which messages
        // lead the joined list and whose first prompt is used.
        candidates.push_back(main_log);
    }
    if (fs.info(agents).exists()) {
        std::vector<std::string> found;
        collect_files_recursive(fs, agents, found, [](const std::string& path) { return is_wire_jsonl_file(path); });
        sort_paths(found);
        for (std::string& path : found) {
            if (!same_path(path, main_log)) {
                candidates.push_back(std::move(path));
            }
        }
    }
    // The log directly in the session folder is tried only when the agents folder offers no
    // candidate at all, not when its logs fail to read.
    if (candidates.empty()) {
        const std::string own = join_path(session_dir, "wire.jsonl");
        if (fs.info(own).exists()) {
            candidates.push_back(own);
        }
    }
    std::vector<KimiAgentLog> logs;
    SeenPaths seen;
    for (std::string& path : candidates) {
        // Logs are told apart by their real path, so one reached through a link is read once,
        // under the candidate that came first. If the real path cannot be found, the path as
        // written serves as the key.
        if (insert_seen_key(seen, fs.real_path(path).value_or(path))) {
            continue;
        }
        KimiAgentLog log;
        const auto parent = is_kimi_agents_log(path) ? parent_path(path) : std::nullopt;
        const auto folder = parent ? file_name_of(*parent) : std::nullopt;
        // The name must be in place before the reader is built, because the reader keeps a view of
        // this very string.
        log.name = folder ? std::string(*folder) : "main";
        // Each record is taken as it is read: a log is never held, only what it gives.
        KimiWireReader reader(session_id, client, log.name, path);
        const auto failure = for_each_jsonl_object(io, path, kKimiRecordShape, [&](std::uint64_t, Json& record) {
            ++log.records;
            reader.read(record);
        });
        // A failure drops the whole log, including the messages already read from it. A log that
        // has records but no messages is kept.
        if (failure || log.records == 0) {
            continue;
        }
        // finish() comes before the log is moved into the list, since the move may change the name
        // the reader still looks at.
        log.read = reader.finish();
        log.path = std::move(path);
        logs.push_back(std::move(log));
    }
    return logs;
}

}  // namespace tolv::sessions
