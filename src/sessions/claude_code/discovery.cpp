// Listing the Claude Code transcripts of a project. Each transcript is streamed once for its session
// id, working folder, last activity and counts; nothing of it is kept.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/claude_code/claude_code.h"
#include "sessions/claude_code/project_dirs.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kModes[] = {"all_as_hyphen", "hidden_only", "preserve"};

bool is_drive_path(std::string_view path) {
    return path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':';
}

bool is_drive_separator(char c) {
    return c == '.' || c == '/' || c == ':' || c == '\\' || c == '_';
}

// Every run of separators as one "-".
std::string collapsed_drive_name(std::string_view path) {
    std::string name;
    bool in_run = false;
    for (const char c : path) {
        if (is_drive_separator(c)) {
            if (!in_run) {
                name.push_back('-');
            }
            in_run = true;
        } else {
            name.push_back(c);
            in_run = false;
        }
    }
    return name;
}

std::string slash_normalized(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return normalize_path(text);
}

bool is_directory(const FileSystem& fs, const std::string& path) {
    return fs.info_following(path).type == FileType::Directory;
}

// The project's folder: the first encoding of a form of the project path that exists, else the folder
// whose name decodes to one of those forms.
std::optional<std::string> find_project_folder(const SessionIo& io, const std::string& root,
                                               const std::vector<std::string>& variants) {
    std::vector<std::string> candidates;
    const auto push = [&](const std::string& name) {
        std::string candidate = join_path(root, name);
        if (std::none_of(candidates.begin(), candidates.end(),
                         [&](const std::string& known) { return same_path(known, candidate); })) {
            candidates.push_back(std::move(candidate));
        }
    };
    for (const std::string& variant : variants) {
        for (const std::string_view mode : kModes) {
            push(encode_claude_project_path(variant, mode));
        }
        if (is_drive_path(variant)) {
            push(collapsed_drive_name(variant));
        }
    }
    for (const std::string& candidate : candidates) {
        if (is_directory(io.fs, candidate)) {
            return candidate;
        }
    }
    TextSet wanted;
    for (const std::string& variant : variants) {
        wanted.insert(normalize_path(variant));
    }
    DirListing listing(io.fs, root);
    while (auto entry = listing.next()) {
        if (entry->type != FileType::Directory) {
            continue;
        }
        const auto decoded = decode_claude_project_dir(io.fs, http::decode_utf8_lossy(entry->name));
        if (decoded && wanted.contains(normalize_path(*decoded))) {
            return listing.path_of(*entry);
        }
    }
    return std::nullopt;
}

// A line time: a date-time text, or a number of unknown unit.
std::optional<double> line_seconds(const Json& record) {
    const auto it = record.find("timestamp");
    if (it == record.end()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        const std::string_view trimmed = trim_white_space(it->get_ref<const std::string&>());
        return trimmed.empty() ? std::nullopt : parse_timestamp_seconds(trimmed);
    }
    if (it->is_number()) {
        return epoch_seconds_from_number(it->get<double>());
    }
    return std::nullopt;
}

bool is_warmup(std::string_view text) {
    return equals_ignoring_ascii_case(text, "warmup");
}

// Whether a user line is a prompt a person wrote (meta lines are told apart by the caller).
bool is_user_prompt(const Json& record) {
    const auto message = record.find("message");
    if (message == record.end() || !message->is_object()) {
        return false;
    }
    const auto content = message->find("content");
    if (content == message->end()) {
        return false;
    }
    if (content->is_string()) {
        const std::string_view trimmed = trim_white_space(content->get_ref<const std::string&>());
        return !trimmed.empty() && !is_warmup(trimmed);
    }
    if (!content->is_array()) {
        return false;
    }
    return std::any_of(content->begin(), content->end(), [](const Json& block) {
        if (!block.is_object()) {
            return false;
        }
        const auto type = block.find("type");
        const auto text = block.find("text");
        return type != block.end() && *type == "text" && text != block.end() && text->is_string() &&
               !is_blank(text->get_ref<const std::string&>());
    });
}

struct TranscriptSummary {
    std::optional<std::string> session_id;
    std::optional<std::string> cwd;
    std::optional<double> latest;
    std::uint64_t users = 0;
    std::uint64_t assistants = 0;

