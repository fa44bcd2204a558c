// Reading and listing Grok sessions. Both stream updates.jsonl line by line: the reader holds the
// messages it builds, the listing only its counters.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/message_text.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"
#include "sessions/common/text_finishing.h"
#include "sessions/grok/grok.h"

namespace tolv::sessions {
namespace {

// Turns the two files of a session folder into either a full import or an entry of the session
// list. Both ways take the id and the working folder from the summary, then stream the updates
// through one record shape and `read_chunk`, so they agree on which lines are message text. The
// import joins neighbouring chunks that share a role and prompt key into one message; the listing
// counts chunks unjoined. Both refuse a session that lacks either side of the conversation, and
// the listing does so by leaving it out.
constexpr std::size_t kPromptTitleChars = 60;
constexpr std::size_t kSummaryTitleChars = 120;
constexpr std::string_view kUserChunk = "user_message_chunk";
constexpr std::string_view kAgentChunk = "agent_message_chunk";

// What the reader and the listing use of an update record: of chunk content only the texts.
constexpr JsonShape::Member kTextMembers[] = {{"text"}};
constexpr JsonShape kTextShape{kTextMembers};
// "_meta" has no shape of its own because `chunk_key` and `chunk_timestamp` look up several of its
// members. A member newly looked up in a record has to be named in these shapes as well.
constexpr JsonShape::Member kUpdateMembers[] = {{"sessionUpdate"}, {"content", &kTextShape}, {"_meta"}};
constexpr JsonShape kUpdateShape{kUpdateMembers};
constexpr JsonShape::Member kParamsMembers[] = {{"update", &kUpdateShape}};
constexpr JsonShape kParamsShape{kParamsMembers};
constexpr JsonShape::Member kRecordMembers[] = {{"params", &kParamsShape}, {"timestamp"}, {"id"}};
constexpr JsonShape kGrokRecordShape{kRecordMembers};

// The session folder of a path given to the reader: its parent, "." for a bare name.
std::string session_dir_of(std::string_view path) {
    const auto parent = parent_path(path);
    return parent && !parent->empty() ? *parent : std::string(".");
}

// A chunk of a user or agent message, as one update line carries it.
struct Chunk {
    // `role` and `kind` view constants, not the record, so they do not depend on its lifetime.
    std::string_view role;
    std::string_view kind;
    std::string text;
    // Borrowed from the record, so it is valid only while that record lives, here during one call
    // of the line callback. Null unless "_meta" is an object.
    const Json* meta = nullptr;
};

// Gives nothing for a line that is no user or agent chunk or whose text is blank. Such a line is
// not counted by the listing, and in the import it does not end the message being joined.
std::optional<Chunk> read_chunk(const Json& record) {
    const Json* params = json_member(record, "params");
    const Json* update = params != nullptr ? json_member(*params, "update") : nullptr;
    if (update == nullptr || !update->is_object()) {
        return std::nullopt;
    }
    const std::string* kind = json_member_string_in_place(*update, "sessionUpdate");
    if (kind == nullptr || (*kind != kUserChunk && *kind != kAgentChunk)) {
        return std::nullopt;
    }
    const Json* content = json_member(*update, "content");
    Chunk chunk;
    chunk.text = content != nullptr ? flatten_content_text(*content) : std::string();
    if (is_blank(chunk.text)) {
        return std::nullopt;
    }
    chunk.kind = *kind == kUserChunk ? kUserChunk : kAgentChunk;
    chunk.role = *kind == kUserChunk ? "user" : "assistant";
    const Json* meta = json_member(*update, "_meta");
    chunk.meta = meta != nullptr && meta->is_object() ? meta : nullptr;
    return chunk;
}

// "promptId" (a string as it is), else "promptIndex" (a string, or an integer within the signed
// 64-bit range), else the line number.
std::string chunk_key(const Chunk& chunk, std::uint64_t line) {
    const std::string key_of_line = std::to_string(line);
    if (chunk.meta == nullptr) {
        return std::string(chunk.role) + ":" + key_of_line;
    }
    if (const std::string* id = json_member_string_in_place(*chunk.meta, "promptId")) {
        return std::string(chunk.role) + ":" + *id;
    }
    if (const Json* index = json_member(*chunk.meta, "promptIndex")) {
        if (index->is_string()) {
            return std::string(chunk.role) + ":" + index->get<std::string>();
        }
        // Tested before `is_number_integer`, which is true for unsigned values too. An index of 7
        // gives "user:7" and -1 gives "user:-1", while 9223372036854775808 is past the signed
        // range and 1.5 is no integer, so both fall through to the line number.
        if (index->is_number_unsigned()) {
            const auto value = index->get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::string(chunk.role) + ":" + std::to_string(value);
            }
        } else if (index->is_number_integer()) {
            return std::string(chunk.role) + ":" + std::to_string(index->get<std::int64_t>());
        }
    }
    return std::string(chunk.role) + ":" + key_of_line;
}

// A time of unknown unit as the whole-second civil text.
std::string epoch_text(const Json& number) {
    return format_epoch_seconds(epoch_seconds_from_number(number.get<double>()));
}

// The message time: the first of the meta's "agentTimestampMs" and "timestampMs" and the record's
// "timestamp" that is a non-blank text (trimmed) or a number (converted); else null.
Json chunk_timestamp(const Chunk& chunk, const Json& record) {
    // The order is the preference: the times in "_meta" win over the line's own.
    const Json* candidates[] = {
        chunk.meta != nullptr ? json_member(*chunk.meta, "agentTimestampMs") : nullptr,
        chunk.meta != nullptr ? json_member(*chunk.meta, "timestampMs") : nullptr,
        json_member(record, "timestamp"),
    };
    for (const Json* candidate : candidates) {
        if (candidate == nullptr) {
            continue;
        }
        if (candidate->is_string()) {
            const std::string_view text = trim_white_space(candidate->get_ref<const std::string&>());
            // A blank text does not end the search: with "agentTimestampMs" of "  " and a numeric
            // "timestampMs", the number is used.
            if (!text.empty()) {
                return Json(std::string(text));
            }
        } else if (candidate->is_number()) {
            return Json(epoch_text(*candidate));
        }
    }
    return Json(nullptr);
}

// Keeps an absent member (null) apart from one that holds an empty string.
Json text_or_null(const std::string* text) {
    return text != nullptr ? Json(*text) : Json(nullptr);
}

// Counts the non-blank user and agent chunks of an updates file, and moves `latest` forward to the
// latest line time.
void count_chunks(const SessionIo& io, const std::string& updates, std::uint64_t& users, std::uint64_t& agents,
                  double& latest) {
    // Counted in locals so that a failure halfway through cannot leave partial counts with the
    // caller.
    std::uint64_t user_count = 0;
    std::uint64_t agent_count = 0;
    const auto failure = for_each_jsonl_object(io, updates, kGrokRecordShape, [&](std::uint64_t, Json& record) {
        // Taken from every record, chunk or not, so other kinds of update also move the session's
        // time forward.
        if (const auto line_time = json_time_seconds(json_member_or_null(record, "timestamp")); line_time && *line_time > latest) {
            latest = *line_time;
        }
        if (const auto chunk = read_chunk(record)) {
            ++(chunk->role == "user" ? user_count : agent_count);
        }
    });
    // An updates file that cannot be read whole counts nothing.
    users = failure ? 0 : user_count;
    agents = failure ? 0 : agent_count;
}

}  // namespace

