/*
 * Turns one session stored in SQLite into user and assistant messages, and lists the sessions such
 * databases hold. An import goes in a fixed order: the session row names the last node of the
 * chain, the session's nodes are loaded into a map, parent links are followed from that node to
 * the root and the result is reversed, and then each node's JSON becomes a message or is dropped.
 * The chain points into the map, so the map must stay in place until the messages are built.
 * Listing parses no messages and takes its counts from a grouped query.
 */
#include "sessions/devin_cli/devin_cli.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/orderings.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"
#include "sessions/common/sqlite_statement.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

// Applies only to a title made from the first prompt; a title stored in the session row is used at
// full length.
constexpr std::size_t kDevinCliTitleChars = 120;
// Shared by the two errors that may pass with time: no selected chain yet, and no user message
// yet.
constexpr std::string_view kFlushingHint = "The session may still be flushing. Retry after the turn completes.";

// The column order is a contract: query_devin_session_row reads these columns by position, 0 to 5.
constexpr std::string_view kSessionSql =
    "SELECT working_directory, backend_type, model, agent_mode, title, main_chain_id FROM sessions WHERE id = ?1";
// read_nodes reads these columns by position, 0 to 3, so a change of order here needs the same
// change there.
constexpr OrderedQuery kNodesQuery{.columns = "node_id, parent_node_id, chat_message, created_at",
                                   .table = "message_nodes",
                                   .filter = "session_id = ?1",
                                   .order = "row_id ASC"};
// The LEFT JOIN keeps sessions without nodes, and COUNT(m.row_id) gives 0 for them because it
// skips NULL; the listing callback then drops them. A NULL ?1 switches the id test off, so one
// statement serves both a single session and all of them.
constexpr std::string_view kDevinListingSql =
    "SELECT s.id, s.working_directory, s.created_at, s.last_activity_at, COUNT(m.row_id) FROM sessions s LEFT JOIN "
    "message_nodes m ON m.session_id = s.id WHERE s.hidden = 0 AND (?1 IS NULL OR s.id = ?1) GROUP BY s.id ORDER "
    "BY s.last_activity_at DESC";

// A node without a parent is a root and ends the walk. The message is raw JSON text, left empty
// when its row was over the record cap.
struct DevinMessageNode {
    std::optional<std::int64_t> parent_node_id;
    std::string chat_message;
    std::int64_t created_at = 0;
};

// The node is borrowed from the map read_nodes returned. The pointer is not const because
// chain_message empties the node's text.
struct ChainElement {
    std::int64_t node_id = 0;
    DevinMessageNode* node = nullptr;
};

// A column that must hold text (NULL not allowed).
bool required_text(const SqliteStatement& statement, int column, std::string& out) {
    std::optional<std::string> text;
    if (!statement.text(column, text) || !text) {
        return false;
    }
    out = std::move(*text);
    return true;
}

// NULL fails just as a value of another type does, and `out` is then left as it was. A stored 0 is
// a valid value.
bool required_integer(const SqliteStatement& statement, int column, std::int64_t& out) {
    std::optional<std::int64_t> value;
    if (!statement.integer(column, value) || !value) {
        return false;
    }
    out = *value;
    return true;
}

// The nodes of the rows from the one `rows` is on. A node whose row is longer than the record cap keeps
// its place in the tree without its message (the chain through it stays whole), and the run is told.
DevinNodeMap<DevinMessageNode> read_nodes(const SessionIo& io, const std::string& database, OrderedRows& rows) {
    DevinNodeMap<DevinMessageNode> nodes;
    // The caller has already stepped to the first row, so the body runs before next(); a plain
    // while loop on next() would lose that row.
    do {
        const SqliteStatement& statement = rows.row();
        std::int64_t node_id = 0;
        DevinMessageNode node;
        // Settled before the columns are read, so that the message text of an overlong row is
        // never fetched below.
        const bool too_long = row_over_record_cap(io, statement, database, "message_nodes row ", 0);
        // A row with an unusable column is skipped and the reading goes on. If the selected chain
        // needs that node, walk_chain reports it as missing. A NULL parent is accepted.
        if (!required_integer(statement, 0, node_id) || !statement.integer(1, node.parent_node_id) ||
            (!too_long && !required_text(statement, 2, node.chat_message)) ||
            !required_integer(statement, 3, node.created_at)) {
            continue;
        }
        devin_node_map_insert(nodes, node_id, std::move(node));
    } while (rows.next());
    return nodes;
}

