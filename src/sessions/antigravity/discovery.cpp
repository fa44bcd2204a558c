// Listing Antigravity conversations from official transcripts and decoded exports.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/json/shaped_json.h"
#include "core/output/unicode_text.h"
#include "sessions/antigravity/antigravity_discovery.h"
#include "sessions/antigravity/antigravity_reader.h"
#include "sessions/common/file_search.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/message_text.h"
#include "sessions/common/orderings.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"

namespace tolv::sessions {
namespace {

// Chooses the folders to search, collects candidate files from them and lets one `Search` judge
// each against the project and the wanted id. Transcripts go first: each one listed records its
// conversation id, and an export of the same conversation is then skipped. Both passes append to
// one listing, which is sorted newest first at the end. An empty listing is turned into an error
// that carries the hint below.
constexpr std::string_view kAntigravityNotFoundHint =
    "For current Antigravity CLI/2.0 sessions, keep the official "
    "`brain/<conversationId>/.system_generated/logs/transcript.jsonl` files in place and retry. For older "
    "cache-only history, run `antigravity-trajectory extract-all --format json --output-dir <dir>`, then pass "
    "that directory with `--session-dir`.";

// The count in `add_transcript` reads just these members, so a further member it is to look at has
// to be named here too.
constexpr JsonShape::Member kEventMembers[] = {{"source"}, {"type"}};
constexpr JsonShape kEventShape{kEventMembers};

// The files the roots name or hold that pass `keep`, each once (by canonical path), in path order.
std::vector<std::string> collect_root_files(const FileSystem& fs, const std::vector<std::string>& roots,
                                            bool (*keep)(std::string_view)) {
    std::vector<std::string> files = collect_unique_files(fs, roots, keep, true);
    // Path order decides between duplicates: of two exports with one cascade id, the first in this
    // order is listed and the later one dropped.
    sort_paths(files);
    return files;
}

// State of one discovery run. `io` and `project` are borrowed, so a `Search` must not outlive the
// call that made it. `wanted_id`, when set, is trimmed and not blank. `seen_conversations` gets an
// id only when its entry goes into `listing`, so a rejected transcript does not keep out an export
// of the same conversation.
struct Search {
    const SessionIo& io;
    std::string_view project;
    std::optional<std::string> wanted_id;
    TextSet seen_conversations;
    std::vector<DiscoveredSession> listing;

    // Passes on only whether an id is wanted; comparing the id itself is left to the two callers.
    bool accepts(const std::vector<std::string>& workspaces) const {
        return project_matches_any_path(io.fs, io.env, project, workspaces, wanted_id.has_value());
    }

    // The tests run from cheap to costly: the path gives the id, the history file gives the
    // workspaces, and the transcript itself is read only for a conversation that passed both.
    void add_transcript(std::string path) {
        const auto id = antigravity_conversation_id(path);
        if (!id || (wanted_id && *wanted_id != *id)) {
            return;
        }
        const auto app_dir = antigravity_app_dir(path);
        const std::optional<Json> history = app_dir ? read_antigravity_history(io, *app_dir, *id) : std::nullopt;
        // With no application folder or no history record the workspace list is empty, and the
        // project test is made on that empty list.
        if (!accepts(antigravity_workspace_paths(history))) {
            return;
        }
        // Lines are told apart by the same source and type test as in the reader's
        // `transcript_message`, but the content is not looked at: a prompt of blanks counts here
        // and yields no message there.
        std::uint64_t users = 0;
        std::uint64_t assistants = 0;
        // A read error ends the count with what was counted.
        for_each_jsonl_object(io, path, kEventShape, [&](std::uint64_t, Json& event) {
            const std::string* source = json_member_string_in_place(event, "source");
            const std::string* type = json_member_string_in_place(event, "type");
            if (source != nullptr && *source == "USER_EXPLICIT") {
                ++users;
            } else if (source != nullptr && *source == "MODEL" && type != nullptr && *type == "PLANNER_RESPONSE") {
                ++assistants;
            }
        });
        if (users == 0 && assistants == 0) {
            return;
        }
        DiscoveredSession entry;
        entry.file_modified_at = file_modified_seconds(io.fs, path);
        // Needs `file_modified_at` from the line above, which stands in when there is no history
        // record or its timestamp gives no time.
        entry.updated_at =
            json_time_seconds(history ? json_member_or_null(*history, "timestamp") : Json(nullptr)).value_or(entry.file_modified_at);
        entry.user_message_count = users;
        entry.assistant_message_count = assistants;
        entry.session_id = *id;
        entry.path = std::move(path);
        seen_conversations.insert(*id);
        listing.push_back(std::move(entry));
    }