    void add(const Json& record) {
        // The last non-blank id wins: a transcript whose lines change id is listed under the session
        // it ended in, the one a capture asks for by id.
        if (const auto id = record.find("sessionId"); id != record.end() && id->is_string()) {
            const std::string_view trimmed = trim_white_space(id->get_ref<const std::string&>());
            if (!trimmed.empty()) {
                session_id = std::string(trimmed);
            }
        }
        if (!cwd) {
            const auto folder = record.find("cwd");
            if (folder != record.end() && folder->is_string()) {
                const std::string_view trimmed = trim_white_space(folder->get_ref<const std::string&>());
                if (!trimmed.empty()) {
                    cwd = std::string(trimmed);
                }
            }
        }
        const auto type = record.find("type");
        if (type == record.end() || !type->is_string()) {
            return;
        }
        const bool user = *type == "user";
        if (!user && *type != "assistant") {
            return;
        }
        if (const auto seconds = line_seconds(record); seconds && (!latest || *seconds > *latest)) {
            latest = seconds;
        }
        if (!user) {
            ++assistants;
            return;
        }
        const auto meta = record.find("isMeta");
        const bool is_meta = meta != record.end() && meta->is_boolean() && meta->get<bool>();
        if (is_user_prompt(record) && !is_meta) {
            ++users;
        }
    }
};

// What the listing reads of a record: far less than the reader keeps (tool inputs and attachments are
// never built).
constexpr JsonShape::Member kSummaryBlockMembers[] = {{"type"}, {"text"}};
constexpr JsonShape kSummaryBlockShape{kSummaryBlockMembers};
constexpr JsonShape::Member kSummaryMessageMembers[] = {{"content", &kSummaryBlockShape}};
constexpr JsonShape kSummaryMessageShape{kSummaryMessageMembers};
constexpr JsonShape::Member kSummaryRecordMembers[] = {{"type"},   {"sessionId"}, {"cwd"},
                                                       {"isMeta"}, {"timestamp"}, {"message", &kSummaryMessageShape}};
constexpr JsonShape kSummaryRecordShape{kSummaryRecordMembers};

// What the listing learns of one transcript: its summary and the file's modification time.
struct TranscriptFacts {
    TranscriptSummary summary;
    double modified = 0;
};