// The selected chain from its root to the node `last`.
SessionResult<std::vector<ChainElement>> walk_chain(DevinNodeMap<DevinMessageNode>& nodes, std::int64_t last) {
    std::vector<ChainElement> chain;
    DevinVisitedIds visited;
    std::optional<std::int64_t> current = last;
    while (current) {
        // An id met twice means the parent links form a loop. With 7 -> 4 -> 7 the second 7 cannot
        // be inserted, and the walk ends in an error where it would otherwise run forever.
        if (!devin_node_set_insert(visited, *current)) {
            return SessionError("Devin message tree contains a cycle");
        }
        const auto found = nodes.find(*current);
        // A missing ancestor fails the whole import, so a conversation cut off at its start is not
        // passed on as complete.
        if (found == nodes.end()) {
            return SessionError("Devin selected message chain references missing node " + std::to_string(*current));
        }
        // Holds the address of the node inside the map, without copying its message.
        chain.push_back({*current, &found->second});
        current = found->second.parent_node_id;
    }
    // The walk goes from the last node upwards: 7, 4, 1 is turned into 1, 4, 7, the order of the
    // conversation.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The node's text is handed on as it is read (a message may be tens of megabytes): its JSON is let go
// once parsed, the content taken out of the tree.
std::optional<ImportedMessage> chain_message(const ChainElement& element, std::optional<std::string>& first_prompt) {
    auto chat = try_parse_outside_json(element.node->chat_message);
    // Swapping with an empty string gives the buffer back at once, which clear() need not do. The
    // raw text is gone afterwards, so an element can be converted only once.
    std::string().swap(element.node->chat_message);
    // This also drops the nodes of overlong rows: they kept an empty text, which is not valid
    // JSON.
    if (!chat) {
        return std::nullopt;
    }
    const auto role = json_member_text(*chat, "role");
    // Nodes with another role, such as "system", stay links of the chain but give no message.
    if (!role || (*role != "user" && *role != "assistant")) {
        return std::nullopt;
    }
    const auto content = chat->find("content");
    if (content == chat->end()) {
        return std::nullopt;
    }
    // Only the content is moved out of the tree; message_id is still read from it further down.
    std::string text = json_value_text(std::move(*content));
    if (text.empty()) {
        return std::nullopt;
    }
    // Copied before `text` is moved into the message. Since the chain runs from the root, this is
    // the earliest user text that is not scaffold.
    if (*role == "user" && !first_prompt && !is_scaffold_text(text)) {
        first_prompt = text;
    }
    // A missing or blank id is replaced by the node id: node 12 without one gets the external id
    // "devin-message-12".
    const auto stored_id = json_member_text(*chat, "message_id");
    const std::string message_id =
        stored_id && !is_blank(*stored_id) ? std::string(*stored_id) : std::to_string(element.node_id);
    Json metadata = Json::object();
    metadata["external_id"] = "devin-message-" + message_id;
    metadata["devin_message_id"] = message_id;
    metadata["devin_node_id"] = element.node_id;
    metadata["source_app"] = "devin";
    // The time comes from the created_at column of the row, not from the message JSON.
    return build_message_taking(*role, std::move(text), Json(element.node->created_at), std::move(metadata));
}

// Given folders or files replace the default places completely; the two are not combined.
std::vector<std::string> devin_candidates(const SessionIo& io, const std::vector<std::string>& session_dirs) {
    std::vector<std::string> candidates;
    if (!session_dirs.empty()) {
        for (const std::string& dir : session_dirs) {
            push_devin_db_candidate(io.fs, expand_tilde(io.env, dir), candidates);
        }
        return candidates;
    }
    // LOCALAPPDATA on Windows; its counterpart here is the data folder of XDG.
    std::string base;
    // The variable decides, not the platform: wherever LOCALAPPDATA is set, the XDG folder is not
    // consulted.
    if (const auto local = io.env.get("LOCALAPPDATA")) {
        base = *local;
    } else {
        base = env_path_or_default(io.env, "XDG_DATA_HOME", join_path(user_home_dir(io.env), ".local/share"));
    }
    // Both install folders are offered, so sessions of either one can be listed.
    push_devin_db_candidate(io.fs, join_path(base, "devin/cli/sessions.db"), candidates);
    push_devin_db_candidate(io.fs, join_path(base, "devin/cli-next/sessions.db"), candidates);
    return candidates;
}

}  // namespace

