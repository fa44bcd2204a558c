// Reading one Antigravity conversation: its transcript (streamed line by line, with the application's
// history for the title and workspace) or a decoded export document (read whole).
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/antigravity/antigravity_reader.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

// Turns one conversation file into an `ImportedSession`, choosing between two readers by the file
// name. The transcript reader takes the id from the path, looks up the history record and then
// streams the lines through `transcript_message`; the export reader loads the document and has
// each step rendered. Both then choose a title, set the workspace and stamp the origin, and both
// fail rather than return a session without readable turns. The path and history functions at the
// end also serve the discovery listing, so changing their rules changes what is listed as well as
// what is read.
constexpr std::size_t kAntigravityTitleChars = 80;
constexpr std::string_view kTranscriptName = "transcript.jsonl";
constexpr std::string_view kRequestOpen = "<USER_REQUEST>";
constexpr std::string_view kRequestClose = "</USER_REQUEST>";

// Holds what `transcript_message` reads, including the four time keys of
// `antigravity_record_time`; a key added there must be added here too.
constexpr JsonShape::Member kTranscriptMembers[] = {{"source"},     {"type"},      {"content"},   {"id"},
                                                    {"timestamp"},  {"created_at"}, {"createdAt"}, {"lastModifiedTime"}};
constexpr JsonShape kTranscriptShape{kTranscriptMembers};
// Serves both users of a history record: discovery takes `timestamp`, the transcript reader takes
// `display`, and the rest is for matching and workspaces.
constexpr JsonShape::Member kHistoryMembers[] = {
    {"conversationId"}, {"display"}, {"workspacePaths"}, {"workspace"}, {"timestamp"}};
constexpr JsonShape kHistoryShape{kHistoryMembers};

// The non-blank strings of the array `key`, trimmed, in order; other elements are passed over.
std::vector<std::string> trimmed_strings(const Json& object, std::string_view key) {
    std::vector<std::string> texts;
    const auto list = object.find(key);
    if (list == object.end() || !list->is_array()) {
        return texts;
    }
    for (const Json& element : *list) {
        if (element.is_string()) {
            const std::string_view text = trim_white_space(element.get_ref<const std::string&>());
            if (!text.empty()) {
                texts.emplace_back(text);
            }
        }
    }
    return texts;
}

// The pointer leads into `messages` and is good only until the vector changes; null when no
// message has the role.
const ImportedMessage* first_with_role(const std::vector<ImportedMessage>& messages, std::string_view role) {
    for (const ImportedMessage& message : messages) {
        if (message.role == role) {
            return &message;
        }
    }
    return nullptr;
}

// The first workspace path and its last component.
void set_workspace(ImportedSession& session, const std::vector<std::string>& paths) {
    // Without paths neither `workspace` nor `project` is touched.
    if (paths.empty()) {
        return;
    }
    session.workspace = paths.front();
    // The split runs from the right, so its first piece is the last component: "/work/app" gives
    // the project "app". If the split yields no piece, the whole path serves as the name.
    RSplitPath split(paths.front());
    split.allow_trailing_empty = false;
    const auto piece = rsplit_path_next(split);
    const std::string_view name = piece ? *piece : std::string_view(paths.front());
    if (!name.empty()) {
        session.project = std::string(name);
    }
}

Json string_array(const std::vector<std::string>& texts) {
    // Starting from an array keeps an empty list as an empty array; a default `Json` would be
    // null.
    Json array = Json::array();
    for (const std::string& text : texts) {
        array.push_back(text);
    }
    return array;
}

// The text of a first prompt between its request tags, when both are there.
std::string_view user_request_text(std::string_view content) {
    // The result is a view into `content`, which must outlive it. If either tag is missing, the
    // content comes back whole and untrimmed.
    const std::size_t open = content.find(kRequestOpen);
    if (open == std::string_view::npos) {
        return content;
    }
    // The closing tag is searched only from here on, so one standing before the opening tag is
    // ignored. The opening tag has 14 characters: found at offset 5, it puts the start at 19.
    const std::size_t start = open + kRequestOpen.size();
    const std::size_t close = content.find(kRequestClose, start);
    if (close == std::string_view::npos) {
        return content;
    }
    return trim_white_space(content.substr(start, close - start));
}