// Streams the transcript once, handing each record (cut to `shape`) to the summary and then to
// `also`; the modification time is taken from the open file where the file system tells it (one
// stat fewer per transcript). None when the file cannot be opened or read to its end.
template <class Also>
std::optional<TranscriptFacts> read_transcript(const SessionIo& io, const std::string& path, const JsonShape& shape,
                                               Also&& also) {
    std::unique_ptr<ReadStream> stream;
    try {
        stream = io.fs.open(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
    TranscriptFacts facts;
    const auto failure = for_each_jsonl_object_in(io, path, *stream, shape, [&](std::uint64_t, Json& record) {
        facts.summary.add(record);
        also(record);
    });
    if (failure) {
        return std::nullopt;
    }
    const auto opened = opened_file_info(*stream);
    facts.modified = opened ? file_info_modified_seconds(*opened) : file_modified_seconds(io.fs, path);
    return facts;
}

std::vector<std::string> subdirectories(const FileSystem& fs, const std::string& root) {
    std::vector<std::string> folders;
    DirListing listing(fs, root);
    while (auto entry = listing.next()) {
        if (entry->type == FileType::Directory) {
            folders.push_back(listing.path_of(*entry));
        }
    }
    return folders;
}

std::vector<std::string> transcripts_in(const FileSystem& fs, const std::string& folder) {
    std::vector<std::string> files;
    DirListing listing(fs, folder);
    while (auto entry = listing.next()) {
        if (has_jsonl_extension(entry->name)) {
            files.push_back(listing.path_of(*entry));
        }
    }
    return files;
}

// Room for `more` items, the capacity at least doubled when it grows (many small folders one after
// another).
template <class T>
void make_room(std::vector<T>& items, std::size_t more) {
    const std::size_t needed = items.size() + more;
    if (needed > items.capacity()) {
        items.reserve(std::max(needed, 2 * items.capacity()));
    }
}

// The listing's walk over the project's folders (every project's for "", "*" or "__all__"): `read`
// reads a transcript (its facts, or none to pass it over) and `keep` takes the entry of each
// transcript listed, right after its read; `expect` hears how many transcripts a folder holds before
// they are read (room made once for thousands of entries is not copied as it grows). Gives the
// listing's error, if any.
template <class Read, class Keep, class Expect>
std::optional<SessionError> walk_transcripts(const SessionIo& io, std::string_view project,
                                             const std::optional<std::string>& session_id, Read&& read, Keep&& keep,
                                             Expect&& expect) {
    const std::string root = claude_projects_dir(io.env);
    const bool all_projects = names_all_projects(project);
    std::vector<std::string> folders;
    TextSet project_keys;
    if (all_projects) {
        folders = subdirectories(io.fs, root);
    } else {
        const std::vector<std::string> variants = project_path_variants(io.fs, io.env, project);
        if (auto folder = find_project_folder(io, root, variants)) {
            folders.push_back(std::move(*folder));
        }
        for (const std::string& variant : variants) {
            project_keys.insert(slash_normalized(variant));
        }
    }
    if (folders.empty()) {
        return SessionError("Claude Code session directory not found for project: " + std::string(project),
                            "Make sure Claude Code has created sessions for this project (expected under " +
                                http::decode_utf8_lossy(root) + ")");
    }
    const ClaudeProjectDirMemo memo;
    // The transcripts of one folder mostly share their working folder: it is normalised once.
    std::optional<std::string> checked_cwd;
    bool cwd_in_project = false;
    const auto in_project = [&](const std::string& cwd) {
        if (checked_cwd != cwd) {
            cwd_in_project = project_keys.contains(slash_normalized(cwd));
            checked_cwd = cwd;
        }
        return cwd_in_project;
    };
    bool any = false;
    for (const std::string& folder : folders) {
        std::vector<std::string> transcripts = transcripts_in(io.fs, folder);
        expect(transcripts.size());
        for (std::string& path : transcripts) {
            std::optional<TranscriptFacts> facts = read(path);
            if (!facts) {
                continue;
            }
            TranscriptSummary& summary = facts->summary;
            std::string id = claude_session_id(summary.session_id, path);
            if (session_id && id != *session_id) {
                continue;
            }
            if (!all_projects && (!summary.cwd || !in_project(*summary.cwd))) {
                continue;
            }
            if (summary.users == 0) {
                continue;
            }
            DiscoveredSession entry;
            entry.project_path = summary.cwd;
            if (!entry.project_path && all_projects) {
                entry.project_path = claude_project_path_from_file(io.fs, path);
            }
            if (entry.project_path) {
                entry.project_name = std::string(last_path_component(*entry.project_path));
            }
            entry.file_modified_at = facts->modified;
            entry.updated_at = summary.latest ? *summary.latest : entry.file_modified_at;
            entry.user_message_count = summary.users;
            entry.assistant_message_count = summary.assistants;
            entry.session_id = std::move(id);
            entry.path = std::move(path);
            keep(std::move(entry));
            any = true;
        }
    }
    if (!any) {
        SessionError error("No valid conversation sessions found in: " + http::decode_utf8_lossy(root),
                           "Found session files, but they only contain snapshots or warmup messages");
        error.not_found = true;
        return error;
    }
    return std::nullopt;
}

}  // namespace

SessionResult<std::vector<DiscoveredSession>> discover_claude_code_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id) {
    std::vector<DiscoveredSession> listing;
    const auto error = walk_transcripts(
        io, project, session_id,
        [&](const std::string& path) { return read_transcript(io, path, kSummaryRecordShape, [](const Json&) {}); },
        [&](DiscoveredSession&& entry) { listing.push_back(std::move(entry)); },
        [&](std::size_t more) { make_room(listing, more); });
    if (error) {
        return *error;
    }
    sort_sessions_newest_first(listing);
    return listing;
}

SessionResult<std::vector<PreviewedSession>> preview_claude_code_sessions(const SessionIo& io, std::string_view project,
                                                                          const std::optional<std::string>& session_id,
                                                                          const SessionDigest& digest) {
    std::vector<PreviewedSession> previews;
    // The transcript's path outlives its import: the entry takes the path only once the import is done.
    std::string import_path;
    std::optional<ClaudeTranscriptImport> import;
    const auto error = walk_transcripts(
        io, project, session_id,
        [&](const std::string& path) {
            import_path = path;
            import.emplace(import_path);
            // The summary reads a part of what the reader keeps, so each record serves both.
            return read_transcript(io, path, kClaudeRecordShape, [&](Json& record) { import->take(record); });
        },
        [&](DiscoveredSession&& entry) {
            SessionResult<SessionPreview> preview = digest(import_path, std::move(*import).finish(io.fs));
            previews.push_back({std::move(entry), std::move(preview)});
        },
        [&](std::size_t more) { make_room(previews, more); });
    if (error) {
        return *error;
    }
    sort_previews_newest_first(previews);
    return previews;
}

}  // namespace tolv::sessions