    // The pointers taken here lead into `document`, which therefore has to stay alive and
    // unchanged to the end of the method.
    void add_export(std::string path) {
        const Json document = read_json_object_file(io, path);
        const Json* session = json_member(document, "session");
        const std::string* cascade = session != nullptr ? json_member_string_in_place(*session, "cascade_id") : nullptr;
        if (cascade == nullptr || is_blank(*cascade)) {
            return;
        }
        const std::string id(trim_white_space(*cascade));
        // Stops an export whose conversation is already listed, whether from a transcript or from
        // an earlier export.
        if (seen_conversations.contains(id)) {
            return;
        }
        const Json* steps = json_member(document, "steps");
        if (steps == nullptr || !steps->is_array() || (wanted_id && *wanted_id != id)) {
            return;
        }
        // An export names its workspaces itself, so no history file is consulted.
        const Json* listed = json_member(*session, "workspace_paths");
        if (!accepts(listed != nullptr ? collect_nonempty_strings(*listed) : std::vector<std::string>{})) {
            return;
        }
        DiscoveredSession entry;
        // Tool and error steps are not counted although the reader renders them: a user input, a
        // file view and a planner response give one user and one assistant message.
        for (const Json& step : *steps) {
            const std::string* type = json_member_string_in_place(step, "type");
            if (type != nullptr && *type == "CORTEX_STEP_TYPE_USER_INPUT") {
                ++entry.user_message_count;
            } else if (type != nullptr && *type == "CORTEX_STEP_TYPE_PLANNER_RESPONSE") {
                ++entry.assistant_message_count;
            }
        }
        entry.file_modified_at = file_modified_seconds(io.fs, path);
        entry.updated_at = json_time_seconds(json_member_or_null(*session, "last_modified")).value_or(entry.file_modified_at);
        entry.session_id = id;
        entry.path = std::move(path);
        seen_conversations.insert(id);
        listing.push_back(std::move(entry));
    }
};

}  // namespace

// Folders given by the caller win over the environment variable, and that wins over the two
// default folders under the home directory. A blank `session_id` counts as none.
SessionResult<std::vector<DiscoveredSession>> discover_antigravity_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs) {
    Search search{io, project, std::nullopt, {}, {}};
    if (session_id && !is_blank(*session_id)) {
        search.wanted_id = std::string(trim_white_space(*session_id));
    }
    std::vector<std::string> roots;
    // Stays true for folders named by the caller or the environment; the default folders are
    // searched for transcripts alone.
    bool exports = true;
    const auto export_dir = io.env.get("TOLV_ANTIGRAVITY_EXPORT_DIR");
    if (!session_dirs.empty()) {
        roots = strings_to_paths(io.env, session_dirs);
    } else if (export_dir && !is_blank(*export_dir)) {
        roots.push_back(expand_tilde(io.env, trim_white_space(*export_dir)));
    } else {
        const std::string home = user_home_dir(io.env);
        roots.push_back(join_path(home, ".gemini/antigravity-cli"));
        roots.push_back(join_path(home, ".gemini/antigravity"));
        exports = false;
    }
    for (std::string& path : collect_root_files(io.fs, roots, is_transcript_jsonl_file)) {
        search.add_transcript(std::move(path));
    }
    if (exports) {
        for (std::string& path : collect_root_files(io.fs, roots, is_json_export_file)) {
            search.add_export(std::move(path));
        }
    }
    // Only the project-wide failure sets `not_found`; the error for one wanted id is returned
    // without setting it.
    if (search.listing.empty()) {
        if (search.wanted_id) {
            return SessionError("Antigravity session " + *search.wanted_id +
                                    " was not found in official transcripts or decoded exports",
                                std::string(kAntigravityNotFoundHint));
        }
        SessionError error("No Antigravity sessions found for project: " + std::string(project),
                           std::string(kAntigravityNotFoundHint));
        error.not_found = true;
        return error;
    }
    sort_sessions_newest_first(search.listing);
    // `listing` is a member of a local object, so without the move the return would copy the
    // vector.
    return std::move(search.listing);
}

}  // namespace tolv::sessions
