#include "sessions/common/transcript_records.h"

#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/message_text.h"

namespace tolv::sessions {
namespace {

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it != object.end() ? &*it : nullptr;
}

const Json* first_present(const Json& object, KeyList keys) {
    for (const std::string_view key : keys) {
        if (const Json* value = member(object, key)) {
            return value;
        }
    }
    return nullptr;
}

std::optional<std::string> non_blank_trimmed(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_white_space(value->get_ref<const std::string&>());
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// How the lines read so far are taken.
enum class Mode : std::uint8_t {
    Start,      // no line yet
    HeldFirst,  // the first line is a whole JSON value: a document when no other line follows; held
    Document,   // the first line began a value it did not finish: the text is held
    Lines,      // one record per line
};

// The lists of a document that is an object, in the order they are looked for.
constexpr std::string_view kListKeys[] = {"messages", "events"};

class RecordSink {
public:
    RecordSink(const JsonShape* shape, const std::function<void(Json&)>& on_record)
        : m_shape(shape), m_on_record(on_record) {}

    void line(std::string_view text) {
        switch (m_mode) {
            case Mode::Start:
                start(text);
                return;
            case Mode::HeldFirst: {
                m_mode = Mode::Lines;
                const std::string held = take_text();
                line_record(held);
                line_record(text);
                return;
            }
            case Mode::Document:
                hold(text);
                return;
            case Mode::Lines:
                line_record(text);
                return;
        }
    }

    void finish() {
        if (m_mode != Mode::HeldFirst && m_mode != Mode::Document) {
            return;
        }
        std::string text = take_text();
        if (!hand_document(text)) {
            if (m_mode == Mode::HeldFirst) {
                // An object on the one line is the one record.
                line_record(text);
            } else {
                hand_held_lines(text);
            }
        }
    }

    std::uint64_t handed() const { return m_handed; }
    bool oversized_document() const { return m_oversized_document; }

private:
    void start(std::string_view text) {
        if (text.front() != '{' && text.front() != '[') {
            m_mode = Mode::Lines;
            line_record(text);
            return;
        }
        // Held as text, not as the value: a document is read record by record once it is whole.
        m_mode = m_reader.is_json(text) ? Mode::HeldFirst : Mode::Document;
        m_text.assign(text);
    }

    std::string take_text() {
        std::string text = std::move(m_text);
        m_text = std::string();
        return text;
    }

    void hold(std::string_view text) {
        if (m_text.size() + 1 + text.size() <= kMaxTranscriptDocumentBytes) {
            // Room for the parser's padding comes with the text, so the document is never copied.
            const std::size_t needed = m_text.size() + 1 + text.size() + kJsonTextPadding;
            if (m_text.capacity() < needed) {
                m_text.reserve(std::max(needed, 2 * m_text.capacity()));
            }
            m_text.push_back('\n');
            m_text.append(text);
            return;
        }
        // Too large to hold: what is held and what follows is read as lines.
        m_oversized_document = true;
        m_mode = Mode::Lines;
        const std::string held = take_text();
        hand_held_lines(held);
        line_record(text);
    }

    void hand_held_lines(std::string_view text) {
        TextLineReader lines{text};
        while (const auto held = next_text_line(lines)) {
            line_record(*held);
        }
    }

    void line_record(std::string_view text) {
        if (m_shape != nullptr) {
            if (auto record = m_reader.read_object(text, *m_shape)) {
                hand(*record);
            }
        } else if (auto record = try_parse_outside_json(text); record && record->is_object()) {
            hand(*record);
        }
    }

    // The records of the document `text` holds: the elements of the array it is, else of its
    // "messages" array, else of its "events" array; false when it holds no such list (or is no JSON).
    // Read from the fast parse, element by element, where it can: never a tree of the whole document.
    bool hand_document(std::string& text) {
        const bool padded = text.capacity() >= text.size() + kJsonTextPadding;
        const auto read = m_reader.read_document_list(
            text, kListKeys, m_shape,
            [&](Json& record) {
                ++m_handed;
                m_on_record(record);
            },
            padded);
        if (read) {
            return *read;
        }
        auto document = try_parse_outside_json(text);
        return document && hand_tree(*document);
    }

    // The same from the bounded reader's value, for what the fast parser refuses.
    bool hand_tree(Json& document) {
        Json* list = nullptr;
        if (document.is_array()) {
            list = &document;
        } else if (document.is_object()) {
            for (const std::string_view key : kListKeys) {
                const auto it = document.find(key);
                if (it != document.end() && it->is_array()) {
                    list = &*it;
                    break;
                }
            }
        }
        if (list == nullptr) {
            return false;
        }
        for (Json& element : *list) {
            hand(element);
        }
        return true;
    }

    void hand(Json& record) {
        ++m_handed;
        if (m_shape != nullptr && record.is_object()) {
            Json shaped = apply_json_shape(record, *m_shape);
            m_on_record(shaped);
        } else {
            m_on_record(record);
        }
    }

    const JsonShape* m_shape;
    const std::function<void(Json&)>& m_on_record;
    ShapedJsonReader m_reader;
    Mode m_mode = Mode::Start;
    std::string m_text;
    std::uint64_t m_handed = 0;
    bool m_oversized_document = false;
};

}  // namespace

std::optional<std::string> for_each_transcript_record(const SessionIo& io, const std::string& path,
                                                      const JsonShape* shape,
                                                      const std::function<void(Json&)>& on_record) {
    RecordSink sink(shape, on_record);
    if (auto failure = for_each_jsonl_line(io, path, [&](std::uint64_t, std::string_view text) { sink.line(text); })) {
        return failure;
    }
    sink.finish();
    if (sink.handed() == 0 && sink.oversized_document()) {
        return "a JSON document of more than " + std::to_string(kMaxTranscriptDocumentBytes >> 20) +
               " MiB is too large to read";
    }
    return std::nullopt;
}

SessionError transcript_read_error(const std::string& reason) {
    return SessionError("Cannot read CodeBuddy session: " + reason);
}

SessionResult<std::vector<Json>> read_transcript_records(const SessionIo& io, const std::string& path) {
    std::vector<Json> records;
    if (auto failure = for_each_transcript_record(io, path, nullptr,
                                                  [&](Json& record) { records.push_back(std::move(record)); })) {
        return transcript_read_error(*failure);
    }
    return records;
}

std::optional<std::string> record_role(const Json& record) {
    const Json* value = nullptr;
    const Json* message = member(record, "message");
    const Json* metadata = member(record, "metadata");
    for (const Json* candidate : {message != nullptr ? member(*message, "role") : nullptr, member(record, "role"),
                                  member(record, "messageType"),
                                  metadata != nullptr ? member(*metadata, "messageType") : nullptr,
                                  member(record, "type")}) {
        if (candidate != nullptr && candidate->is_string()) {
            value = candidate;
            break;
        }
    }
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string role(trim_white_space(value->get_ref<const std::string&>()));
    for (char& c : role) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (role == "human") {
        return "user";
    }
    if (role == "ai") {
        return "assistant";
    }
    if (role == "user" || role == "assistant" || role == "system" || role == "tool" || role == "function") {
        return role;
    }
    return std::nullopt;
}

std::string record_text(const Json& record) {
    std::vector<std::string> texts;
    if (const Json* message = member(record, "message")) {
        const Json* content = member(*message, "content");
        collect_content_texts(content != nullptr ? *content : *message, texts);
    }
    if (texts.empty()) {
        for (const std::string_view key : {"content", "text", "prompt", "output"}) {
            if (const Json* value = member(record, key)) {
                collect_content_texts(*value, texts);
                if (!texts.empty()) {
                    break;
                }
            }
        }
    }
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            joined += "\n\n";
        }
        joined += texts[i];
    }
    return joined;
}

