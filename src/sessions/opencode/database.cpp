// OpenCode-schema databases (OpenCode's opencode.db and MiMo Code's databases): reading one session
// with three statements, and listing the sessions with one.
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/http/body_text.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/orderings.h"
#include "sessions/common/session_times.h"
#include "sessions/common/sqlite_statement.h"
#include "sessions/common/text_finishing.h"
#include "sessions/opencode/opencode.h"

namespace tolv::sessions {
namespace {

// The columns are read by position, project_id at 1 to time_created at 5, so a change to this list
// must be carried into query_opencode_session_row.
constexpr std::string_view kSessionSql =
    "SELECT id, project_id, directory, title, version, time_created FROM session WHERE id = ?1";
// Parts of one message come out in id order, and since their texts are appended as the rows
// arrive, this order is the order of the text.
constexpr OrderedQuery kPartsQuery{
    .columns = "message_id, data", .table = "part", .filter = "session_id = ?1", .order = "message_id, id ASC"};
constexpr OrderedQuery kMessagesQuery{
    .columns = "id, data, time_created", .table = "message", .filter = "session_id = ?1", .order = "time_created ASC"};
// The count is taken per session inside the query, so sessions without messages can be dropped
// without opening their rows. Archived sessions are left out here.
constexpr std::string_view kListingSql =
    "SELECT s.id, s.directory, s.time_created, s.time_updated, (SELECT COUNT(*) FROM message m WHERE "
    "m.session_id = s.id) AS message_count FROM session s WHERE s.time_archived IS NULL ORDER BY s.time_updated "
    "DESC";

struct OpenCodeSessionRow {
    std::optional<std::string> project_id;
    std::optional<std::string> directory;
    std::optional<std::string> title;
    std::optional<std::string> version;
    std::optional<double> time_created;
};

// The first row of the session statement; none when there is no row or a column holds a kind of
// value the schema does not allow.
std::optional<OpenCodeSessionRow> query_opencode_session_row(SqliteStatement& statement,
                                                             const std::string& session_id) {
    statement.bind_text(1, session_id);
    // One step is enough, as the statement selects by id. A failed step is treated like a missing
    // row.
    if (statement.step() != SqliteStatement::Step::Row) {
        return std::nullopt;
    }
    OpenCodeSessionRow row;
    // NULL is allowed and leaves the field empty; only a value of the wrong kind rejects the row,
    // which the caller then reports as a session not found.
    if (!statement.text(1, row.project_id) || !statement.text(2, row.directory) || !statement.text(3, row.title) ||
        !statement.text(4, row.version) || !statement.number(5, row.time_created)) {
        return std::nullopt;
    }
    return row;
}

// A JSON object out of a data column; none for NULL, text that is no JSON, or another JSON value.
std::optional<Json> json_object_column(const std::optional<std::string_view>& data) {
    if (!data) {
        return std::nullopt;
    }
    auto value = try_parse_outside_json(*data);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    return value;
}

// Each part is rendered as it is read: a session keeps the text of its parts, never their trees (and
// a part's data is parsed where SQLite holds it).
OpenCodePartTexts read_part_texts(const SessionIo& io, const std::string& database, OrderedRows& rows) {
    OpenCodePartTexts texts;
    while (rows.next()) {
        const SqliteStatement& statement = rows.row();
        // Checked before any column is taken, so the data of a row over the cap is not parsed. The
        // row is skipped and the rest of the session is still read.
        if (row_over_record_cap(io, statement, database, "part row for message ", 0)) {
            continue;
        }
        std::optional<std::string> message_id;
        // The view points into memory SQLite owns and lasts only until the statement moves on, so
        // the part must be parsed and rendered before the next row is asked for.
        std::optional<std::string_view> data;
        if (!statement.text(0, message_id) || !statement.text_view(1, data)) {
            continue;
        }
        if (const auto part = json_object_column(data)) {
            // A NULL message id is gathered under the empty string, the same key the message loop
            // uses for a NULL id, so the two still meet.
            append_part_text(opencode_part_text(texts, message_id.value_or("")), *part);
        }
    }
    return texts;
}

// Keeps the member in the metadata as null when the column is NULL, rather than leaving it out.
Json optional_text_json(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// A time column of the listing: NULL as 0, a number as itself; false for any other kind of value.
bool read_time(const SqliteStatement& statement, int column, double& out) {
    std::optional<double> value;
    if (!statement.number(column, value)) {
        return false;
    }
    out = value.value_or(0);
    return true;
}

}  // namespace

// Works in a fixed order: the session row, then all parts into a table by message id, then the
// messages, each taking its text out of that table. Rows that cannot be used are skipped one by
// one; the import fails only when a statement cannot be prepared, the session is missing or no
// message is left.
SessionResult<ImportedSession> parse_opencode_sqlite_session(const SessionIo& io, const std::string& database,
                                                             const std::string& session_id, std::string_view client,
                                                             std::string_view thread_prefix, std::string_view label) {
    auto opened = open_session_database(io, database);
    if (std::holds_alternative<SessionError>(opened)) {
        // The path is decoded leniently so that the error stays valid text even when the file name
        // is not UTF-8.
        return SessionError("Failed to connect to " + std::string(label) +
                            " database: " + http::decode_utf8_lossy(database));
    }
    const SqliteConnection& connection = std::get<SqliteConnection>(opened);
    // Shared by two failures: a session statement that cannot be prepared, for instance because
    // the table does not exist, and a session row that is missing or unusable.
    const std::string not_found = "Session not found in " + std::string(label) + " database: " + session_id;

    auto session_statement = SqliteStatement::prepare(connection, kSessionSql);
    if (std::holds_alternative<SessionError>(session_statement)) {
        return SessionError(not_found);
    }
    const auto row = query_opencode_session_row(std::get<SqliteStatement>(session_statement), session_id);
    if (!row) {
        return SessionError(not_found);
    }

    auto parts = OrderedRows::prepare(connection, kPartsQuery, session_id);
    if (std::holds_alternative<SessionError>(parts)) {
        return SessionError("Failed to read parts");
    }
    // All parts are read before the first message, because a message is appended together with its
    // finished text.
    OpenCodePartTexts part_texts = read_part_texts(io, database, std::get<OrderedRows>(parts));

    auto message_rows = OrderedRows::prepare(connection, kMessagesQuery, session_id);
    if (std::holds_alternative<SessionError>(message_rows)) {
        return SessionError("Failed to read messages");
    }
    auto& rows = std::get<OrderedRows>(message_rows);

    ImportedSession session;
    std::optional<std::string> title_source;
    while (rows.next()) {
        const SqliteStatement& messages = rows.row();
        if (row_over_record_cap(io, messages, database, "message row ", 0)) {
            continue;
        }
        std::optional<std::string> id;
        std::optional<std::string_view> data;
        std::optional<double> created;
        if (!messages.text(0, id) || !messages.text_view(1, data) || !messages.number(2, created)) {
            continue;
        }
        const auto message = json_object_column(data);
        // The table entry of a skipped message simply stays unused; its parts are not given to
        // another message.
        if (!message) {
            continue;
        }
        // The parts go to the first row of their message id: rows that repeat an id (the schema
        // forbids them, a damaged or forged database may hold thousands) add nothing, and the work
        // stays linear in the database.
        std::string text;
        if (const auto found = part_texts.find(id.value_or("")); found != part_texts.end()) {
            // Moving the text out and erasing the entry means it can be used once: with two rows
            // for "m1", the first gets the text and the second gets an empty one.
            text = std::move(found->second);
            part_texts.erase(found);
        }
        // An infinite value cannot be a timestamp, so it is handled like NULL and the message is
        // kept without a time.
        const Json timestamp =
            created && std::isfinite(*created) ? normalize_json_timestamp(Json(*created)) : Json(nullptr);
        // A missing role is passed on as an empty string. title_source is carried through all
        // calls and read after the loop, when the title is chosen.
        append_opencode_message(session, json_member_text(*message, "role").value_or(""), std::move(text), timestamp,
                                title_source);
    }
    if (session.messages.empty()) {
        return SessionError("No valid user/assistant messages found in " + std::string(label) + " session");
    }

    session.title = opencode_title(row->title, title_source, label);
    // With prefix "mimo-code" and session "s1" the thread id is "mimo-code-s1".
    session.thread_id = std::string(thread_prefix) + "-" + session_id;
    session.source = std::string(client);
    session.workspace = row->directory;
    // The storage stands before the source app here.
    stamp_session_origin(session.metadata.get(), {.session_id = session_id, .file_path = database},
                         Json::object({{"project_id", optional_text_json(row->project_id)},
                                       {"directory", optional_text_json(row->directory)},
                                       {"version", optional_text_json(row->version)},
                                       {"storage", "sqlite"},
                                       {"source_app", std::string(client)}}));
    return session;
}

// Adds each id it lists to seen_ids, so the caller can pass the same set for several databases and
// get every session once.
std::vector<DiscoveredSession> list_opencode_sqlite_sessions(const SessionIo& io, const std::string& database,
                                                             std::string_view project,
                                                             const std::optional<std::string>& session_id,
                                                             TextSet& seen_ids) {
    std::optional<std::string> filter;
    if (!names_all_projects(project)) {
        // The project and each session's directory are normalized the same way before they are
        // compared, so two spellings of one folder can match.
        filter = normalize_path(project);
    }
    std::vector<DiscoveredSession> listing;
    auto opened = open_session_database(io, database);
    if (std::holds_alternative<SessionError>(opened)) {
        // A database that cannot be opened or queried gives an empty listing instead of an error,
        // so a caller going through several can carry on.
        return listing;
    }
    auto prepared = SqliteStatement::prepare(std::get<SqliteConnection>(opened), kListingSql);
    if (std::holds_alternative<SessionError>(prepared)) {
        return listing;
    }
    auto& statement = std::get<SqliteStatement>(prepared);
    // Read once and given to every entry, since all sessions of this database share the one file.
    const double modified = file_modified_seconds(io.fs, database);
    while (statement.step() == SqliteStatement::Step::Row) {
        std::optional<std::string> id;
        std::optional<std::string> directory;
        double created = 0;
        // 0 stands for "no time" here: when the update time is NULL or 0, the entry takes the
        // creation time instead.
        double updated = 0;
        std::optional<std::int64_t> count;
        if (!statement.text(0, id) || !statement.text(1, directory) || !read_time(statement, 2, created) ||
            !read_time(statement, 3, updated) || !statement.integer(4, count)) {
            continue;
        }
        if (filter && normalize_path(directory.value_or("")) != *filter) {
            continue;
        }
        if (session_id && id.value_or("") != *session_id) {
            continue;
        }
        // An id is needed to open the session later, and a session without messages would fail to
        // import, so neither kind is listed.
        if (!id || id->empty() || count.value_or(0) < 1 || seen_ids.contains(*id)) {
            continue;
        }
        DiscoveredSession entry;
        entry.path = database;
        entry.session_id = *id;
        // The columns hold milliseconds; listings are in seconds.
        entry.updated_at = epoch_seconds_from_number(updated != 0 ? updated : created);
        // The check above leaves only counts of 1 or more, so the cast to an unsigned type cannot
        // wrap.
        entry.user_message_count = static_cast<std::uint64_t>(*count);
        entry.file_modified_at = modified;
        // The id is recorded only once the session is really listed. One that a filter turned away
        // here can still be listed from another database.
        seen_ids.insert(*id);
        listing.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace tolv::sessions
