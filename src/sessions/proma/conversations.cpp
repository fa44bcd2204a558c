// Reading and listing Proma conversations.
#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/attachments.h"
#include "sessions/common/file_search.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/message_text.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"
#include "sessions/common/text_finishing.h"
#include "sessions/proma/proma.h"

namespace tolv::sessions {
namespace {

// Reads one conversation from its JSON lines and lists the conversations found under a set of
// folders. Both paths go through `for_each_proma_record`, which hands over one record at a time,
// cut to the shape the caller names. Parsing builds messages inside that callback and then takes
// the title and settings from the index; listing only counts roles and finds the latest time, and
// turns to the index when no record gives a time. Both want a user and an assistant side but judge
// it differently: parsing looks at the messages it kept and takes an unknown role as assistant,
// while listing counts only roles that are written out.
constexpr std::size_t kPromaTitleChars = 120;

// What the reader and the listing read of a record.
constexpr JsonShape::Member kRecordMembers[] = {{"id"},       {"role"},      {"content"},        {"attachments"},
                                                {"model"},    {"stopped"},   {"error"},          {"toolActivities"},
                                                {"reasoning"}, {"createdAt"}, {"created_at"}};
constexpr JsonShape kRecordShape{kRecordMembers};
// The listing reads no text, so this shape leaves contents out. A member used in the callback of
// `discover_proma_sessions` has to be named here.
constexpr JsonShape::Member kListedRecordMembers[] = {{"role"}, {"createdAt"}, {"created_at"}};
constexpr JsonShape kListedRecordShape{kListedRecordMembers};
constexpr std::string_view kDefaultTitle = "Proma Chat";
constexpr std::string_view kPromaNotFoundHint =
    "Proma chat history is stored under ~/.proma/conversations; set PROMA_HOME or pass --session-dir if you use a "
    "custom Proma data directory.";

// A missing or unknown role, such as "tool", becomes "assistant". The view may point into
// `record`, so it must not be kept longer than the record.
std::string_view record_role(const Json& record) {
    const std::string* role = json_member_string_in_place(record, "role");
    if (role != nullptr && (*role == "user" || *role == "assistant" || *role == "system")) {
        return *role;
    }
    return "assistant";
}

// Index titles Proma gives a conversation before it has one of its own.
bool is_placeholder_title(std::string_view title) {
    // The whole title must match, including case, so "New conversation 2" counts as a real title.
    // The caller trims first.
    return title == "New conversation" || title == "\u65b0\u5bf9\u8bdd";
}

// A folder holding a conversations folder is searched there.
std::vector<std::string> collect_conversation_files(const FileSystem& fs, std::vector<std::string> roots) {
    for (std::string& root : roots) {
        const std::string nested = join_path(root, "conversations");
        // A root that is a regular file stays as it is, which lets a single conversation file be
        // given. "/d" becomes "/d/conversations" if that folder exists; otherwise "/d" itself is
        // searched.
        if (fs.info_following(root).type != FileType::Regular && fs.info_following(nested).type == FileType::Directory) {
            root = nested;
        }
    }
    return collect_unique_files(fs, roots, has_jsonl_extension, true);
}

// Hands each object line of a conversation file over in order, cut to `shape`; blank lines, lines that
// are not UTF-8 and lines that are no JSON object are passed over, as are lines longer than the cap
// (told). A failing stream ends the file with what was read. Fails with "Failed to open Proma
// conversation: {error}" (hint "Check that the file is readable: {path}") when the file cannot be
// opened.
std::optional<SessionError> for_each_proma_record(const SessionIo& io, const std::string& path,
                                                  const JsonShape& shape,
                                                  const std::function<void(const Json&)>& on_record) {
    std::unique_ptr<ReadStream> stream;
    try {
        // Only a failure to open is turned into an error. The path may hold bytes that are not
        // UTF-8, so it is decoded before it goes into the hint.
        stream = io.fs.open(path);
    } catch (const FileError& error) {
        return SessionError("Failed to open Proma conversation: " + std::string(error.what()),
                            "Check that the file is readable: " + http::decode_utf8_lossy(path));
    }
    LineReader reader(*stream, io.max_line_bytes);
    ShapedJsonReader parser;
    // The number goes up for skipped lines too, so the one told for an overlong line is its true
    // place in the file, counted from 1.
    for (std::uint64_t number = 1;; ++number) {
        std::string_view text;
        bool terminated = false;
        const LineKind kind = reader.next_view(text, terminated);
        if (kind == LineKind::End) {
            break;
        }
        if (kind == LineKind::Error) {
            // A line that is not UTF-8 is passed over; a failing stream ends the file with what was read.
            if (!text.empty() && !is_valid_utf8(text)) {
                continue;
            }
            break;
        }
        if (kind == LineKind::TooLong) {
            tell_long_line_skipped(io, path, number);
            continue;
        }
        const std::string_view trimmed = trim_white_space(text);
        if (trimmed.empty()) {
            continue;
        }
        // The line lies in the line reader's memory, padded.
        if (const auto record = parser.read_object(trimmed, shape, true)) {
            // The record is lent for the length of the call, so the callbacks copy what they want
            // to keep.
            on_record(*record);
        }
    }
    // No error is also the result when the stream failed partway, so callers can't tell a
    // shortened file from a complete one.
    return std::nullopt;
}

}  // namespace

// For "/d/conversations/abc.jsonl" this looks in "/d/conversations.json" for the element whose id
// is "abc". A missing folder level, an empty stem or an index without a `conversations` array
// gives an empty object, so callers can look up members without a check of their own.
Json read_proma_conversation_index(const SessionIo& io, const std::string& path) {
    const auto dir = parent_path(path);
    const auto root = dir && !dir->empty() ? parent_path(*dir) : std::nullopt;
    const std::string stem = file_stem_text(path);
    if (!root || stem.empty()) {
        return Json::object();
    }
    // An empty root stands for the current folder and is written as "." before the file name is
    // joined to it.
    const Json index = read_json_object_file(io, join_path(root->empty() ? "." : *root, "conversations.json"));
    const Json* conversations = json_member(index, "conversations");
    if (conversations == nullptr || !conversations->is_array()) {
        return Json::object();
    }
    for (const Json& conversation : *conversations) {
        const std::string* id = json_member_string_in_place(conversation, "id");
        // The first element with a matching id wins. The match is on the file's stem, so a
        // `session_id` passed to `parse_proma_conversation` has no influence on which element is
        // found.
        if (id != nullptr && *id == stem) {
            return conversation;
        }
    }
    return Json::object();
}

// The value is handed back unconverted; the parser passes it to `build_message` and the listing to
// `json_time_seconds`.
Json record_created_at(const Json& record) {
    if (const Json* value = json_member(record, "createdAt")) {
        return *value;
    }
    if (const Json* value = json_member(record, "created_at")) {
        return *value;
    }
    return Json(nullptr);
}

SessionResult<ImportedSession> parse_proma_conversation(const SessionIo& io, const std::string& path,
                                                        const std::optional<std::string>& session_id) {
    // A given id is used as it is. "unknown" stands in only when the id had to come from the file
    // name and the stem is empty.
    std::string id = session_id.value_or(file_stem_text(path));
    if (!session_id && id.empty()) {
        id = "unknown";
    }
    ImportedSession session;
    // Set before the records are read because `collect_attachments` needs it. The thread id uses
    // the slug, while the external ids of the messages use the id unchanged.
    session.thread_id = "proma-chat-" + slugify(id);

    std::optional<std::string> title_source;
    bool has_user = false;
    bool has_assistant = false;
    std::uint64_t position = 0;
    // Each record becomes its messages as it is read: a conversation is never held as records.
    const auto failure = for_each_proma_record(io, path, kRecordShape, [&](const Json& record) {
        const std::string_view role = record_role(record);
        const std::string* own_id = json_member_string_in_place(record, "id");
        // Records without an id are named by their place, counting from 0. The count goes up
        // before a record can be dropped, so if the second of three such records is empty, the
        // other two are named "0" and "2".
        const std::string message_id = own_id != nullptr ? *own_id : std::to_string(position);
        ++position;
        const Json* attachments_value = json_member(record, "attachments");
        std::vector<Json> attachments;
        if (attachments_value != nullptr) {
            attachments = collect_attachments("proma", session.thread_id, message_id, *attachments_value);
        }
        const std::string* content_text = json_member_string_in_place(record, "content");
        const std::string trimmed_content = content_text != nullptr ? std::string(trim_white_space(*content_text)) : "";
        std::string content = trimmed_content;
        // A message of attachments alone gets a placeholder as its text, so the attachments have
        // to be collected before this point. A record with neither text nor attachments is dropped
        // whole, its reasoning included.
        if (content.empty() && !attachments.empty()) {
            content = attachment_placeholder_text(attachments);
        }
        if (content.empty()) {
            return;
        }
        // The title is taken from the first user text that is not scaffold. The test uses
        // `trimmed_content`, not `content`, which keeps an attachment placeholder from becoming
        // the title.
        if (!title_source && role == "user" && !trimmed_content.empty() && !is_scaffold_text(trimmed_content)) {
            title_source = trimmed_content;
        }
        const std::string external_id = "proma-chat-" + id + "-" + message_id;
        Json metadata = Json::object();
        metadata["external_id"] = external_id;
        if (const std::string* model = json_member_string_in_place(record, "model")) {
            metadata["model"] = *model;
        }
        // These values are copied whatever their type, whereas `model` is taken only when it is a
        // string.
        for (const char* key : {"stopped", "error"}) {
            if (const Json* value = json_member(record, key)) {
                metadata[key] = *value;
            }
        }
        // The key is written whenever the record has the member, even if nothing was collected
        // from it. The move empties the vector's contents into the metadata, so it must come after
        // the placeholder was made.
        if (attachments_value != nullptr) {
            metadata["attachments"] = std::move(attachments);
        }
        if (const Json* activities = json_member(record, "toolActivities")) {
            metadata["tool_activities"] = *activities;
        }
        const Json timestamp = record_created_at(record);
        session.messages.push_back(build_message(role, content, timestamp, std::move(metadata)));
        // A "system" message is kept but counts for neither side, so a conversation of system and
        // user messages alone still fails the check below.
        has_user = has_user || role == "user";
        has_assistant = has_assistant || role == "assistant";

        const std::string* reasoning = json_member_string_in_place(record, "reasoning");
        // Reasoning becomes a separate message directly after the one it belongs to, with the same
        // timestamp. Its external id adds a suffix, as in "proma-chat-abc-3-reasoning", to keep
        // the two apart.
        if (reasoning != nullptr && !is_blank(*reasoning)) {
            Json reasoning_metadata = Json::object();
            reasoning_metadata["external_id"] = external_id + "-reasoning";
            reasoning_metadata["kind"] = "reasoning";
            ImportedMessage message = build_message("assistant", trim_white_space(*reasoning), timestamp,
                                              std::move(reasoning_metadata));
            // The scaffold mark sets this message apart from the reply itself. It still counts as
            // the assistant side of the conversation.
            message.scaffold = true;
            session.messages.push_back(std::move(message));
            has_assistant = true;
        }
    });
    if (failure) {
        return std::move(*failure);
    }
    const Json index = read_proma_conversation_index(io, path);
    if (!has_user || !has_assistant) {
        return SessionError("Proma chat conversation needs at least one user and one assistant message");
    }

    // A title from the index wins unless it is blank or a placeholder; then comes the first user
    // text, cut to `kPromaTitleChars`, and last the default. `trimmed_title` may point into
    // `index`, so `index` must stay alive while it is used.
    const std::string* index_title = json_member_string_in_place(index, "title");
    const std::string_view trimmed_title = index_title != nullptr ? trim_white_space(*index_title) : "";
    if (!trimmed_title.empty() && !is_placeholder_title(trimmed_title)) {
        session.title = std::string(trimmed_title);
    } else if (title_source) {
        session.title = truncate_title(*title_source, kPromaTitleChars);
    } else {
        session.title = std::string(kDefaultTitle);
    }
    session.source = "proma";
    session.project = std::string(kDefaultTitle);
    Json& metadata = session.metadata.get();
    stamp_session_origin(metadata, {.session_id = id,
                                    .app_id_key = "proma_conversation_id",
                                    .source_app = "proma",
                                    .storage = "chat_jsonl",
                                    .file_path = path});
    // Settings appear only when the index has them. Without an index entry `index` is an empty
    // object, and this loop and the two timestamps below add nothing.
    for (const char* key : {"modelId", "channelId", "contextLength", "pinned", "archived"}) {
        if (const Json* value = json_member(index, key)) {
            metadata[key] = *value;
        }
    }
    if (const Json* created = json_member(index, "createdAt")) {
        metadata["created_at"] = normalize_json_timestamp(*created);
    }
    if (const Json* updated = json_member(index, "updatedAt")) {
        metadata["updated_at"] = normalize_json_timestamp(*updated);
    }
    return session;
}

SessionResult<std::vector<DiscoveredSession>> discover_proma_sessions(const SessionIo& io, std::string_view project,
                                                                      const std::optional<std::string>& session_id,
                                                                      const std::vector<std::string>& session_dirs) {
    // Given folders replace the default location and are not added to it.
    const std::vector<std::string> roots =
        session_dirs.empty()
            ? std::vector<std::string>{env_path_or_default(io.env, "PROMA_HOME", join_path(user_home_dir(io.env), ".proma"))}
            : strings_to_paths(io.env, session_dirs);
    std::vector<DiscoveredSession> listing;
    for (std::string& path : collect_conversation_files(io.fs, roots)) {
        std::string stem = file_stem_text(path);
        // The stem is compared before the file is opened, so asking for one session doesn't read
        // the others.
        if (stem.empty() || (session_id && stem != *session_id)) {
            continue;
        }
        std::uint64_t users = 0;
        std::uint64_t assistants = 0;
        std::optional<double> latest;
        const auto failure = for_each_proma_record(io, path, kListedRecordShape, [&](const Json& record) {
            // The role is read directly and not through `record_role`, which would count a record
            // without a known role as an assistant's.
            const std::string* role = json_member_string_in_place(record, "role");
            if (role != nullptr && *role == "user") {
                ++users;
            } else if (role != nullptr && *role == "assistant") {
                ++assistants;
            }
            const auto time = json_time_seconds(record_created_at(record));
            // Keeps the greatest time and not the last one seen, so records out of order don't set
            // the update time back. Records without a readable time are passed over.
            if (time && (!latest || *time > *latest)) {
                latest = time;
            }
        });
        // A file that can't be opened is left out, and the listing goes on with the others.
        if (failure) {
            continue;
        }
        if (users == 0 || assistants == 0) {
            continue;
        }
        DiscoveredSession entry;
        entry.file_modified_at = file_modified_seconds(io.fs, path);
        // The update time comes from the records first, then from a numeric `updatedAt` in the
        // index, then from the file's modification time, which is why `file_modified_at` is filled
        // in beforehand. The index is read only when the records give no time.
        if (latest) {
            entry.updated_at = *latest;
        } else {
            const Json index = read_proma_conversation_index(io, path);
            const Json* updated = json_member(index, "updatedAt");
            entry.updated_at = updated != nullptr && updated->is_number() ? epoch_seconds_from_number(updated->get<double>())
                                                                           : entry.file_modified_at;
        }
        entry.user_message_count = users;
        entry.assistant_message_count = assistants;
        // The stem and path are moved out last, because the index lookup and the modification time
        // above still need the path.
        entry.session_id = std::move(stem);
        entry.path = std::move(path);
        listing.push_back(std::move(entry));
    }
    // This is also the result when files were found but none had both roles, or none matched
    // `session_id`. The project serves only to word the message.
    if (listing.empty()) {
        return SessionError("No Proma chat conversations found for project: " + std::string(project),
                            std::string(kPromaNotFoundHint));
    }
    sort_sessions_newest_first(listing);
    return listing;
}

}  // namespace tolv::sessions