// Makes a message of a user prompt or a planner response with non-blank text, and none of any
// other record. `content` and a non-null `id` are moved out, so the caller must not read them from
// the record afterwards.
std::optional<ImportedMessage> transcript_message(Json& record, std::uint64_t index) {
    const auto source = record.find("source");
    if (source == record.end() || !source->is_string()) {
        return std::nullopt;
    }
    // Stays valid through the moves below, as they empty other members and remove none.
    const std::string& source_text = source->get_ref<const std::string&>();
    const auto type = record.find("type");
    // A user turn is accepted whatever its type; a missing or non-string type ends up in the
    // metadata as an empty string.
    const std::string type_text = type != record.end() && type->is_string() ? type->get<std::string>() : "";
    std::string_view role;
    if (source_text == "USER_EXPLICIT") {
        role = "user";
    } else if (source_text == "MODEL" && type_text == "PLANNER_RESPONSE") {
        role = "assistant";
    } else {
        return std::nullopt;
    }
    // The text, trimmed, is taken out of the record rather than copied: it may be tens of megabytes.
    const auto content_it = record.find("content");
    if (content_it == record.end() || !content_it->is_string()) {
        return std::nullopt;
    }
    std::string content = std::move(content_it->get_ref<std::string&>());
    trim_in_place(content);
    if (content.empty()) {
        return std::nullopt;
    }
    Json metadata = Json::object();
    metadata["antigravity_transcript_source"] = source_text;
    metadata["antigravity_step_type"] = type_text;
    metadata["antigravity_step_index"] = index;
    // A null id is left out of the metadata, the same as a missing one.
    if (const auto id = record.find("id"); id != record.end() && !id->is_null()) {
        metadata["antigravity_step_id"] = std::move(*id);
    }
    return build_message_taking(role, std::move(content), antigravity_record_time(record), std::move(metadata));
}

// Unlike the listing, which keeps the counts made before a read error, this fails the whole
// session on one. The id is checked before the file is opened, so a path of the wrong shape is
// refused without reading it.
SessionResult<ImportedSession> parse_transcript(const SessionIo& io, const std::string& path) {
    const auto conversation_id = antigravity_conversation_id(path);
    if (!conversation_id) {
        return SessionError(
            "Antigravity transcript is outside the documented `brain/<conversationId>/.system_generated/logs` layout",
            "Pass the Antigravity app-data directory, its `brain` directory, or a canonical `transcript.jsonl` path "
            "with `--session-dir`.");
    }
    // The history is optional: without it the title comes from the first prompt and the workspace
    // stays unset.
    std::optional<Json> history;
    if (const auto app_dir = antigravity_app_dir(path)) {
        history = read_antigravity_history(io, *app_dir, *conversation_id);
    }
    const std::vector<std::string> paths = antigravity_workspace_paths(history);
    // Goes into error texts only; the file is opened by the path as given.
    const std::string path_text = http::decode_utf8_lossy(path);

    std::unique_ptr<ReadStream> stream;
    try {
        stream = io.fs.open(path);
    } catch (const FileError& error) {
        return SessionError("Failed to read Antigravity transcript " + path_text + ": " + error.what());
    }
    ImportedSession session;
    LineReader lines(*stream, io.max_line_bytes);
    ShapedJsonReader reader;
    // After this has run the line's memory is gone, so neither `text` nor `trimmed` may be read
    // once the record is parsed. It holds a reference to `lines` and must not outlive it.
    const std::function<void()> release = [&lines] { lines.release_line(); };
    // Counts every line, including blank, overlong and unusable ones, so the index kept in a
    // message is the line's position in the file: a prompt after one blank line has index 1.
    for (std::uint64_t index = 0;; ++index) {
        std::string_view text;
        bool terminated = false;
        const LineKind kind = lines.next_view(text, terminated);
        if (kind == LineKind::End) {
            break;
        }
        // What was read of the line decides the reason: bytes that are not valid UTF-8 give the
        // encoding one, anything else the general one. Messages gathered so far are discarded.
        if (kind == LineKind::Error) {
            const char* reason = !text.empty() && !is_valid_utf8(text) ? "stream did not contain valid UTF-8"
                                                                       : "the file could not be read to its end";
            return SessionError("Failed while reading Antigravity transcript " + path_text + ": " + reason);
        }
        if (kind == LineKind::TooLong) {
            tell_long_line_skipped(io, path, index + 1);
            continue;
        }
        // A blank line is passed over here: handed to the parser, each would cost it a failure.
        const std::string_view trimmed = trim_white_space(text);
        if (trimmed.empty()) {
            continue;
        }
        // The line lies in the line reader's memory, padded; a long one is let go once parsed.
        if (auto record = reader.read_object(trimmed, kTranscriptShape, true, &release)) {
            if (auto message = transcript_message(*record, index)) {
                session.messages.push_back(std::move(*message));
            }
        }
    }
    // Points into `session.messages`, so nothing may be appended from here until the title is set.
    // A transcript needs a user turn; planner responses alone are not enough, whereas an export
    // gets by with them.
    const ImportedMessage* first_user = first_with_role(session.messages, "user");
    if (first_user == nullptr) {
        return SessionError("Antigravity transcript has no readable user turns yet",
                            "The host may still be flushing this conversation. Retry after the turn completes.");
    }
    // The application's own display text is preferred; otherwise the first prompt, freed of its
    // request tags, is cut to the title length.
    if (auto display = history ? first_string_field(*history, {"display"}) : std::nullopt) {
        session.title = std::move(*display);
    } else {
        session.title = truncate_title(user_request_text(first_user->content), kAntigravityTitleChars);
    }
    session.thread_id = *conversation_id;
    session.source = "antigravity";
    set_workspace(session, paths);
    Json& metadata = session.metadata.get();
    metadata = Json::object();
    stamp_session_origin(metadata, {.session_id = *conversation_id, .file_path = path},
                         Json::object({{"source_app", "antigravity"},
                                       {"transcript_format", "antigravity-hook-jsonl"},
                                       {"workspace_paths", string_array(paths)}}));
    return session;
}