SessionResult<DevinSessionRow> query_devin_session_row(SqliteStatement& statement, const std::string& session_id) {
    // The id is bound as ?1 and must be in place before the first step runs the query.
    statement.bind_text(1, session_id);
    switch (statement.step()) {
        case SqliteStatement::Step::Row: break;
        case SqliteStatement::Step::Done: return SessionError("no rows returned");
        case SqliteStatement::Step::Failed: return SessionError("the session row could not be read");
    }
    DevinSessionRow row;
    // The checks stop at the first unusable column, and the error names that one. The title and
    // the main chain are read without the required_ helpers because NULL is allowed for them.
    const char* wrong = nullptr;
    if (!required_text(statement, 0, row.working_directory)) {
        wrong = "working_directory";
    } else if (!required_text(statement, 1, row.backend_type)) {
        wrong = "backend_type";
    } else if (!required_text(statement, 2, row.model)) {
        wrong = "model";
    } else if (!required_text(statement, 3, row.agent_mode)) {
        wrong = "agent_mode";
    } else if (!statement.text(4, row.title)) {
        wrong = "title";
    } else if (!statement.integer(5, row.main_chain_id)) {
        wrong = "main_chain_id";
    }
    if (wrong != nullptr) {
        return SessionError("invalid column type for " + std::string(wrong));
    }
    return row;
}

std::string devin_default_title() {
    return "Devin session";
}

SessionResult<ImportedSession> parse_devin_cli_session(const SessionIo& io, const std::string& path,
                                                       const std::optional<std::string>& session_id) {
    // One database holds many sessions, so the path alone does not say which to import.
    if (!session_id) {
        return SessionError("Devin SQLite import requires a session_id");
    }
    // Owns the connection that the statements below work on. It is declared before them and so is
    // destroyed after them.
    auto opened = open_session_database(io, path);
    if (auto* failure = std::get_if<SessionError>(&opened)) {
        return std::move(*failure).prefixed("Failed to read Devin database: ");
    }
    const SqliteConnection& connection = std::get<SqliteConnection>(opened);

    auto session_statement = SqliteStatement::prepare(connection, kSessionSql);
    if (std::holds_alternative<SessionError>(session_statement)) {
        return SessionError("Devin session not found: " + *session_id);
    }
    // The reason query_devin_session_row gives is replaced by a message naming the requested id.
    auto queried = query_devin_session_row(std::get<SqliteStatement>(session_statement), *session_id);
    if (std::holds_alternative<SessionError>(queried)) {
        return SessionError("Devin session not found: " + *session_id);
    }
    const DevinSessionRow& row = std::get<DevinSessionRow>(queried);

    auto prepared = OrderedRows::prepare(connection, kNodesQuery, *session_id);
    // The query names the table and columns of message_nodes, so a failure to prepare it is
    // reported as an unsupported schema, with the cause attached.
    if (const auto* failure = std::get_if<SessionError>(&prepared)) {
        return SessionError("Devin sessions.db schema is not supported: " + failure->message,
                            "Update tolv or report the Devin CLI version. No conversation was imported.");
    }
    auto& rows = std::get<OrderedRows>(prepared);
    DevinNodeMap<DevinMessageNode> nodes;
    // No first row can mean two things: failed() tells a read error from a session without nodes.
    // The latter leaves the map empty and ends in the error about the selected chain.
    if (rows.next()) {
        nodes = read_nodes(io, path, rows);
    } else if (rows.failed()) {
        return SessionError("Failed to read Devin messages: " + connection.failure_text());
    }

    // A NULL chain id and an id with no loaded node are treated alike, as a session still being
    // written. After this test the missing-node error of walk_chain can only concern an ancestor.
    if (!row.main_chain_id || !devin_node_set_contains(nodes, *row.main_chain_id)) {
        return SessionError("Devin session has no selected message chain yet", std::string(kFlushingHint));
    }
    auto walked = walk_chain(nodes, *row.main_chain_id);
    if (auto* error = std::get_if<SessionError>(&walked)) {
        return std::move(*error);
    }

    ImportedSession session;
    std::optional<std::string> first_prompt;
    // The same `first_prompt` goes through every call, so a later user message does not replace
    // the one already found.
    for (const ChainElement& element : std::get<std::vector<ChainElement>>(walked)) {
        if (auto message = chain_message(element, first_prompt)) {
            session.messages.push_back(std::move(*message));
        }
    }
    // A chain of assistant messages alone is refused, with the hint to retry later.
    if (!has_message_role(session.messages, "user")) {
        return SessionError("Devin transcript has no user messages yet", std::string(kFlushingHint));
    }

    // A stored title of white space alone counts as none, and the first prompt is tried next.
    const std::string stored_title = row.title ? std::string(trim_white_space(*row.title)) : "";
    if (!stored_title.empty()) {
        session.title = stored_title;
    } else if (first_prompt) {
        session.title = truncate_title(*first_prompt, kDevinCliTitleChars);
    } else {
        session.title = devin_default_title();
    }
    // The thread id carries the slug of the session id; the metadata below keeps the id unchanged.
    session.thread_id = "devin-cli-" + slugify(*session_id);
    session.source = "devin";
    session.project = row.working_directory;
    session.workspace = row.working_directory;
    Json& metadata = session.metadata.get();
    stamp_session_origin(metadata, {.session_id = *session_id,
                                    .app_id_key = "devin_session_id",
                                    .source_app = "devin",
                                    .storage = "sqlite",
                                    .file_path = path});
    metadata["working_directory"] = row.working_directory;
    metadata["backend_type"] = row.backend_type;
    metadata["model"] = row.model;
    metadata["agent_mode"] = row.agent_mode;
    // Must agree with the role test in chain_message, which lets just these two through.
    metadata["captured_roles"] = Json::array({"user", "assistant"});
    return session;
}