std::string grok_summary_cwd(const Json& summary) {
    if (const Json* info = json_member(summary, "info"); info != nullptr && info->is_object()) {
        // A string here decides even when it is empty; the top-level "cwd" is then not consulted.
        if (const std::string* cwd = json_member_string_in_place(*info, "cwd")) {
            return *cwd;
        }
    }
    const std::string* cwd = json_member_string_in_place(summary, "cwd");
    return cwd != nullptr ? *cwd : std::string();
}

std::string grok_session_id(const Json& summary, std::string_view summary_path) {
    if (const Json* info = json_member(summary, "info"); info != nullptr && info->is_object()) {
        if (auto id = first_string_field(*info, {"id"})) {
            return *id;
        }
    }
    if (auto id = first_string_field(summary, {"session_id", "sessionId"})) {
        return *id;
    }
    const auto dir = parent_path(summary_path);
    const auto name = dir ? file_name_of(*dir) : std::nullopt;
    // For "/g/s1/summary.json" the name is "s1". A folder known only as "." or ".." names no
    // session, and a name that is not UTF-8 cannot go into the JSON metadata the id ends up in;
    // these give an empty id.
    if (!name || *name == "." || *name == ".." || !is_valid_utf8(*name)) {
        return {};
    }
    return std::string(*name);
}