// The header, step and generator lookups all lead into `document`, which must not be changed while
// they are in use.
SessionResult<ImportedSession> parse_export(const SessionIo& io, const std::string& path, bool truncate) {
    Json document = read_json_object_file(io, path);
    const auto header = document.find("session");
    if (header == document.end() || !header->is_object()) {
        return SessionError("Antigravity export is missing `session`");
    }
    const auto cascade_id = first_string_field(*header, {"cascade_id"});
    if (!cascade_id) {
        return SessionError("Antigravity export has no `session.cascade_id`");
    }
    const auto steps = document.find("steps");
    if (steps == document.end() || !steps->is_array()) {
        return SessionError("Antigravity export is missing decoded `steps`");
    }
    ImportedSession session;
    // The index also counts steps that give no message: if steps 0 and 2 are rendered, they keep 0
    // and 2 although they become messages 0 and 1.
    for (std::size_t index = 0; index < steps->size(); ++index) {
        if (auto message = render_antigravity_step((*steps)[index], index, truncate)) {
            session.messages.push_back(std::move(*message));
        }
    }
    const ImportedMessage* first_user = first_with_role(session.messages, "user");
    // An export of tool steps alone is refused. A rendered error step has the role "assistant" and
    // is therefore enough to be accepted.
    if (first_user == nullptr && first_with_role(session.messages, "assistant") == nullptr) {
        return SessionError("Antigravity export has no readable user or assistant turns",
                            "Keep Antigravity running while exporting so the trajectory extractor can fetch decoded "
                            "steps through local RPC.");
    }
    // Falls back from the header's title to the first prompt and then to a title made from the id,
    // which is reached when only assistant turns exist. Request tags are not looked for here,
    // unlike in transcripts.
    if (auto title = first_string_field(*header, {"title"})) {
        session.title = std::move(*title);
    } else if (first_user != nullptr) {
        session.title = truncate_title(first_user->content, kAntigravityTitleChars);
    } else {
        session.title = antigravity_session_title(*cascade_id);
    }
    const std::vector<std::string> paths = trimmed_strings(*header, "workspace_paths");
    session.thread_id = *cascade_id;
    session.source = "antigravity";
    set_workspace(session, paths);
    const Json* generator = nullptr;
    if (const auto it = document.find("generator_metadata"); it != document.end()) {
        generator = &*it;
    }
    Json& metadata = session.metadata.get();
    metadata = Json::object();
    stamp_session_origin(metadata, {.session_id = *cascade_id, .file_path = path},
                         Json::object({{"source_app", "antigravity"},
                                       {"extraction_mode", json_member_or_null(document, "extraction_mode")},
                                       {"workspace_paths", string_array(paths)}}));
    // The id lies two levels down: the document's `trajectory` holds an inner `trajectory`, and
    // that one holds `trajectoryId`.
    metadata["trajectory_id"] = json_member_or_null(
        json_member_or_null(json_member_or_null(document, "trajectory"), "trajectory"), "trajectoryId");
    // A missing or non-array `generator_metadata` is recorded as 0.
    metadata["generator_metadata_count"] = generator != nullptr && generator->is_array() ? generator->size() : 0;
    return session;
}

}  // namespace

