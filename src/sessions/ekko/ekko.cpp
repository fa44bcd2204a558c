/*
 * Lists the sessions held in Ekko databases and imports one of them, both from the table
 * memory_messages. Listing builds an ordered set of candidate paths, runs one grouping query on
 * each database and merges the rows, keeping the first entry seen for an id. Importing takes one
 * path and a session id, walks that session's rows in order and gathers the messages, title,
 * workspace and profile in a single pass. The path and id of a listed entry are what the import
 * needs to find the session again.
 */
#include "sessions/ekko/ekko.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"
#include "sessions/common/sqlite_statement.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kEkkoTitleChars = 120;

// read_row fetches these columns by position, so their order and the indexes there must change
// together.
constexpr OrderedQuery kEkkoMessagesQuery{
    .columns = "row_id, id, parent_id, role, content, metadata_json, created_at",
    .table = "memory_messages",
    .filter = "session_id = ?1 AND role IN ('user', 'assistant')",
    .order = "row_id ASC",
};
// A null ?1 lists every session, any other value just that one. HAVING drops sessions where only
// one side has spoken. The five columns are read by position in discover_ekko_sessions.
constexpr std::string_view kEkkoListingSql =
    "SELECT session_id, SUM(CASE WHEN role = 'user' THEN 1 ELSE 0 END) AS user_count, SUM(CASE WHEN role = "
    "'assistant' THEN 1 ELSE 0 END) AS assistant_count, MAX(created_at) AS latest_created_at, MAX(row_id) AS "
    "latest_row_id FROM memory_messages WHERE role IN ('user', 'assistant') AND (?1 IS NULL OR session_id = ?1) "
    "GROUP BY session_id HAVING user_count > 0 AND assistant_count > 0 ORDER BY latest_row_id DESC";

// The optional fields are those the import treats as possibly absent; the others are plain values
// once the row has been read.
struct EkkoRow {
    std::int64_t row_id = 0;
    std::string id;
    std::optional<std::string> parent_id;
    std::string role;
    std::string content;
    std::optional<std::string> metadata_json;
    std::string created_at;
};

// Reads the columns in the order of kEkkoMessagesQuery. One column that cannot be read, or a null
// row_id, gives up the whole row, so no half-filled row reaches the import.
std::optional<EkkoRow> read_row(const SqliteStatement& statement) {
    EkkoRow row;
    std::optional<std::int64_t> row_id;
    if (!statement.integer(0, row_id) || !row_id || !statement.text_or_empty(1, row.id) ||
        !statement.text(2, row.parent_id) || !statement.text_or_empty(3, row.role) ||
        !statement.text_or_empty(4, row.content) || !statement.text(5, row.metadata_json) ||
        !statement.text_or_empty(6, row.created_at)) {
        return std::nullopt;
    }
    row.row_id = *row_id;
    return row;
}

// The first of the keys whose member is a string that is not blank, trimmed.
std::optional<std::string> workspace_of(const Json& metadata) {
    return first_string_field(metadata, {"cwd", "workspaceRoot", "workspace_root", "workingDirectory",
                                         "working_directory", "projectPath", "project_path"});
}

