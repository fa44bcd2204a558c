// Reading one Gemini CLI chat file, streamed member by member and message by message: a long chat is
// one JSON document, and only the texts kept need memory.
#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_object_stream.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/message_text.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"
#include "sessions/gemini_cli/gemini_cli.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kGeminiCliTitleChars = 60;

// In the order of `GeminiMessageMember`.
constexpr JsonShape::Member kMessageMembers[] = {{"type"}, {"content"}, {"displayContent"}, {"timestamp"}};
constexpr JsonShape kMessageShape{kMessageMembers};
// A batch of messages is read as the one array of an object: `{"m":[...]}`.
constexpr std::string_view kBatchOpen = R"({"m":[)";
constexpr std::string_view kBatchClose = "]}";
// Messages are parsed a batch at a time: one parse per message cost more than the reading itself.
// A batch is a few hundred small messages, or one large one.
constexpr std::size_t kBatchBytes = 1u << 20;

// The size of the file, 0 when unknown.
std::uint64_t file_size(const FileSystem& fs, const std::string& path) {
    try {
        return fs.info_following(path).size;
    } catch (const FileError&) {
        return 0;
    }
}

class ChatSink final : public JsonObjectSink {
public:
    ChatSink(const std::function<void(std::span<const ShapedField>)>& on_message, const std::function<void()>& on_restart,
             const std::function<void(std::uint64_t, std::uint64_t)>& on_batch, const FileSystem& fs,
             const std::string& path)
        : m_on_message(on_message), m_on_restart(on_restart), m_on_batch(on_batch), m_fs(fs), m_path(path) {
        m_batch.reserve(kBatchBytes + kJsonTextPadding);
        m_batch = kBatchOpen;
    }

    bool member(std::string_view key, std::string_view text) override {
        if (!flush()) {
            return false;
        }
        auto value = try_parse_outside_json(text);
        if (!value) {
            return false;
        }
        ++members.member_count;
        std::unique_ptr<Json>* slot = nullptr;
        if (key == "sessionId") {
            slot = &members.session_id;
        } else if (key == "projectHash") {
            slot = &members.project_hash;
        } else if (key == "startTime") {
            slot = &members.start_time;
        } else if (key == "lastUpdated") {
            slot = &members.last_updated;
        } else if (key == "kind") {
            slot = &members.kind;
        } else if (key == "directories") {
            slot = &members.directories;
        } else if (key == "messages") {
            restart();
            members.messages_array = false;
        }
        if (slot != nullptr) {
            *slot = std::make_unique<Json>(std::move(*value));
        }
        return true;
    }

    void list_start() override {
        // A list written before this one is checked before it is dropped: a malformed one fails the
        // file whatever follows.
        flush();
        ++members.member_count;
        restart();
        members.messages_array = true;
    }

    bool element(std::string_view text) override { return padded_element(text, kNoRelease); }

    bool padded_element(std::string_view text, const std::function<void()>& release) override {
        if (m_failed) {
            return false;
        }
        if (text.size() >= kBatchBytes) {
            // A message this long is read alone where it lies, after those held before it: copied
            // into a batch, it would be held twice.
            if (!flush()) {
                return false;
            }
            m_read_bytes += text.size();
            m_failed = !read_alone(text, release);
            return !m_failed && batch_done();
        }
        if (!m_pieces.empty()) {
            m_batch += ',';
        }
        m_pieces.emplace_back(m_batch.size(), text.size());
        m_batch += text;
        m_read_bytes += text.size();
        if (m_batch.size() < kBatchBytes) {
            return true;
        }
        return flush() && batch_done();
    }

    // Hands over the messages still held; false when one of them is no JSON. Whatever stopped the
    // reading after them, a malformed message held back came first.
    bool finish() { return flush(); }

    GeminiChatMembers members;

private:
    static inline const std::function<void()> kNoRelease = [] {};

