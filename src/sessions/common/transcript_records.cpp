#include "sessions/common/transcript_records.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/json_object_stream.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/message_text.h"

namespace tolv::sessions {
namespace {

const Json* first_present(const Json& object, KeyList keys) {
    for (const std::string_view key : keys) {
        if (const Json* value = json_member(object, key)) {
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

std::size_t skip_json_space(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
        ++pos;
    }
    return pos;
}

// A document cut into its pieces without building it: the values whose texts must each be JSON for
// the whole to be JSON (keys, member values, and the elements of every array member in their place),
// and which array is its list of records.
class DocumentPieces {
public:
    // False when the text is not delimited as one array, or one object, and nothing after it.
    bool cut(std::string_view text) {
        std::size_t pos = skip_json_space(text, 0);
        if (pos < text.size() && text[pos] == '[') {
            m_list = m_arrays.size();
            if (!array(text, pos)) {
                return false;
            }
        } else if (pos < text.size() && text[pos] == '{') {
            if (!object(text, pos)) {
                return false;
            }
        } else {
            return false;
        }
        return skip_json_space(text, pos) == text.size();
    }

    // Whether every piece is JSON; the text cut is followed by padding.
    bool checked(ShapedJsonReader& reader) const {
        for (const std::string_view piece : m_checked) {
            if (!reader.is_json(piece, true)) {
                return false;
            }
        }
        for (const auto& elements : m_arrays) {
            for (const std::string_view element : elements) {
                if (!reader.is_json(element, true)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The elements of the list of records; none when the document has no list.
    const std::vector<std::string_view>* list() const {
        return m_list ? &m_arrays[*m_list] : nullptr;
    }

private:
    // The array whose "[" is at `pos`; `pos` moves past its "]".
    bool array(std::string_view text, std::size_t& pos) {
        std::vector<std::string_view> elements;
        pos = skip_json_space(text, pos + 1);
        if (pos < text.size() && text[pos] == ']') {
            ++pos;
            m_arrays.push_back(std::move(elements));
            return true;
        }
        for (;;) {
            const std::size_t end = json_value_end(text, pos);
            if (end == std::string_view::npos || end == pos) {
                return false;
            }
            elements.push_back(text.substr(pos, end - pos));
            pos = skip_json_space(text, end);
            if (pos >= text.size() || (text[pos] != ',' && text[pos] != ']')) {
                return false;
            }
            if (text[pos++] == ']') {
                m_arrays.push_back(std::move(elements));
                return true;
            }
            pos = skip_json_space(text, pos);
        }
    }

    // The object whose "{" is at `pos`; the list is the last array under the first list key that has
    // one as its last value.
    bool object(std::string_view text, std::size_t& pos) {
        std::optional<std::size_t> lists[std::size(kListKeys)];
        pos = skip_json_space(text, pos + 1);
        if (pos < text.size() && text[pos] == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            const std::size_t key_end = pos < text.size() && text[pos] == '"' ? json_value_end(text, pos) : pos;
            if (key_end == std::string_view::npos || key_end == pos) {
                return false;
            }
            const std::string_view key = text.substr(pos, key_end - pos);
            m_checked.push_back(key);
            pos = skip_json_space(text, key_end);
            if (pos >= text.size() || text[pos] != ':') {
                return false;
            }
            pos = skip_json_space(text, pos + 1);
            const auto listed = std::find(std::begin(kListKeys), std::end(kListKeys), key_text(key));
            const std::size_t slot = static_cast<std::size_t>(listed - std::begin(kListKeys));
            if (pos < text.size() && text[pos] == '[') {
                if (listed != std::end(kListKeys)) {
                    lists[slot] = m_arrays.size();
                }
                if (!array(text, pos)) {
                    return false;
                }
            } else {
                const std::size_t end = json_value_end(text, pos);
                if (end == std::string_view::npos || end == pos) {
                    return false;
                }
                m_checked.push_back(text.substr(pos, end - pos));
                if (listed != std::end(kListKeys)) {
                    lists[slot].reset();  // a later value that is no array takes the key's place
                }
                pos = end;
            }
            pos = skip_json_space(text, pos);
            if (pos >= text.size() || (text[pos] != ',' && text[pos] != '}')) {
                return false;
            }
            if (text[pos++] == '}') {
                break;
            }
            pos = skip_json_space(text, pos);
        }
        for (const auto& list : lists) {
            if (list) {
                m_list = list;
                break;
            }
        }
        return true;
    }

    // The text a quoted key stands for; empty for one that is no JSON text.
    static std::string key_text(std::string_view quoted) {
        if (quoted.find('\\') == std::string_view::npos) {
            return std::string(quoted.substr(1, quoted.size() - 2));
        }
        const auto value = try_parse_outside_json(quoted);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    }

    std::vector<std::string_view> m_checked;
    std::vector<std::vector<std::string_view>> m_arrays;
    std::optional<std::size_t> m_list;
};

class RecordSink {
public:
    RecordSink(const JsonShape* shape, const std::function<void(Json&)>& on_record)
        : m_shape(shape), m_on_record(on_record) {}

    // A line, padded (see `for_each_padded_jsonl_line`), and the release of its memory.
    void line(std::string_view text, const std::function<void()>& release) {
        switch (m_mode) {
            case Mode::Start:
                start(text, release);
                return;
            case Mode::HeldFirst: {
                m_mode = Mode::Lines;
                const std::string held = take_text();
                line_record(held, nullptr);
                line_record(text, &release);
                return;
            }
            case Mode::Document:
                hold(text, release);
                return;
            case Mode::Lines:
                line_record(text, &release);
                return;
        }
    }

    void finish() {
        if (m_mode != Mode::HeldFirst && m_mode != Mode::Document) {
            return;
        }
        const std::string text = take_text();
        if (!hand_document(text)) {
            if (m_mode == Mode::HeldFirst) {
                // An object on the one line is the one record.
                line_record(text, nullptr);
            } else {
                hand_held_lines(text);
            }
        }
    }

    std::uint64_t handed() const { return m_handed; }
    bool oversized_document() const { return m_oversized_document; }

private:
    void start(std::string_view text, const std::function<void()>& release) {
        if (text.front() != '{' && text.front() != '[') {
            m_mode = Mode::Lines;
            line_record(text, &release);
            return;
        }
        // An object on the line that holds no list of records is one record whatever follows (held
        // as a document, it would give itself as the record all the same): read at once, it is not
        // held as a copy too.
        if (text.front() == '{') {
            DocumentPieces pieces;
            if (pieces.cut(text) && pieces.list() == nullptr && line_record(text, &release)) {
                m_mode = Mode::Lines;
                return;
            }
        }
        // Held as text, not as the value: a document is read record by record once it is whole. The
        // text held is followed by room for the padding a parse in place reads past it.
        m_mode = m_reader.is_json(text, true) ? Mode::HeldFirst : Mode::Document;
        m_text.reserve(text.size() + kJsonTextPadding);
        m_text.assign(text);
    }

    std::string take_text() {
        std::string text = std::move(m_text);
        m_text = std::string();
        return text;
    }

    void hold(std::string_view text, const std::function<void()>& release) {
        if (m_text.size() + 1 + text.size() <= kMaxTranscriptDocumentBytes) {
            reserve_padded(m_text, m_text.size() + 1 + text.size());
            m_text.push_back('\n');
            m_text.append(text);
            return;
        }
        // Too large to hold: what is held and what follows is read as lines.
        m_oversized_document = true;
        m_mode = Mode::Lines;
        const std::string held = take_text();
        hand_held_lines(held);
        line_record(text, &release);
    }

    void hand_held_lines(std::string_view text) {
        TextLineReader lines{text};
        while (const auto held = next_text_line(lines)) {
            line_record(*held, nullptr, false);
        }
    }

    // Hands over the record the line holds, if it holds one (the answer); `release` as the shaped
    // reader takes it. Unless told otherwise, the text is followed by padding (a line as the line
    // reader hands it, or a text held here).
    bool line_record(std::string_view text, const std::function<void()>* release, bool padded = true) {
        std::optional<Json> record;
        if (m_shape != nullptr) {
            record = m_reader.read_object(text, *m_shape, padded, release);
        } else {
            record = try_parse_outside_json(text);
        }
        if (!record || !record->is_object()) {
            return false;
        }
        ++m_handed;
        m_on_record(*record);
        return true;
    }

    // The records of the document `text` holds: the elements of the array it is, else of its
    // "messages" array, else of its "events" array; false when it holds no such list (or is no JSON).
    // Each element is parsed on its own, once the whole is known to be JSON: a document is never
    // built whole (a tree of it took ten times its text).
    bool hand_document(std::string_view text) {
        DocumentPieces pieces;
        if (!pieces.cut(text) || !pieces.checked(m_reader) || pieces.list() == nullptr) {
            return false;
        }
        for (const std::string_view element : *pieces.list()) {
            std::optional<Json> record;
            if (m_shape != nullptr && element.front() == '{') {
                // Each element lies in the held text, padded.
                record = m_reader.read_object(element, *m_shape, true);
            } else {
                record = try_parse_outside_json(element);
            }
            if (record) {
                ++m_handed;
                m_on_record(*record);
            }
        }
        return true;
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

std::optional<SessionError> for_each_transcript_record(const SessionIo& io, const std::string& path,
                                                       const JsonShape* shape,
                                                       const std::function<void(Json&)>& on_record) {
    RecordSink sink(shape, on_record);
    if (auto failure = for_each_padded_jsonl_line(
            io, path, [&](std::uint64_t, std::string_view text, const std::function<void()>& release) {
                sink.line(text, release);
            })) {
        return failure;
    }
    sink.finish();
    if (sink.handed() == 0 && sink.oversized_document()) {
        return SessionError("a JSON document of more than " + std::to_string(kMaxTranscriptDocumentBytes >> 20) +
                            " MiB is too large to read");
    }
    return std::nullopt;
}

SessionError transcript_read_error(SessionError failure) {
    return std::move(failure).prefixed("Cannot read CodeBuddy session: ");
}

SessionResult<std::vector<Json>> read_transcript_records(const SessionIo& io, const std::string& path) {
    std::vector<Json> records;
    if (auto failure = for_each_transcript_record(io, path, nullptr,
                                                  [&](Json& record) { records.push_back(std::move(record)); })) {
        return transcript_read_error(std::move(*failure));
    }
    return records;
}

std::optional<std::string> record_role(const Json& record) {
    const Json* value = nullptr;
    const Json* message = json_member(record, "message");
    const Json* metadata = json_member(record, "metadata");
    for (const Json* candidate :
         {message != nullptr ? json_member(*message, "role") : nullptr, json_member(record, "role"),
          json_member(record, "messageType"), metadata != nullptr ? json_member(*metadata, "messageType") : nullptr,
          json_member(record, "type")}) {
        if (candidate != nullptr && candidate->is_string()) {
            value = candidate;
            break;
        }
    }
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string role = ascii_lower(trim_white_space(value->get_ref<const std::string&>()));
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
    if (const Json* message = json_member(record, "message")) {
        const Json* content = json_member(*message, "content");
        collect_content_texts(content != nullptr ? *content : *message, texts);
    }
    if (texts.empty()) {
        for (const std::string_view key : {"content", "text", "prompt", "output"}) {
            if (const Json* value = json_member(record, key)) {
                collect_content_texts(*value, texts);
                if (!texts.empty()) {
                    break;
                }
            }
        }
    }
    return join_pieces(std::move(texts), "\n\n");
}

Json record_timestamp(const Json& record) {
    if (const Json* value = first_present(record, {"timestamp", "createdAt", "created_at", "time"})) {
        return *value;
    }
    if (const Json* message = json_member(record, "message")) {
        if (const Json* value = json_member(*message, "timestamp")) {
            return *value;
        }
    }
    return nullptr;
}

std::optional<std::string> record_cwd(const Json& record) {
    const Json* value =
        first_present(record, {"cwd", "workingDirectory", "working_directory", "projectPath", "project_path"});
    if (value == nullptr) {
        if (const Json* message = json_member(record, "message")) {
            value = json_member(*message, "cwd");
        }
    }
    return non_blank_trimmed(value);
}

std::optional<std::string> record_session_id(const Json& record) {
    for (const std::string_view key : {"sessionId", "session_id"}) {
        if (auto id = non_blank_trimmed(json_member(record, key))) {
            return id;
        }
    }
    if (const Json* message = json_member(record, "message")) {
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
    const Json* type = json_member(block, "type");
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