SessionResult<std::vector<DiscoveredSession>> discover_devin_cli_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs) {
    // Stays empty when every project is wanted, which turns the directory test in the callback
    // off.
    std::optional<std::string> filter;
    if (!names_all_projects(project)) {
        // The stored directory is normalized in the same way before the comparison, so two
        // spellings with the same normal form match.
        filter = normalize_path(project);
    }
    std::vector<DiscoveredSession> listing;
    const auto failures = for_each_database_row(
        io, devin_candidates(io, session_dirs), kDevinListingSql, session_id,
        [&](const std::string& path, double, const SqliteStatement& row) {
            DiscoveredSession entry;
            std::string directory;
            std::int64_t created = 0;
            std::int64_t last_activity = 0;
            std::int64_t count = 0;
            // A row with NULL or a wrong type in one of these columns is left out without failing
            // the listing.
            if (!required_text(row, 0, entry.session_id) || !required_text(row, 1, directory) ||
                !required_integer(row, 2, created) || !required_integer(row, 3, last_activity) ||
                !required_integer(row, 4, count)) {
                return;
            }
            if (count <= 0 || (filter && normalize_path(directory) != *filter)) {
                return;
            }
            // This is the database, which its sessions share; only together with session_id does
            // it point to one conversation.
            entry.path = path;
            // The copy has to come first, because the next line moves the directory away.
            entry.project_name = directory;
            entry.project_path = std::move(directory);
            entry.updated_at = epoch_seconds_from_number(static_cast<double>(last_activity));
            // The row's creation time is used here, not the time of the database file, which would
            // be the same for all its sessions.
            entry.file_modified_at = epoch_seconds_from_number(static_cast<double>(created));
            entry.user_message_count = static_cast<std::uint64_t>(count);
            listing.push_back(std::move(entry));
        });
    if (listing.empty() && !failures.empty()) {
        return database_read_error("Cannot read the Devin session database", failures,
                                   "Close Devin CLI/Desktop and retry. This importer supports the verified Devin CLI "
                                   "sessions.db schema; report the CLI version if the schema changed.");
    }
    // The SQL orders the rows within one database only; sorting again merges the sessions of
    // several databases into one order.
    sort_sessions_newest_first(listing);
    return listing;
}

}  // namespace tolv::sessions