std::string grok_session_title(const std::optional<std::string>& first_prompt,
                               const std::optional<std::string>& working_dir) {
    if (first_prompt) {
        return truncate_title(*first_prompt, kPromptTitleChars);
    }
    // Callers pass no value, rather than an empty string, for an unknown folder; an empty one
    // would give a title ending after "Grok: ".
    if (!working_dir) {
        return "Grok Session";
    }
    return "Grok: " + std::string(last_path_component(*working_dir));
}

// The summary only describes the session and no error is returned on its account: the id, title
// and metadata have fallbacks for what it lacks. The messages come from the updates file alone, so
// its failures end the import.
SessionResult<ImportedSession> parse_grok_session(const SessionIo& io, const std::string& path) {
    const std::string dir = session_dir_of(path);
    const std::string summary_path = join_path(dir, "summary.json");
    const std::string updates_path = join_path(dir, "updates.jsonl");
    const Json summary = read_json_object_file(io, summary_path);
    const std::string session_id = grok_session_id(summary, summary_path);
    std::optional<std::string> working_dir = grok_summary_cwd(summary);
    if (working_dir->empty()) {
        working_dir.reset();
    }
    // Asked before streaming, so that a missing file gets its own message instead of "Cannot read
    // Grok updates".
    if (!io.fs.info_following(updates_path).exists()) {
        return SessionError("Grok updates file not found: " + http::decode_utf8_lossy(updates_path));
    }

    ImportedSession session;
    std::optional<std::string> title_source;
    std::vector<ImportedMessage>& messages = session.messages;
    std::string last_key;  // the chunk key of the last message
    auto failure = for_each_jsonl_object(io, updates_path, kGrokRecordShape, [&](std::uint64_t line, Json& record) {
        auto chunk = read_chunk(record);
        if (!chunk) {
            return;
        }
        std::string key = chunk_key(*chunk, line);
        // Done before the joining below, which returns early: when a message opens with a scaffold
        // chunk, a later chunk of the same message can still supply the title.
        if (!title_source && chunk->role == "user") {
            const std::string_view trimmed = trim_white_space(chunk->text);
            if (!is_scaffold_text(trimmed)) {
                title_source = std::string(trimmed);
            }
        }
        if (!messages.empty() && messages.back().role == chunk->role && last_key == key) {
            messages.back().content += chunk->text;
            return;
        }
        // Copied before `key` is moved into the metadata below.
        last_key = key;
        Json metadata = Json::object();
        metadata["external_id"] = "grok-update-" + std::to_string(line);
        metadata["grok_chunk_key"] = std::move(key);
        metadata["grok_session_update"] = chunk->kind;
        metadata["grok_event_id"] = json_member_or_null(record, "id");
        metadata["source_app"] = "grok";
        messages.push_back(
            build_message(chunk->role, chunk->text, chunk_timestamp(*chunk, record), std::move(metadata)));
    });
    // The messages gathered before the failure are dropped with the local session.
    if (failure) {
        return std::move(*failure).prefixed("Cannot read Grok updates: ");
    }
    if (messages.empty()) {
        return SessionError("No valid user/assistant messages found in Grok session");
    }
    if (!has_message_role(messages, "user") || !has_message_role(messages, "assistant")) {
        return SessionError("Grok session needs at least one user and one assistant message");
    }

    // The summary's own title wins over the first prompt; one that is absent, blank or no string
    // leaves the choice to `grok_session_title`.
    const std::string* summary_text = json_member_string_in_place(summary, "session_summary");
    if (summary_text != nullptr && !is_blank(*summary_text)) {
        session.title = std::string(first_chars(trim_white_space(*summary_text), kSummaryTitleChars));
    } else {
        session.title = grok_session_title(title_source, working_dir);
    }
    session.thread_id = "grok-" + session_id;
    session.source = "grok";
    session.workspace = working_dir;
    Json& metadata = session.metadata.get();
    stamp_session_origin(metadata, {.session_id = session_id, .app_id_key = "grok_session_id", .file_path = path},
                         Json::object({
                             {"cwd", working_dir ? Json(*working_dir) : Json(nullptr)},
                             {"model", text_or_null(json_member_string_in_place(summary, "current_model_id"))},
                             {"agent_name", text_or_null(json_member_string_in_place(summary, "agent_name"))},
                             {"created_at", json_member_or_null(summary, "created_at")},
                             {"updated_at", json_member_or_null(summary, "updated_at")},
                         }));
    // Recorded separately because `file_path` is the path the caller gave, which may be another
    // file of the folder.
    metadata["updates_file_path"] = http::decode_utf8_lossy(updates_path);
    return session;
}

