// Reading and listing Cursor agent transcripts, both streamed line by line.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/claude_code/project_dirs.h"
#include "sessions/common/file_search.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/message_text.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"
#include "sessions/cursor/cursor.h"

namespace tolv::sessions {
namespace {

// Limit for a title cut from the first prompt; the titles built from the project name or the fixed
// text are not cut.
constexpr std::size_t kCursorTitleChars = 60;
// The shortest line that gives a message: {"role":"user","message":{"content":"x"}}.
constexpr std::uint64_t kLeastMessageLineBytes = 41;
// Used in two ways by collect_transcripts: compared with a root's own name, and appended to each
// project folder.
constexpr std::string_view kTranscriptsFolder = "agent-transcripts";

// What the reader and the listing use of a transcript line.
constexpr JsonShape::Member kBlockMembers[] = {{"type"}, {"text"}, {"name"}, {"tool"}};
constexpr JsonShape kBlockShape{kBlockMembers};
constexpr JsonShape::Member kTranscriptMessageMembers[] = {{"content", &kBlockShape}};
constexpr JsonShape kTranscriptMessageShape{kTranscriptMessageMembers};
// Keep this in step with read_cursor_line and the import callback, which look up role, timestamp
// and message.content on a record.
constexpr JsonShape::Member kRecordMembers[] = {{"role"}, {"timestamp"}, {"message", &kTranscriptMessageShape}};
constexpr JsonShape kCursorRecordShape{kRecordMembers};

// The role and trimmed text of a user or assistant line with text.
struct CursorLine {
    std::string role;
    std::string text;
};

// Both the import and the listing decide through this function whether a line counts, so the
// listed counts match the messages an import yields.
std::optional<CursorLine> read_cursor_line(const Json& record) {
    const auto role = record.find("role");
    // The string test comes before the comparisons; a missing role, a role that is no string and
    // one such as "system" all drop the line.
    if (role == record.end() || !role->is_string() || (*role != "user" && *role != "assistant")) {
        return std::nullopt;
    }
    // With this null value to point at, a line without a message object or without content takes
    // the same path as the others. It is static, so the pointer stays valid.
    static const Json kNoContent;
    const Json* content = &kNoContent;
    const auto message = record.find("message");
    if (message != record.end() && message->is_object()) {
        const auto found = message->find("content");
        if (found != message->end()) {
            // Points into the record without copying; the record must stay unchanged until the
            // text has been drawn from it.
            content = &*found;
        }
    }
    // Trimmed where it lies: the text may be tens of megabytes.
    std::string text = cursor_content_text(*content);
    trim_in_place(text);
    // Text of white space alone is empty after the trim, so such a line gives no message and is
    // not counted.
    if (text.empty()) {
        return std::nullopt;
    }
    return CursorLine{role->get<std::string>(), std::move(text)};
}

// The project folder a transcript lies in, as text; none outside the projects folder.
std::optional<std::string> project_folder_of(const Env& env, std::string_view path) {
    auto folder = first_component_below(path, cursor_projects_dir(env));
    if (!folder) {
        return std::nullopt;
    }
    // encode_cursor_project decodes the project path in the same lossy way, so the two names can
    // be compared even when they hold bytes that are not UTF-8.
    return http::decode_utf8_lossy(*folder);
}

// An absent text becomes an explicit JSON null, so the key is still present in the metadata.
Json optional_json(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

bool is_folder_itself(const FileSystem& fs, const std::string& path) {
    return fs.info(path).type == FileType::Directory;
}

// Appends to `out` and clears nothing, which lets the caller gather many folders into one list.
void collect_transcripts_below(const FileSystem& fs, const std::string& dir, std::vector<std::string>& out) {
    collect_files_recursive(fs, dir, out, [](const std::string& path) { return has_jsonl_extension(path); });
}

// A root can be a .jsonl file, an agent-transcripts folder searched recursively, or a folder of
// project folders. In the last case only the direct subfolders are looked at, and of these only
// their agent-transcripts folder.
std::vector<std::string> collect_transcripts(const FileSystem& fs, const std::vector<std::string>& roots) {
    std::vector<std::string> transcripts;
    for (const std::string& root : roots) {
        const FileInfo info = fs.info_following(root);
        if (info.type == FileType::Regular && has_jsonl_extension(root)) {
            transcripts.push_back(root);
        } else if (file_name_of(root) == kTranscriptsFolder) {
            collect_transcripts_below(fs, root, transcripts);
        } else {
            DirListing listing(fs, root);
            while (auto entry = listing.next()) {
                if (entry->type != FileType::Directory) {
                    continue;
                }
                // For the root ~/.cursor/projects and the entry home-ann-app this is
                // ~/.cursor/projects/home-ann-app/agent-transcripts.
                const std::string folder = join_path(listing.path_of(*entry), kTranscriptsFolder);
                if (is_folder_itself(fs, folder)) {
                    collect_transcripts_below(fs, folder, transcripts);
                }
            }
        }
    }
    return transcripts;
}

}  // namespace

// The pieces are views into `text`, which must outlive them. "C--Users-ann-app" split at '-' gives
// C, Users, ann and app; the empty piece between the two dashes is dropped.
std::vector<std::string_view> collect_nonempty_split_pieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The last piece sets `end` to size() and `start` one past it, which ends the loop. For "a-"
    // there is one more round at start 2, whose empty piece is left out.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

std::optional<std::string> encode_cursor_project(const Env& env, std::string_view project) {
    if (names_all_projects(project)) {
        return std::nullopt;
    }
    // The tilde is expanded and the path normalized before any separator is replaced, since
    // afterwards it can no longer be read as a path.
    const std::string text = normalize_path(http::decode_utf8_lossy(expand_tilde(env, project)));
    // A separator must follow the colon, so "C:app" is not taken for a drive path.
    const bool drive = text.size() >= 3 &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) && text[1] == ':' &&
                       (text[2] == '\\' || text[2] == '/');
    if (drive) {
        // The colon becomes a dash and the separator after it another: "C:\Users" turns into
        // "C-\Users" and then "C--Users".
        std::string encoded = text.substr(0, 1) + "-" + text.substr(2);
        std::replace(encoded.begin(), encoded.end(), '/', '-');
        std::replace(encoded.begin(), encoded.end(), '\\', '-');
        return encoded;
    }
    // The leading slash goes first, or "/home/ann/app" would start with a dash. A backslash is
    // kept here, unlike in a drive path.
    std::string encoded(trim_start_char(text, '/'));
    std::replace(encoded.begin(), encoded.end(), '/', '-');
    return encoded;
}

SessionResult<ImportedSession> parse_cursor_transcript(const SessionIo& io, const std::string& path) {
    ImportedSession session;
    reserve_messages_for_file(session.messages, io.fs, path, kLeastMessageLineBytes);
    std::optional<std::string> first_prompt;
    auto failure = for_each_jsonl_object(io, path, kCursorRecordShape, [&](std::uint64_t number, Json& record) {
        auto kept = read_cursor_line(record);
        if (!kept) {
            return;
        }
        // The title comes from the first user text that is not scaffold. It is copied here because
        // the message below takes the text away.
        if (!first_prompt && kept->role == "user" && !is_scaffold_text(kept->text)) {
            first_prompt = kept->text;
        }
        Json metadata = Json::object();
        metadata["cursor_agent_transcript"] = true;
        metadata["line"] = number;
        const auto timestamp = record.find("timestamp");
        session.messages.push_back(build_message_taking(kept->role, std::move(kept->text),
                                                        timestamp != record.end() ? *timestamp : Json(nullptr),
                                                        std::move(metadata)));
    });
    // Tested before the empty check, so a read error is not reported as a transcript without
    // messages. Messages gathered up to then are discarded.
    if (failure) {
        return std::move(*failure).prefixed("Cannot read Cursor transcript: ");
    }
    if (session.messages.empty()) {
        return SessionError("No valid user/assistant messages found in Cursor Agent transcript");
    }
    const std::string session_id = file_stem_text(path);
    const std::optional<std::string> folder = project_folder_of(io.env, path);
    std::optional<std::string> project_name;
    if (folder) {
        const auto pieces = collect_nonempty_split_pieces(*folder, '-');
        // "home-ann-app" gives "app"; a folder name made of dashes alone has no pieces and is used
        // whole.
        project_name = pieces.empty() ? *folder : std::string(pieces.back());
    }
    session.thread_id = "cursor-" + session_id;
    if (first_prompt) {
        session.title = truncate_title(*first_prompt, kCursorTitleChars);
    } else if (project_name) {
        session.title = "Cursor Agent: " + *project_name;
    } else {
        session.title = "Cursor Agent Session";
    }
    session.source = "cursor";
    // For a transcript outside the projects folder, project_encoded and project_name are both
    // null.
    stamp_session_origin(session.metadata.get(), {.session_id = session_id, .file_path = path},
                         Json::object({{"project_encoded", optional_json(folder)},
                                       {"project_name", optional_json(project_name)},
                                       {"transcript_format", "cursor_agent_jsonl"}}));
    return session;
}

SessionResult<std::vector<DiscoveredSession>> discover_cursor_sessions(const SessionIo& io, std::string_view project,
                                                                       const std::optional<std::string>& session_id,
                                                                       const std::vector<std::string>& session_dirs) {
    const std::optional<std::string> encoded = encode_cursor_project(io.env, project);
    const std::vector<std::string> roots = session_dirs.empty()
                                               ? std::vector<std::string>{cursor_projects_dir(io.env)}
                                               : cursor_transcript_roots(io.fs, io.env, session_dirs);
    std::vector<DiscoveredSession> listing;
    for (std::string& path : collect_transcripts(io.fs, roots)) {
        // A path outside the projects folder has no folder name, which never equals a wanted one,
        // so it is left out. When every project is wanted, `encoded` is empty and such paths stay.
        if (encoded && project_folder_of(io.env, path) != encoded) {
            continue;
        }
        std::string id = file_stem_text(path);
        // The tests on path and id come before the file is opened, so only matching transcripts
        // are read through.
        if (session_id && id != *session_id) {
            continue;
        }
        std::uint64_t users = 0;
        std::uint64_t assistants = 0;
        const auto failure = for_each_jsonl_object(io, path, kCursorRecordShape, [&](std::uint64_t, Json& record) {
            if (const auto kept = read_cursor_line(record)) {
                ++(kept->role == "user" ? users : assistants);
            }
        });
        // An unreadable transcript is passed over like one without messages; it does not make the
        // listing fail.
        if (failure || users + assistants == 0) {
            continue;
        }
        // Read before the call below, which moves the path away.
        const double modified = file_modified_seconds(io.fs, path);
        add_found_session(listing, std::move(path), std::move(id), modified, {users, assistants});
    }
    return newest_first(std::move(listing));
}

}  // namespace tolv::sessions
