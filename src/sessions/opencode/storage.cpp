// OpenCode's JSON storage (storage/session/{project}/{id}.json, storage/message/{session id}/*.json,
// storage/part/{message id}/*.json), the choice between it and the database, and the listing of both
// under ~/.local/share/opencode.
#include <cctype>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/orderings.h"
#include "sessions/common/session_times.h"
#include "sessions/common/text_finishing.h"
#include "sessions/opencode/opencode.h"

namespace tolv::sessions {
namespace {

// Used as the last fallback title of a stored session and handed to the database reader, where it
// also appears in the error texts.
constexpr std::string_view kLabel = "OpenCode Session";

// The ".json" entries of a folder in file-name order; none when it is no folder (a link to one is
// not followed).
std::vector<std::string> sorted_json_files(const FileSystem& fs, const std::string& dir) {
    if (fs.info(dir).type != FileType::Directory) {
        return {};
    }
    std::vector<std::string> files = list_json_files(DirListing(fs, dir));
    // The order of the transcript rests on this sort: messages, and the parts within each message,
    // are taken in file-name order, and no timestamp is consulted.
    sort_paths_by_file_name(files);
    return files;
}

// The id of a session or message file: its "id" when that is a string, else the file name without
// its extension.
std::string record_id(const Json& record, const std::string& path) {
    // The stored id wins over the file name, so a file a.json with the id "b" has its messages or
    // parts looked up in the folder "b".
    if (const auto id = json_member_text(record, "id")) {
        return std::string(*id);
    }
    return file_stem_text(path);
}

// The folder three levels above the session file; "." when there are fewer levels.
std::string storage_root_of(std::string_view session_file) {
    // For /d/storage/session/p/s.json the three steps give /d/storage/session/p,
    // /d/storage/session and /d/storage. For the relative path session/p/s.json nothing is left
    // after them, and "." stands for the storage root.
    std::optional<std::string> dir(session_file);
    for (int level = 0; level < 3 && dir; ++level) {
        dir = parent_path(*dir);
    }
    return dir && !dir->empty() ? *dir : std::string(".");
}

// A message without a part folder gives an empty text, and append_opencode_message then drops that
// message.
std::string joined_part_texts(const SessionIo& io, const std::string& parts_dir) {
    std::string joined;
    for (const std::string& file : sorted_json_files(io.fs, parts_dir)) {
        const Json part = read_json_object_file(io, file);
        if (!part.empty()) {
            append_part_text(joined, part);
        }
    }
    return joined;
}

bool has_db_extension(std::string_view path) {
    const auto name = file_name_of(path);
    const auto extension = name ? extension_of(*name) : std::nullopt;
    // The extension comes without its dot, so "x.DB" matches and "x.db3" fails on its length. The
    // casts are needed because std::tolower is undefined for negative char values.
    return extension && extension->size() == 2 && std::tolower(static_cast<unsigned char>((*extension)[0])) == 'd' &&
           std::tolower(static_cast<unsigned char>((*extension)[1])) == 'b';
}

// The number of ".json" entries of the session's message folder; 0 for an id that cannot name one.
std::uint64_t count_message_files(const FileSystem& fs, const std::string& storage, const std::string& session_id) {
    if (!is_plain_path_component(session_id)) {
        return 0;
    }
    // Only names are counted and no message is opened, so a session with a count above 0 may still
    // turn out to hold no text when it is parsed.
    return list_json_files(DirListing(fs, join_path(join_path(storage, "message"), session_id))).size();
}

// updated, else created, when a number (in seconds whatever unit it was stored in); else none.
std::optional<double> storage_session_time(const Json& session) {
    const Json* time = json_member(session, "time");
    if (time == nullptr) {
        return std::nullopt;
    }
    // The order of the keys is the preference: "created" is reached only when "updated" is missing
    // or not a number.
    for (std::string_view key : {"updated", "created"}) {
        if (const Json* value = json_member(*time, key); value != nullptr && value->is_number()) {
            return epoch_seconds_from_number(value->get<double>());
        }
    }
    return std::nullopt;
}

// Walks the project folders and appends to the listing each session that passes the tests. The ids
// in seen_ids are only read here; the database listing must have filled them beforehand.
void list_storage_sessions(const SessionIo& io, const std::string& data_dir, const std::optional<std::string>& filter,
                           const std::optional<std::string>& session_id, const TextSet& seen_ids,
                           std::vector<DiscoveredSession>& listing) {
    const std::string storage = join_path(data_dir, "storage");
    DirListing folders(io.fs, join_path(storage, "session"));
    while (auto folder = folders.next()) {
        if (folder->type != FileType::Directory) {
            continue;
        }
        for (std::string& file : list_json_files(DirListing(io.fs, folders.path_of(*folder)))) {
            const Json session = read_json_object_file(io, file);
            if (session.empty()) {
                continue;
            }
            // The filter arrives already normalized, so only the stored directory needs it here.
            // Without a filter, sessions of all projects pass.
            if (filter && normalize_path(json_member_text(session, "directory").value_or("")) != *filter) {
                continue;
            }
            // This is the same id that parse_opencode_storage_session derives from the file, so
            // the listing and the reader look in the same message folder.
            std::string id = record_id(session, file);
            if ((session_id && id != *session_id) || seen_ids.contains(id)) {
                continue;
            }
            // Counting needs a folder listing per session, so it comes after the tests that need
            // only the session file.
            const std::uint64_t messages = count_message_files(io.fs, storage, id);
            if (messages == 0) {
                continue;
            }
            DiscoveredSession entry;
            entry.file_modified_at = file_modified_seconds(io.fs, file);
            // A session without a stored time is ranked by the modification time of its file.
            entry.updated_at = storage_session_time(session).value_or(entry.file_modified_at);
            entry.user_message_count = messages;
            // The id and the path are moved only now, after the count and the file time have been
            // taken from them.
            entry.session_id = std::move(id);
            entry.path = std::move(file);
            listing.push_back(std::move(entry));
        }
    }
}

}  // namespace

// Works outward from the session file: its place gives the storage root, its id the message
// folder, and each message id a part folder. The path must therefore lie in the storage tree,
// three levels below the root.
SessionResult<ImportedSession> parse_opencode_storage_session(const SessionIo& io, const std::string& path) {
    const Json stored = read_json_object_file(io, path);
    if (stored.empty()) {
        return SessionError("OpenCode session file must contain a JSON object");
    }
    const std::string session_id = record_id(stored, path);
    const std::string root = storage_root_of(path);

    ImportedSession session;
    std::optional<std::string> first_prompt;
    // An id that is not one plain name cannot name its folder: such a session or message has no
    // files to read.
    const std::vector<std::string> message_files =
        is_plain_path_component(session_id)
            ? sorted_json_files(io.fs, join_path(join_path(root, "message"), session_id))
            : std::vector<std::string>{};
    // Holds the message ids whose parts were already read. A second file with the same id gets an
    // empty text and is dropped on appending, so no text appears twice.
    TextSet parts_read;
    for (const std::string& file : message_files) {
        const Json message = read_json_object_file(io, file);
        if (message.empty()) {
            continue;
        }
        const std::string message_id = record_id(message, file);
        if (!is_plain_path_component(message_id)) {
            continue;
        }
        const Json* time = json_member(message, "time");
        // A message without a time passes a JSON null on to the timestamp conversion.
        const Json created = time != nullptr ? json_member_or_null(*time, "created") : Json(nullptr);
        // A message's parts are read for the first message file of its id only (as in the database).
        std::string parts = parts_read.insert(message_id).second
                                      ? joined_part_texts(io, join_path(join_path(root, "part"), message_id))
                                      : std::string();
        append_opencode_message(session, json_member_text(message, "role").value_or(""), std::move(parts),
                                normalize_json_timestamp(created), first_prompt);
    }
    // Messages without text were never appended, so a session whose parts all render to nothing
    // fails here just like one without message files.
    if (session.messages.empty()) {
        return SessionError("No valid user/assistant messages found in OpenCode Session session");
    }

    // first_prompt was filled in by append_opencode_message during the loop, so the title can be
    // settled only after it.
    session.title = opencode_title(json_member_text(stored, "title"), first_prompt, kLabel);
    session.thread_id = "opencode-" + session_id;
    session.source = "opencode";
    // Without a string here the workspace is left as it was, while the metadata below still
    // records the member as stored, or null.
    if (const auto directory = json_member_text(stored, "directory")) {
        session.workspace = std::string(*directory);
    }
    // The storage stands before the source app here.
    stamp_session_origin(session.metadata.get(), {.session_id = session_id, .file_path = path},
                         Json::object({{"project_id", json_member_or_null(stored, "projectID")},
                                       {"directory", json_member_or_null(stored, "directory")},
                                       {"version", json_member_or_null(stored, "version")},
                                       {"storage", "json"},
                                       {"source_app", "opencode"}}));
    return session;
}

SessionResult<ImportedSession> parse_opencode_session(const SessionIo& io, const std::string& path,
                                                      const std::optional<std::string>& session_id) {
    // The choice rests on the name alone; the file is not opened to find out what it holds.
    if (!has_db_extension(path)) {
        return parse_opencode_storage_session(io, path);
    }
    // A database holds many sessions, so its path does not say which one is meant. A storage file
    // is a single session, and an id given with it is ignored.
    if (!session_id) {
        return SessionError("OpenCode SQLite import requires a session_id");
    }
    return parse_opencode_sqlite_session(io, path, *session_id, "opencode", "opencode", kLabel);
}

// Combines both layouts in one listing. The database goes first because it fills seen_ids, by
// which the storage pass skips sessions already listed.
std::vector<DiscoveredSession> discover_opencode_sessions(const SessionIo& io, std::string_view project,
                                                          const std::optional<std::string>& session_id) {
    const std::string data_dir = join_path(user_home_dir(io.env), ".local/share/opencode");
    std::optional<std::string> filter;
    // An unset filter means every project. The database query gets the project as given, the
    // storage pass this normalized form.
    if (!names_all_projects(project)) {
        filter = normalize_path(project);
    }
    TextSet seen_ids;
    std::vector<DiscoveredSession> listing;
    const std::string database = join_path(data_dir, "opencode.db");
    if (io.fs.info(database).type != FileType::Missing) {
        listing = list_opencode_sqlite_sessions(io, database, project, session_id, seen_ids);
    }
    list_storage_sessions(io, data_dir, filter, session_id, seen_ids, listing);
    // The storage entries were appended behind those of the database, so the whole listing is
    // sorted again to mix the two by time.
    sort_sessions_newest_first(listing);
    return listing;
}

}  // namespace tolv::sessions
