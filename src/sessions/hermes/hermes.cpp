/*
 * Imports one session of a Hermes SQLite database and lists the sessions that such databases hold.
 * An import first proves that the session's row exists, then asks for its title, then steps
 * through the message rows in time order. A message row is copied into a struct, reduced to a
 * single text and given its metadata. The order matters there, because making the text empties the
 * row's large strings while the metadata reads the small fields left intact. Listing gathers
 * candidate database paths, runs one query over them and sorts the joined result.
 */
#include "sessions/hermes/hermes.h"

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/http/body_text.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/paths.h"
#include "sessions/common/sqlite_statement.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

// Limits a title made from the first user text; a title stored in the database is kept at its full
// length.
constexpr std::size_t kHermesTitleChars = 80;

// Kept apart from the title query because the two fail differently: without a source row the
// import ends, while a failed title query merely leads to a title made from the messages.
constexpr std::string_view kSourceSql = "SELECT source, title FROM sessions WHERE id = ?1";
constexpr std::string_view kTitleSql = "SELECT title FROM sessions WHERE id = ?1";
// The columns are read by position in read_message_row, so the two must change together;
// timestamp, for one, is column 6. The id settles the order of turns that share a timestamp.
constexpr OrderedQuery kHermesMessagesQuery{
    .columns = "id, role, content, tool_call_id, tool_calls, tool_name, timestamp, token_count, finish_reason, "
               "reasoning, reasoning_details, codex_reasoning_items",
    .table = "messages",
    .filter = "session_id = ?1",
    .order = "timestamp ASC, id ASC",
};
// A null parameter lets all rows through, any other value just the session with that id. A session
// without an ended_at takes its place by started_at.
constexpr std::string_view kHermesListingSql =
    "SELECT id, started_at, ended_at, message_count FROM sessions WHERE (?1 IS NULL OR id = ?1) ORDER BY "
    "COALESCE(ended_at, started_at) DESC";

// One row of kHermesMessagesQuery. The optional fields let message_metadata leave out a key that
// has no value, while turn_text merely asks whether the plain ones are empty.
struct HermesMessageRow {
    std::string id;
    std::string role;
    std::string content;
    std::optional<std::string> tool_call_id;
    std::string tool_calls;
    std::optional<std::string> tool_name;
    Json timestamp;
    std::optional<std::int64_t> token_count;
    std::optional<std::string> finish_reason;
    std::string reasoning;
    std::string reasoning_details;
    std::string codex_reasoning_items;
};

// An id column: an integer in decimal, or a text.
bool id_text(const SqliteStatement& statement, int column, std::string& out) {
    std::optional<std::int64_t> number;
    if (statement.integer(column, number)) {
        // The integer reading worked but gave no number, so there is no id to build on. The text
        // reading below is for columns that the integer reading refuses.
        if (!number) {
            return false;
        }
        out = std::to_string(*number);
        return true;
    }
    std::optional<std::string> text;
    if (!statement.text(column, text) || !text) {
        return false;
    }
    out = std::move(*text);
    return true;
}

// Gives nothing as soon as one of the checked columns cannot be read; the caller then skips this
// row and goes on with the next.
std::optional<HermesMessageRow> read_message_row(const SqliteStatement& statement) {
    HermesMessageRow row;
    if (!id_text(statement, 0, row.id) || !statement.text_or_empty(1, row.role) ||
        !statement.text_or_empty(2, row.content) || !statement.text(3, row.tool_call_id) ||
        !statement.text_or_empty(4, row.tool_calls) || !statement.text(5, row.tool_name) ||
        !statement.integer(7, row.token_count) || !statement.text(8, row.finish_reason) ||
        !statement.text_or_empty(9, row.reasoning) || !statement.text_or_empty(10, row.reasoning_details) ||
        !statement.text_or_empty(11, row.codex_reasoning_items)) {
        return std::nullopt;
    }
    // Read outside the chain above because json() hands back a value rather than a success flag,
    // so the timestamp cannot cause the row to be refused here.
    row.timestamp = statement.json(6);
    return row;
}

