// Listing Pi and OMP session trees: where each application keeps them, and one entry per file whose
// active branch holds a conversation.
#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/output/unicode_text.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/paths.h"
#include "sessions/common/session_times.h"
#include "sessions/pi/pi.h"

namespace tolv::sessions {
namespace {

// The variable's trimmed value when it is set as valid text and not blank.
std::optional<std::string> env_text(const Env& env, const char* name) {
    const auto value = env.get(name);
    if (!value || is_blank(*value)) {
        return std::nullopt;
    }
    return std::string(trim_white_space(*value));
}

}  // namespace

// Roots are returned without checking that they exist. Overlapping ones, such as ~/.pi/agent and
// its own "sessions" folder, do no harm, because `collect_unique_files` gives each file once.
std::vector<std::string> session_tree_default_roots(const Env& env, ClientLabel client) {
    const std::string home = user_home_dir(env);
    std::vector<std::string> roots;
    if (client.name == kPiClient.name) {
        if (auto dir = env_text(env, "PI_CODING_AGENT_SESSION_DIR")) {
            roots.push_back(expand_tilde(env, *dir));
        }
        // This variable is taken literally: the application itself does not expand "~" in it.
        if (auto dir = env_text(env, "PI_CODING_AGENT_DIR")) {
            roots.push_back(join_path(*dir, "sessions"));
        }
        roots.push_back(join_path(home, ".pi/agent/sessions"));
        roots.push_back(join_path(home, ".pi/agent"));
        return roots;
    }
    // Every client other than Pi is handled as OMP from here on, so a third kind of session tree
    // would need its own branch.
    if (auto dir = env_text(env, "OMP_AGENT_SESSION_DIR")) {
        roots.push_back(expand_tilde(env, *dir));
    }
    if (auto dir = env_text(env, "OMP_AGENT_DIR")) {
        roots.push_back(join_path(*dir, "sessions"));
    }
    if (auto dir = env_text(env, "OMP_HOME")) {
        // Unlike `OMP_AGENT_DIR`, this variable names the folder above "agent": /o gives
        // /o/agent/sessions and /o/agent.
        const std::string omp_home = expand_tilde(env, *dir);
        roots.push_back(join_path(omp_home, "agent/sessions"));
        roots.push_back(join_path(omp_home, "agent"));
    }
    roots.push_back(join_path(home, ".omp/agent/sessions"));
    roots.push_back(join_path(home, ".omp/agent"));
    return roots;
}

std::vector<DiscoveredSession> summarize_session_tree_files(const SessionIo& io, std::string_view project,
                                                            const std::optional<std::string>& session_id,
                                                            const std::vector<std::string>& files,
                                                            ClientLabel client) {
    const std::optional<std::string> wanted_dir =
        names_all_projects(project) ? std::nullopt : std::optional<std::string>(normalize_path(project));
    std::vector<DiscoveredSession> listing;
    for (const std::string& path : files) {
        // The whole file is read before any filter applies, because the header is the last header
        // line and may be replaced further down.
        SessionTreeFile file = read_session_tree_file(io, path, client);
        const Json& header = file.header();
        const std::string* header_id = json_member_string_in_place(header, "id");
        // A file whose header has no id is known by its file name, so the id asked for must then
        // equal that name without its extension.
        std::string id = header_id != nullptr ? *header_id : file_stem_text(path);
        if (session_id && id != *session_id) {
            continue;
        }
        const std::string* cwd_text = json_member_string_in_place(header, "cwd");
        const std::optional<std::string> cwd =
            cwd_text != nullptr && !cwd_text->empty() ? std::optional<std::string>(*cwd_text) : std::nullopt;
        // A session without a folder is compared as the empty path; when all projects are asked
        // for, it is listed without a project name or path.
        if (wanted_dir && normalize_path(cwd.value_or(std::string())) != *wanted_dir) {
            continue;
        }
        std::uint64_t users = 0;
        std::uint64_t assistants = 0;
        // The branch is worked out before the conversion, which moves the messages out of `file`.
        // Entries on abandoned branches are not counted.
        const std::vector<std::size_t> branch = session_tree_active_branch(file.entries);
        // The loop binds to a member of the returned branch, which keeps that whole temporary
        // alive until the loop ends.
        for (const ImportedMessage& message : convert_session_tree_branch(file, branch, client).messages) {
            if (message.role == "user") {
                ++users;
            } else if (message.role == "assistant") {
                ++assistants;
            }
        }
        // Such a file is left out because `parse_session_tree` would refuse it: three user
        // messages without an answer, for example, do not make a session.
        if (users == 0 || assistants == 0) {
            continue;
        }
        DiscoveredSession entry;
        entry.path = path;
        entry.session_id = std::move(id);
        if (cwd) {
            entry.project_name = std::string(last_path_component(*cwd));
            entry.project_path = cwd;
        }
        entry.file_modified_at = file_modified_seconds(io.fs, path);
        const std::string* stamp = json_member_string_in_place(header, "timestamp");
        const auto started = stamp != nullptr ? parse_timestamp_seconds(*stamp) : std::nullopt;
        // The start time in the header wins over the file's time. With a header stamp of 100 and a
        // file written at 500, the entry sorts at 100; the file's time serves when the stamp is
        // missing or cannot be parsed.
        entry.updated_at = started.value_or(entry.file_modified_at);
        entry.user_message_count = users;
        entry.assistant_message_count = assistants;
        listing.push_back(std::move(entry));
    }
    sort_sessions_newest_first(listing);
    return listing;
}

SessionResult<std::vector<DiscoveredSession>> discover_session_tree_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs, ClientLabel client) {
    // Given folders replace the default roots entirely. An empty listing is returned as a success
    // here, whereas `discover_paseo_sessions` makes it an error.
    const std::vector<std::string> roots =
        session_dirs.empty() ? session_tree_default_roots(io.env, client) : strings_to_paths(io.env, session_dirs);
    // Each file under its canonical path: the entry's path then names the file whichever root (or
    // link, or relative folder) led to it.
    return summarize_session_tree_files(io, project, session_id,
                                        collect_unique_files(io.fs, roots, has_jsonl_extension, true), client);
}

}  // namespace tolv::sessions