SessionResult<std::vector<DiscoveredSession>> discover_grok_sessions(const SessionIo& io, std::string_view project,
                                                                     const std::optional<std::string>& session_id) {
    const std::string grok_home = env_path_or_default(io.env, "GROK_HOME", join_path(user_home_dir(io.env), ".grok"));
    const std::string sessions_dir = join_path(grok_home, "sessions");
    if (io.fs.info_following(sessions_dir).type != FileType::Directory) {
        return SessionError("Grok sessions directory not found: " + http::decode_utf8_lossy(sessions_dir),
                            "Make sure Grok has created sessions");
    }
    // Left empty for all projects, which switches off the project test below.
    TextSet project_filter;
    if (!names_all_projects(project)) {
        insert_normalized_paths(project_path_variants(io.fs, io.env, project), project_filter);
    }

    // Session folders lie two levels down: a group folder, then the session's own.
    std::vector<std::string> summaries;
    DirListing groups(io.fs, sessions_dir);
    while (const auto group = groups.next()) {
        if (group->type != FileType::Directory) {
            continue;
        }
        DirListing folders(io.fs, groups.path_of(*group));
        while (const auto folder = folders.next()) {
            if (folder->type != FileType::Directory) {
                continue;
            }
            std::string summary = join_path(folders.path_of(*folder), "summary.json");
            if (io.fs.info_following(summary).type == FileType::Regular) {
                summaries.push_back(std::move(summary));
            }
        }
    }

    std::vector<DiscoveredSession> listing;
    for (std::string& summary_path : summaries) {
        const Json summary = read_json_object_file(io, summary_path);
        std::string id = grok_session_id(summary, summary_path);
        // The id and project are tested from the summary first, so the updates file, which may be
        // long, is streamed only for sessions that match.
        if (session_id && id != *session_id) {
            continue;
        }
        if (!project_filter.empty() && !project_filter.contains(normalize_path(grok_summary_cwd(summary)))) {
            continue;
        }
        const std::string updates = join_path(session_dir_of(summary_path), "updates.jsonl");
        // The file's modification time is the starting point and line times only move it forward:
        // 1000 with a line at 1200 gives 1200, with a line at 900 it stays 1000.
        double latest = file_modified_seconds(io.fs, updates);
        std::uint64_t users = 0;
        std::uint64_t agents = 0;
        count_chunks(io, updates, users, agents, latest);
        if (users == 0 || agents == 0) {
            continue;
        }
        // Read before `summary_path` is moved into the entry below.
        const double modified = file_modified_seconds(io.fs, summary_path);
        const auto stated = json_time_seconds(json_member_or_null(summary, "updated_at"));
        DiscoveredSession& entry =
            add_found_session(listing, std::move(summary_path), std::move(id), modified, {users, agents});
        // A stated time wins even over a later line time: 500 stated and 1200 latest gives 500.
        // Zero counts as unknown in both, and when neither is known the entry stays as
        // `add_found_session` made it.
        if (stated && *stated != 0) {
            entry.updated_at = *stated;
        } else if (latest != 0) {
            entry.updated_at = latest;
        }
    }
    return newest_first(std::move(listing));
}

}  // namespace tolv::sessions