// `body`, the trimmed content, after the header "[Hermes tool result]" (with the tool's name, when given).
std::string tool_result_text(const HermesMessageRow& row, std::string body, bool truncate) {
    std::string header = "Hermes tool result";
    // A tool named "shell" gives "[Hermes tool result: shell]".
    if (row.tool_name && !row.tool_name->empty()) {
        header += ": " + *row.tool_name;
    }
    header = "[" + header + "]";
    // The header alone still makes a message, so a tool that returned nothing is not dropped with
    // the empty turns.
    if (body.empty()) {
        return header;
    }
    // Unwraps objects only; plain text, or JSON of another kind such as an array, stays as it was
    // written.
    if (const auto parsed = try_parse_outside_json(body); parsed && parsed->is_object()) {
        // Swapping with a temporary gives the raw text's memory back at once, which clear() need
        // not do. It also leaves the body empty, and the test after the loop takes that to mean
        // that no key matched.
        std::string().swap(body);
        // The first key with a non-blank text wins, in this order: {"output": "", "error": "no
        // such file"} gives "no such file".
        for (std::string_view key : {"output", "result", "content", "text", "error"}) {
            const auto text = json_member_text(*parsed, key);
            if (text && !is_blank(*text)) {
                body = trim_white_space(*text);
                break;
            }
        }
        if (body.empty()) {
            body = compact_json_text(*parsed);
        }
    }
    // The body is cut before the header goes in front, so the header stays whole however long the
    // body is.
    truncate_for_sync_in_place(body, truncate);
    body.insert(0, header + "\n");
    return body;
}

// The text of a turn, made of the row's texts, which it takes over: one may be tens of megabytes, and
// is copied only where it changes form.
std::string turn_text(HermesMessageRow& row, bool truncate) {
    trim_in_place(row.content);
    // Tool rows leave here even when their content is empty, so their other columns are not looked
    // at.
    if (row.role == "tool") {
        return tool_result_text(row, std::move(row.content), truncate);
    }
    // Content wins over the other columns: tool calls and reasoning stored in the same row are
    // then not part of the text.
    if (!row.content.empty()) {
        std::string text = std::move(row.content);
        truncate_for_sync_in_place(text, truncate);
        return text;
    }
    if (trim_in_place(row.tool_calls); !row.tool_calls.empty()) {
        return hermes_labelled_block("Hermes tool call", std::move(row.tool_calls), truncate);
    }
    if (const std::string_view reasoning = trim_white_space(row.reasoning); !reasoning.empty()) {
        std::string text;
        // The 21 extra characters are the two tags, 10 for the opening and 11 for the closing one,
        // so a large text is placed with a single allocation.
        text.reserve(reasoning.size() + 21);
        text += "<thinking>";
        text += reasoning;
        text += "</thinking>";
        truncate_for_sync_in_place(text, truncate);
        return text;
    }
    // The first of the two with any text is used; the other is then ignored.
    for (std::string* details : {&row.reasoning_details, &row.codex_reasoning_items}) {
        if (trim_in_place(*details); !details->empty()) {
            return hermes_labelled_block("Hermes reasoning", std::move(*details), truncate);
        }
    }
    // An empty text makes parse_hermes_session skip the row.
    return "";
}

// Runs after turn_text has moved texts out of the row, so it must keep to the fields which that
// leaves alone. The stored role is kept here because the message itself knows just "user" and
// "assistant". A row with id 7 gets the external id "hermes-message-7".
Json message_metadata(const HermesMessageRow& row) {
    Json metadata = Json::object();
    metadata["external_id"] = "hermes-message-" + row.id;
    metadata["hermes_message_id"] = row.id;
    metadata["hermes_role"] = row.role;
    if (row.tool_call_id) {
        metadata["tool_call_id"] = *row.tool_call_id;
    }
    if (row.tool_name) {
        metadata["tool_name"] = *row.tool_name;
    }
    if (row.token_count) {
        metadata["token_count"] = *row.token_count;
    }
    if (row.finish_reason) {
        metadata["finish_reason"] = *row.finish_reason;
    }
    metadata["source_app"] = "hermes";
    return metadata;
}