// Climbs three levels and checks two of the names:
// "/a/brain/c1/.system_generated/logs/transcript.jsonl" gives "c1". Neither the file's own name
// nor a "brain" folder above is tested here.
std::optional<std::string> antigravity_conversation_id(std::string_view path) {
    const auto logs = parent_path(path);
    const auto system = logs ? parent_path(*logs) : std::nullopt;
    const auto conversation = system ? parent_path(*system) : std::nullopt;
    // `conversation` is set only if `logs` and `system` are, so testing it first makes both
    // dereferences after it valid.
    if (!conversation || file_name_of(*logs) != std::optional<std::string_view>("logs") ||
        file_name_of(*system) != std::optional<std::string_view>(".system_generated")) {
        return std::nullopt;
    }
    const auto name = file_name_of(*conversation);
    if (!name || !is_valid_utf8(*name)) {
        return std::nullopt;
    }
    const std::string_view id = trim_white_space(*name);
    if (id.empty()) {
        return std::nullopt;
    }
    return std::string(id);
}

// For "/a/brain/c1/.system_generated/logs/transcript.jsonl" the climb stops at "/a/brain" and
// gives "/a". The first "brain" met settles the result: if it has no parent, the answer is none
// and no higher folder is tried.
std::optional<std::string> antigravity_app_dir(std::string_view path) {
    auto current = parent_path(path);
    while (current && !current->empty()) {
        if (file_name_of(*current) == std::optional<std::string_view>("brain")) {
            auto app = parent_path(*current);
            return app && !app->empty() ? app : std::nullopt;
        }
        auto next = parent_path(*current);
        // Ends the climb when a path is its own parent, which would otherwise loop forever.
        if (next == current) {
            break;
        }
        current = std::move(next);
    }
    return std::nullopt;
}

// Scans from the top and stops at the first match, so a later record about the same conversation
// is never seen.
std::optional<Json> read_antigravity_history(const SessionIo& io, const std::string& app_dir,
                                             std::string_view conversation_id) {
    const std::string path = join_path(app_dir, "history.jsonl");
    std::unique_ptr<ReadStream> stream;
    try {
        stream = io.fs.open(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
    LineReader lines(*stream, io.max_line_bytes);
    ShapedJsonReader reader;
    for (std::uint64_t number = 1;; ++number) {
        std::string_view text;
        bool terminated = false;
        const LineKind kind = lines.next_view(text, terminated);
        // A read error is treated like the end of the file, since callers can do without a
        // history.
        if (kind == LineKind::End || kind == LineKind::Error) {
            return std::nullopt;
        }
        if (kind == LineKind::TooLong) {
            tell_long_line_skipped(io, path, number);
            continue;
        }
        if (is_blank(text)) {
            continue;
        }
        auto record = reader.read_object(text, kHistoryShape, true);
        if (!record) {
            continue;
        }
        const auto id = record->find("conversationId");
        // Only the record's side is trimmed, so `conversation_id` must come in trimmed, as
        // `antigravity_conversation_id` returns it.
        if (id != record->end() && id->is_string() &&
            trim_white_space(id->get_ref<const std::string&>()) == conversation_id) {
            return record;
        }
    }
}

// Order matters, because `set_workspace` takes the first path: `workspace` becomes the session's
// workspace only when `workspacePaths` gives none. With "/a" and "/b" listed, a `workspace` of
// "/b" adds nothing and "/c" comes third.
std::vector<std::string> antigravity_workspace_paths(const std::optional<Json>& record) {
    if (!record) {
        return {};
    }
    std::vector<std::string> paths = trimmed_strings(*record, "workspacePaths");
    if (auto workspace = first_string_field(*record, {"workspace"});
        workspace && std::find(paths.begin(), paths.end(), *workspace) == paths.end()) {
        paths.push_back(std::move(*workspace));
    }
    return paths;
}

SessionResult<ImportedSession> parse_antigravity_session(const SessionIo& io, const std::string& path, bool truncate) {
    // The whole last component is compared, so a transcript saved as "transcript-1.jsonl" goes to
    // the export reader, as does a path without a file name.
    const auto name = file_name_of(path);
    if (name == std::optional<std::string_view>(kTranscriptName)) {
        return parse_transcript(io, path);
    }
    return parse_export(io, path, truncate);
}

}  // namespace tolv::sessions