// The first of the profile keys that is present decides alone.
std::optional<std::string> profile_of(const Json& metadata) {
    for (std::string_view key : {"profile", "profileId", "profile_id"}) {
        // A present but unusable member ends the search: with a blank "profile" and "profileId"
        // set to "a", the result is empty, not "a".
        if (const Json* member = json_member(metadata, key)) {
            if (member->is_string() && !is_blank(member->get_ref<const std::string&>())) {
                return std::string(trim_white_space(member->get_ref<const std::string&>()));
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The order matters, since the listing keeps an id from the first database that yields it. Places
// given by the caller replace the environment variables and home folders entirely; otherwise the
// variables come first and the home folders are still added after them.
std::vector<std::string> ekko_candidates(const SessionIo& io, const std::vector<std::string>& session_dirs) {
    std::vector<std::string> candidates;
    if (!session_dirs.empty()) {
        for (const std::string& dir : session_dirs) {
            ekko_db_path(io.fs, candidates, expand_tilde(io.env, dir));
        }
        return candidates;
    }
    for (std::string_view name : {"HERMES_WEB_UI_HOME", "HERMES_WEBUI_STATE_DIR"}) {
        if (const std::string dir = env_path_or_default(io.env, name, ""); !dir.empty()) {
            ekko_db_path(io.fs, candidates, dir);
        }
    }
    const std::string home = user_home_dir(io.env);
    ekko_db_path(io.fs, candidates, join_path(home, ".hermes-web-ui"));
    ekko_db_path(io.fs, candidates, join_path(home, ".ekko"));
    return candidates;
}

}  // namespace

void ekko_db_path(const FileSystem& fs, std::vector<std::string>& candidates, const std::string& root) {
    // A path that is not a folder, even one that does not exist, is taken as the database file
    // itself, so a candidate is no proof that a file is there. With a folder "/data" the
    // candidates are "/data/ekko.db" and "/data/.ekko/ekko.db".
    if (fs.info_following(root).type == FileType::Directory) {
        push_unique_path(join_path(root, "ekko.db"), candidates);
        push_unique_path(join_path(root, ".ekko/ekko.db"), candidates);
    } else {
        push_unique_path(root, candidates);
    }
}

SessionResult<ImportedSession> parse_ekko_session(const SessionIo& io, const std::string& path,
                                                  const std::optional<std::string>& session_id, bool truncate) {
    // One database holds many sessions, so the path alone does not say which to import.
    if (!session_id) {
        return SessionError("Ekko SQLite import requires a session_id");
    }
    auto opened = open_session_database(io, path);
    if (std::holds_alternative<SessionError>(opened)) {
        return SessionError("Failed to connect to Ekko Agent database: " + http::decode_utf8_lossy(path));
    }
    auto prepared = OrderedRows::prepare(std::get<SqliteConnection>(opened), kEkkoMessagesQuery, *session_id);
    auto* rows = std::get_if<OrderedRows>(&prepared);
    // The first step is taken before the loop to tell a failed read from a session without rows.
    // The latter skips the loop and ends in the "No valid user/assistant messages" error.
    bool more = rows != nullptr && rows->next();
    if (rows == nullptr || (!more && rows->failed())) {
        return SessionError("Failed to read Ekko Agent messages");
    }

    ImportedSession session;
    std::optional<std::string> title_source;
    std::optional<std::string> workspace;
    std::optional<std::string> profile;
    bool has_user = false;
    for (; more; more = rows->next()) {
        const SqliteStatement& statement = rows->row();
        // Tested on the statement, before read_row copies its text into strings. The row is
        // skipped and the rest of the session goes on.
        if (row_over_record_cap(io, statement, path, "memory_messages row ", 0)) {
            continue;
        }
        auto row = read_row(statement);
        if (!row || (row->role != "user" && row->role != "assistant")) {
            continue;
        }
        // Taken over from the row: a message may be tens of megabytes.
        std::string content = std::move(row->content);
        trim_in_place(content);
        if (content.empty()) {
            continue;
        }
        // Comes after the trim and before the title is picked, so both the message and the title
        // source see the shortened text.
        truncate_for_sync_in_place(content, truncate);
        std::optional<Json> parsed;
        // Metadata that is blank or does not parse costs only itself; the message is still
        // imported.
        if (row->metadata_json && !is_blank(*row->metadata_json)) {
            parsed = try_parse_outside_json(*row->metadata_json);
        }
        // Workspace and profile are filled independently, each from the earliest kept message that
        // offers one, so they may come from different rows. Metadata that is an array or a plain
        // value gives neither but is still stored with its message below.
        if (parsed && parsed->is_object()) {
            if (!workspace) {
                workspace = workspace_of(*parsed);
            }
            if (!profile) {
                profile = profile_of(*parsed);
            }
        }
        const bool user = row->role == "user";
        // Scaffold text is passed over for the title only; it still counts towards has_user.
        if (user && !title_source && !is_scaffold_text(content)) {
            title_source = content;
        }
        has_user = has_user || user;
        Json metadata = Json::object();
        metadata["external_id"] = "ekko-message-" + row->id;
        metadata["ekko_message_id"] = row->id;
        metadata["ekko_row_id"] = row->row_id;
        metadata["ekko_role"] = row->role;
        metadata["source_app"] = "ekko";
        if (row->parent_id && !is_blank(*row->parent_id)) {
            metadata["parent_id"] = *row->parent_id;
        }
        // Moves the parsed metadata away, so the workspace and profile lookups have to stay above.
        if (parsed && !parsed->is_null()) {
            metadata["ekko_metadata"] = std::move(*parsed);
        }
        // Content is moved, not copied, so the title source had to be taken before this.
        session.messages.push_back(
            build_message_taking(row->role, std::move(content), Json(row->created_at), std::move(metadata)));
    }
    if (session.messages.empty()) {
        return SessionError("No valid user/assistant messages found in Ekko Agent session");
    }
    if (!has_user) {
        return SessionError("Ekko Agent session needs at least one user message");
    }

    const std::string title = title_source ? truncate_title(*title_source, kEkkoTitleChars) : "";
    // The fixed title covers two cases: no user message fit to serve as title, and a title that
    // comes out empty after truncation.
    session.title = title.empty() ? "Ekko Agent Session" : title;
    session.thread_id = "ekko-" + slugify(*session_id);
    session.source = "ekko";
    session.workspace = workspace;
    Json& metadata = session.metadata.get();
    stamp_session_origin(metadata, {.session_id = *session_id,
                                    .app_id_key = "ekko_session_id",
                                    .source_app = "ekko",
                                    .storage = "sqlite",
                                    .file_path = path});
    metadata["captured_roles"] = Json::array({"user", "assistant"});
    if (profile) {
        metadata["ekko_profile_id"] = *profile;
    }
    return session;
}

// Gathers rows from all candidate databases into one list, then sorts it. A database that fails is
// recorded and does not stop the others.
SessionResult<std::vector<DiscoveredSession>> discover_ekko_sessions(const SessionIo& io,
                                                                     const std::optional<std::string>& session_id,
                                                                     const std::vector<std::string>& session_dirs) {
    std::vector<DiscoveredSession> listing;
    TextSet seen_ids;
    const auto failures = for_each_database_row(
        io, ekko_candidates(io, session_dirs), kEkkoListingSql, session_id,
        [&](const std::string& path, double modified, const SqliteStatement& row) {
            std::optional<std::string> id;
            std::optional<std::int64_t> users;
            std::optional<std::int64_t> assistants;
            std::optional<std::string> latest_created;
            std::optional<std::int64_t> latest_row;
            if (!row.text(0, id) || !row.integer(1, users) || !row.integer(2, assistants) ||
                !row.text(3, latest_created) || !row.integer(4, latest_row)) {
                return;
            }
            // The id is marked as seen only after all columns were read, so an unreadable row does
            // not hide the same id in a later database. If two databases hold "s1", the earlier
            // candidate supplies the entry and the later row is dropped.
            if (!id || id->empty() || !seen_ids.insert(*id).second) {
                return;
            }
            DiscoveredSession entry;
            entry.path = path;
            entry.session_id = std::move(*id);
            // Three sources in turn: the newest created_at if it parses, else the highest row id,
            // else the file's modification time. A row id of 42 is stored as 42.0, far below a
            // present-day time in seconds, but it still ranks such sessions by insertion among
            // themselves.
            const std::optional<double> parsed =
                latest_created ? parse_timestamp_seconds(*latest_created) : std::nullopt;
            if (parsed) {
                entry.updated_at = *parsed;
            } else if (latest_row.value_or(0) >= 1) {
                entry.updated_at = static_cast<double>(*latest_row);
            } else {
                entry.updated_at = modified;
            }
            // A null count becomes 0, and a negative one is raised to 0 before the cast, as -1
            // would otherwise wrap to a huge unsigned number.
            entry.user_message_count = static_cast<std::uint64_t>(std::max<std::int64_t>(users.value_or(0), 0));
            entry.assistant_message_count =
                static_cast<std::uint64_t>(std::max<std::int64_t>(assistants.value_or(0), 0));
            entry.file_modified_at = modified;
            listing.push_back(std::move(entry));
        });
    // With at least one session found, failures elsewhere are not reported. With none found and no
    // failure, the empty list is returned as a success.
    if (listing.empty() && !failures.empty()) {
        return database_read_error(
            "Cannot read the Ekko Agent memory database", failures,
            "Close Hermes Studio and try again. If it stays unreadable, pass the exact database path with --session-dir.");
    }
    // The query orders rows within one database by row id only; this brings the entries of several
    // databases into one order.
    sort_sessions_newest_first(listing);
    return listing;
}

}  // namespace tolv::sessions