Json record_timestamp(const Json& record) {
    if (const Json* value = first_present(record, {"timestamp", "createdAt", "created_at", "time"})) {
        return *value;
    }
    if (const Json* message = member(record, "message")) {
        if (const Json* value = member(*message, "timestamp")) {
            return *value;
        }
    }
    return nullptr;
}

std::optional<std::string> record_cwd(const Json& record) {
    const Json* value =
        first_present(record, {"cwd", "workingDirectory", "working_directory", "projectPath", "project_path"});
    if (value == nullptr) {
        if (const Json* message = member(record, "message")) {
            value = member(*message, "cwd");
        }
    }
    return non_blank_trimmed(value);
}

std::optional<std::string> record_session_id(const Json& record) {
    for (const std::string_view key : {"sessionId", "session_id"}) {
        if (auto id = non_blank_trimmed(member(record, key))) {
            return id;
        }
    }
    if (const Json* message = member(record, "message")) {
        return non_blank_trimmed(first_present(*message, {"sessionId", "session_id"}));
    }
    return std::nullopt;
}

std::optional<std::string> first_record_cwd(std::span<const Json> records) {
    for (const Json& record : records) {
        if (auto cwd = record_cwd(record)) {
            return cwd;
        }
    }
    return std::nullopt;
}

std::optional<std::string> first_record_session_id(std::span<const Json> records) {
    for (const Json& record : records) {
        if (auto id = record_session_id(record)) {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<Json> claude_attachment_block(const Json& block) {
    const Json* type = member(block, "type");
    if (type == nullptr || !type->is_string()) {
        return std::nullopt;
    }
    const auto& text = type->get_ref<const std::string&>();
    if (text == "file" || text == "image" || text == "document" || text == "attachment") {
        return block;
    }
    return std::nullopt;
}

}  // namespace tolv::sessions