// The stored title, when the second statement gives a text.
std::optional<std::string> stored_title(const SqliteConnection& connection,
                                        const std::optional<std::string>& session_id) {
    auto run = run_statement(connection, kTitleSql, session_id);
    const auto* ran = std::get_if<SqliteRun>(&run);
    std::optional<std::string> title;
    // The tests run from left to right: `ran` is null when the query failed, and it must be ruled
    // out before it is followed. Failure, no row and an unreadable column all end as no title.
    if (ran == nullptr || ran->first != SqliteStatement::Step::Row || !ran->statement.text(0, title)) {
        return std::nullopt;
    }
    return title;
}

// Folders given by the caller replace the default places altogether. The order of the result
// matters, since discover_hermes_sessions keeps the first entry it meets for an id.
std::vector<std::string> hermes_candidates(const SessionIo& io, const std::vector<std::string>& session_dirs) {
    std::vector<std::string> candidates;
    if (!session_dirs.empty()) {
        for (const std::string& dir : session_dirs) {
            push_hermes_db_candidate(io.fs, expand_tilde(io.env, dir), candidates);
        }
        return candidates;
    }
    // Taken literally: Hermes itself does not expand "~" in it.
    if (const auto home = io.env.get("HERMES_HOME"); home && !is_blank(*home)) {
        push_hermes_db_candidate(io.fs, join_path(trim_white_space(*home), "state.db"), candidates);
    }
    // Added after HERMES_HOME and not instead of it, so sessions of both databases can be listed.
    push_hermes_db_candidate(io.fs, join_path(user_home_dir(io.env), ".hermes/state.db"), candidates);
    return candidates;
}

}  // namespace

std::string hermes_labelled_block(std::string_view label, std::string text, bool truncate) {
    if (!is_blank(text)) {
        if (const auto parsed = try_parse_outside_json(text)) {
            // Frees the raw text before the compact form is written, so that two large strings are
            // not held at once.
            std::string().swap(text);
            text = compact_json_text(*parsed);
        }
    }
    // Cut before the label is put in front, so the label is not cut and does not count towards the
    // length.
    truncate_for_sync_in_place(text, truncate);
    std::string header = "[";
    header += label;
    header += "]\n";
    text.insert(0, header);
    return text;
}

std::string hermes_session_title(const std::optional<std::string>& first_user_text,
                                 const std::optional<std::string>& source) {
    if (first_user_text) {
        // Once there is a user text the source is not consulted, even when the cut title comes out
        // empty.
        std::string title = truncate_title(*first_user_text, kHermesTitleChars);
        return title.empty() ? "Hermes session" : title;
    }
    if (source && !is_blank(*source)) {
        return "Hermes " + std::string(trim_white_space(*source)) + " session";
    }
    return "Hermes session";
}