    // Tells how far the reading is once a full batch was handed over.
    bool batch_done() {
        if (m_on_batch) {
            if (!m_file_bytes) {
                m_file_bytes = file_size(m_fs, m_path);
            }
            m_on_batch(m_read_bytes, *m_file_bytes);
        }
        return true;
    }

    // One message, its text padded; false when it is no JSON.
    bool read_alone(std::string_view text, const std::function<void()>& release) {
        if (m_reader.read_object_fields(text, kMessageShape, m_on_message, true, &release)) {
            return true;
        }
        return read_one(text);
    }

    void restart() {
        if (m_started) {
            m_on_restart();
        }
        m_started = true;
    }

    // False, from then on, once a message held was no JSON.
    bool flush() {
        if (!m_pieces.empty()) {
            m_failed = m_failed || !read_batch();
            m_pieces.clear();
            m_batch.resize(kBatchOpen.size());
        }
        return !m_failed;
    }

    bool read_batch() {
        const std::size_t end = m_batch.size();
        m_batch += kBatchClose;
        m_batch.append(kJsonTextPadding, ' ');
        const std::string_view text(m_batch.data(), end + kBatchClose.size());
        if (m_reader.read_object_list(text, "m", m_pieces.size(), kMessageShape, m_on_message, true)) {
            return true;
        }
        // One by one, as the bounded reader decides for what the fast parser refuses (a batch deeper
        // than the bound by its own two levels, an integer beyond 64 bits).
        for (const auto& [offset, size] : m_pieces) {
            if (!read_one(std::string_view(m_batch).substr(offset, size))) {
                return false;
            }
        }
        return true;
    }

    bool read_one(std::string_view text) {
        if (text.front() == '{') {
            auto message = m_reader.read_object(text, kMessageShape);
            if (!message) {
                return false;
            }
            ShapedField fields[std::size(kMessageMembers)];
            shaped_fields_of(*message, kMessageShape, fields);
            m_on_message(fields);
            return true;
        }
        return try_parse_outside_json(text).has_value();
    }

    const std::function<void(std::span<const ShapedField>)>& m_on_message;
    const std::function<void()>& m_on_restart;
    const std::function<void(std::uint64_t, std::uint64_t)>& m_on_batch;
    const FileSystem& m_fs;
    const std::string& m_path;
    // Asked for at the first full batch: a short chat needs no size.
    std::optional<std::uint64_t> m_file_bytes;
    // The bytes of all messages handed to the reader so far.
    std::uint64_t m_read_bytes = 0;
    ShapedJsonReader m_reader;
    // The messages read but not yet handed over, as the text of one object, and where each lies.
    std::string m_batch;
    std::vector<std::pair<std::size_t, std::size_t>> m_pieces;
    bool m_failed = false;
    bool m_started = false;
};

const Json& member_or_null(const std::unique_ptr<Json>& value) {
    static const Json null_value;
    return value ? *value : null_value;
}

// A text is taken as it is; another value is flattened (giving an empty text for most).
std::string text_of(const ShapedField& field) {
    if (field.text) {
        return std::string(*field.text);
    }
    return field.value != nullptr ? flatten_content_text(*field.value) : std::string();
}

}  // namespace

GeminiChatMembers::GeminiChatMembers() = default;
GeminiChatMembers::GeminiChatMembers(GeminiChatMembers&&) noexcept = default;
GeminiChatMembers& GeminiChatMembers::operator=(GeminiChatMembers&&) noexcept = default;
GeminiChatMembers::~GeminiChatMembers() = default;

SessionResult<GeminiChatMembers> read_gemini_chat(
    const SessionIo& io, const std::string& path, const std::function<void(std::span<const ShapedField>)>& on_message,
    const std::function<void()>& on_restart, const std::function<void(std::uint64_t, std::uint64_t)>& on_batch) {
    ChatSink sink(on_message, on_restart, on_batch, io.fs, path);
    const auto failure = stream_json_object(io.fs, path, "messages", sink, kMaxSessionLineBytes);
    // Whatever stopped the reading, the messages held back are handed over unless the text was no
    // object; one of them that is no JSON makes it none.
    const bool finished = (!failure || failure->cause != SessionFailure::Malformed) && sink.finish();
    if (finished && !failure) {
        return std::move(sink.members);
    }
    if (finished && failure->cause == SessionFailure::TooLarge) {
        return SessionError(SessionFailure::TooLarge, "Cannot read Gemini session: a member or message is larger than " +
                                                          std::to_string(kMaxSessionLineBytes >> 20) + " MiB");
    }
    // Read as holding no object: whatever was handed over belongs to nothing.
    on_restart();
    return GeminiChatMembers();
}

SessionResult<ImportedSession> parse_gemini_session(const SessionIo& io, const std::string& path) {
    ImportedSession session;
    std::optional<std::string> first_prompt;
    const auto on_message = [&](std::span<const ShapedField> record) {
        const auto& type = record[kGeminiType].text;
        if (!type || (*type != "user" && *type != "gemini")) {
            return;
        }
        std::string text = text_of(record[kGeminiContent]);
        if (is_blank(text)) {
            text = text_of(record[kGeminiDisplayContent]);
            if (is_blank(text)) {
                return;
            }
        }
        const bool user = *type == "user";
        if (user && !first_prompt && !is_scaffold_text(text)) {
            first_prompt = text;
        }
        ImportedMessage& message = session.messages.emplace_back();
        message.role = user ? "user" : "assistant";
        message.content = std::move(text);
        const ShapedField& timestamp = record[kGeminiTimestamp];
        if (timestamp.text) {
            message.timestamp = normalize_timestamp_string(*timestamp.text);
        } else if (timestamp.value != nullptr) {
            message.timestamp = normalize_timestamp_text(*timestamp.value);
        }
    };
    const auto on_restart = [&] {
        session.messages.clear();
        first_prompt.reset();
    };
    // A long chat holds a hundred thousand messages: growing their list step by step copied it
    // again and again and touched twice its memory. Sized at the first batch that kept one.
    bool reserved = false;
    const auto on_batch = [&](std::uint64_t read, std::uint64_t total) {
        if (!reserved && !session.messages.empty()) {
            reserved = true;
            reserve_messages_for_rest(session.messages, read, total);
        }
    };
    auto read = read_gemini_chat(io, path, on_message, on_restart, on_batch);
    if (auto* error = std::get_if<SessionError>(&read)) {
        return std::move(*error);
    }
    const GeminiChatMembers& members = std::get<GeminiChatMembers>(read);
    if (members.member_count == 0) {
        return SessionError("Gemini session file must contain a JSON object");
    }
    if (!members.messages_array) {
        return SessionError("Gemini session file missing messages array");
    }
    if (session.messages.empty()) {
        return SessionError("No valid user/assistant messages found in Gemini session file");
    }
    const std::string session_id = members.session_id && members.session_id->is_string()
                                       ? members.session_id->get<std::string>()
                                       : file_stem_text(path);
    const Json& directories = member_or_null(members.directories);
    if (directories.is_array() && !directories.empty() && directories.front().is_string()) {
        session.workspace = directories.front().get<std::string>();
    }
    session.thread_id = "gemini-cli-" + session_id;
    if (first_prompt) {
        session.title = truncate_title(*first_prompt, kGeminiCliTitleChars);
    } else if (session.workspace && !last_path_component(*session.workspace).empty()) {
        session.title = "Gemini CLI: " + std::string(last_path_component(*session.workspace));
    } else {
        session.title = "Gemini CLI Session";
    }
    session.source = "gemini-cli";
    stamp_session_origin(session.metadata.get(), {.session_id = session_id, .file_path = path},
                         Json::object({{"project_hash", member_or_null(members.project_hash)},
                                       {"start_time", member_or_null(members.start_time)},
                                       {"last_updated", member_or_null(members.last_updated)},
                                       {"kind", member_or_null(members.kind)},
                                       {"directories", directories}}));
    return session;
}

}  // namespace tolv::sessions