SessionResult<ImportedSession> parse_hermes_session(const SessionIo& io, const std::string& path,
                                                    const std::optional<std::string>& session_id, bool truncate) {
    if (!session_id) {
        return SessionError("Hermes SQLite import requires a session_id");
    }
    auto opened = open_session_database(io, path);
    if (std::holds_alternative<SessionError>(opened)) {
        return SessionError("Failed to connect to Hermes database: " + http::decode_utf8_lossy(path));
    }
    // Refers into `opened`, which must therefore outlive the statements run below.
    const SqliteConnection& connection = std::get<SqliteConnection>(opened);
    const std::string not_found = "Session not found in Hermes database: " + *session_id;

    // Doubles as the test that the session exists: a failed query, no row and an unreadable source
    // all give the same "not found" error.
    auto sources = run_statement(connection, kSourceSql, session_id);
    const auto* source_row = std::get_if<SqliteRun>(&sources);
    std::optional<std::string> source;
    if (source_row == nullptr || source_row->first != SqliteStatement::Step::Row ||
        !source_row->statement.text(0, source)) {
        return SessionError(not_found);
    }
    const std::optional<std::string> title = stored_title(connection, session_id);

    auto prepared = OrderedRows::prepare(connection, kHermesMessagesQuery, *session_id);
    auto* rows = std::get_if<OrderedRows>(&prepared);
    // The first step is taken before the loop to tell a query that fails from a session without
    // rows; the latter goes on to the "No valid" error below.
    bool more = rows != nullptr && rows->next();
    if (rows == nullptr || (!more && rows->failed())) {
        return SessionError("Failed to read Hermes messages");
    }

    ImportedSession session;
    std::optional<std::string> first_user_text;
    bool has_user = false;
    for (; more; more = rows->next()) {
        const SqliteStatement& messages = rows->row();
        // A row above the size cap is passed over before its columns are copied, and the import
        // goes on without it.
        if (row_over_record_cap(io, messages, path, "messages row ", 0)) {
            continue;
        }
        auto row = read_message_row(messages);
        if (!row || row->role == "session_meta") {
            continue;
        }
        // Takes the large texts out of the row, so they must not be read from it after this call.
        std::string text = turn_text(*row, truncate);
        trim_in_place(text);
        if (text.empty()) {
            continue;
        }
        const bool user = row->role == "user";
        // Scaffold texts are no use as a title, but they still become messages and still count as
        // user turns. The copy has to be made before `text` is moved into the message.
        if (user && !first_user_text && !is_scaffold_text(text)) {
            first_user_text = text;
        }
        has_user = has_user || user;
        session.messages.push_back(
            build_message_taking(user ? "user" : "assistant", std::move(text), row->timestamp, message_metadata(*row)));
    }
    if (session.messages.empty()) {
        return SessionError("No valid user/assistant/tool messages found in Hermes session");
    }
    if (!has_user) {
        return SessionError("Hermes session needs at least one user message");
    }

    // A stored title of nothing but white space counts as none.
    const std::string trimmed_title = title ? trim_owned_string(*title) : "";
    session.title = !trimmed_title.empty() ? trimmed_title : hermes_session_title(first_user_text, source);
    session.thread_id = *session_id;
    session.source = "hermes";
    if (source && !source->empty()) {
        session.project = *source;
    }
    stamp_session_origin(
        session.metadata.get(),
        {.session_id = *session_id, .app_id_key = "hermes_session_id", .storage = "sqlite", .file_path = path},
        Json::object({{"hermes_source", source ? Json(*source) : Json(nullptr)}}));
    return session;
}

SessionResult<std::vector<DiscoveredSession>> discover_hermes_sessions(const SessionIo& io,
                                                                       const std::optional<std::string>& session_id,
                                                                       const std::vector<std::string>& session_dirs) {
    std::vector<DiscoveredSession> listing;
    TextSet seen_ids;
    const auto failures = for_each_database_row(
        io, hermes_candidates(io, session_dirs), kHermesListingSql, session_id,
        [&](const std::string& path, double modified, const SqliteStatement& row) {
            std::optional<std::string> id;
            std::optional<double> started;
            std::optional<double> ended;
            std::optional<std::int64_t> count;
            if (!row.text(0, id) || !row.number(1, started) || !row.number(2, ended) || !row.integer(3, count)) {
                return;
            }
            // The id is recorded last, after the other tests, so a session without messages does
            // not claim it and a later database can still supply that id. The count test also
            // makes the unsigned cast below sound.
            if (!id || id->empty() || count.value_or(0) <= 0 || !seen_ids.insert(*id).second) {
                return;
            }
            DiscoveredSession entry;
            entry.path = path;
            entry.session_id = std::move(*id);
            // An end of 0 counts as not ended: ended 0 with started 1700000000 gives 1700000000,
            // and neither gives 0.
            entry.updated_at = ended.value_or(0) != 0 ? *ended : started.value_or(0);
            entry.user_message_count = static_cast<std::uint64_t>(*count);
            entry.file_modified_at = modified;
            listing.push_back(std::move(entry));
        });
    if (listing.empty() && !failures.empty()) {
        return database_read_error("Cannot read the Hermes session database", failures,
                                   "Close Hermes and try again. If it stays unreadable the database may be corrupt.");
    }
    // The query ordered the rows of a single database; the joined listing needs its own sort.
    sort_sessions_newest_first(listing);
    return listing;
}

}  // namespace tolv::sessions
