// Reading and listing CodeBuddy and WorkBuddy transcripts; the two applications differ only in names.
#include <nlohmann/json.hpp>

#include "core/http/body_text.h"
#include "sessions/codebuddy/codebuddy.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"

namespace tolv::sessions {
namespace {

constexpr std::size_t kCodebuddyTitleChars = 120;

bool is_workbuddy(std::string_view client) {
    return client == "workbuddy";
}

// The folder right below the last "projects" component of the path.
std::optional<std::string> project_hash_of(std::string_view path) {
    // Works on whole components, so a folder such as "my-projects" does not match.
    const std::vector<std::string> components = path_component_strings(path);
    // Runs from the end so that the deepest "projects" wins:
    // "/home/u/projects/x/.codebuddy/projects/abc/s.jsonl" gives "abc", not "x". The index is
    // unsigned, so it is tested before it is decremented; this visits component 0 and does nothing
    // for an empty list.
    for (std::size_t i = components.size(); i-- > 0;) {
        if (components[i] == "projects") {
            // With nothing below the last "projects" the search ends here; an earlier "projects"
            // is not tried instead.
            if (i + 1 == components.size()) {
                return std::nullopt;
            }
            // The name ends up in the JSON metadata, which needs valid UTF-8, while a path may
            // hold other bytes.
            return http::decode_utf8_lossy(components[i + 1]);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view buddy_app_name(std::string_view client) {
    return is_workbuddy(client) ? "WorkBuddy" : "CodeBuddy";
}

SessionResult<ImportedSession> parse_codebuddy_session(const SessionIo& io, std::string_view client,
                                                       const std::string& path,
                                                       const std::optional<std::string>& session_id) {
    const std::string app(buddy_app_name(client));
    auto result = read_transcript_messages(io, path, client, app, session_id, false);
    if (auto* error = std::get_if<SessionError>(&result)) {
        return std::move(*error);
    }
    // A reference into `result`, not a copy, so the messages can be moved out of it further down.
    auto& read = std::get<TranscriptMessages>(result);
    // The reader sets these flags only for records with text, while the listing counts roles
    // without looking at text. A listed session can therefore still be refused here.
    if (!read.has_user || !read.has_assistant) {
        return SessionError(app + ": session needs at least one user and one assistant message");
    }
    ImportedSession session;
    const std::string name(client);
    // Only the thread id gets the slug; the metadata below keeps the session id as it was read.
    session.thread_id = name + "-" + slugify(read.session_id);
    if (read.first_prompt) {
        session.title = truncate_title(*read.first_prompt, kCodebuddyTitleChars);
    }
    // Covers both a transcript without a usable first prompt and a prompt that truncation left
    // empty.
    if (session.title.empty()) {
        session.title = app + " Session";
    }
    session.source = name;
    session.workspace = read.cwd;
    session.messages = std::move(read.messages);
    Json& metadata = session.metadata.get();
    stamp_session_origin(metadata, {.session_id = read.session_id,
                                    .app_id_key = name + "_session_id",
                                    .source_app = name,
                                    .storage = "jsonl",
                                    .file_path = path});
    if (read.cwd) {
        metadata["cwd"] = *read.cwd;
    }
    if (const auto hash = project_hash_of(path)) {
        // The key carries the client's name, for example "workbuddy_project_hash", like the
        // session id key above.
        metadata[name + "_project_hash"] = *hash;
    }
    return session;
}

SessionResult<std::vector<DiscoveredSession>> discover_codebuddy_sessions(const SessionIo& io, std::string_view client,
                                                                          std::string_view project,
                                                                          const std::optional<std::string>& session_id,
                                                                          const std::vector<std::string>& session_dirs) {
    const bool workbuddy = is_workbuddy(client);
    const std::string_view variable = workbuddy ? "WORKBUDDY_CONFIG_DIR" : "CODEBUDDY_CONFIG_DIR";
    std::vector<std::string> roots;
    // Folders given by the caller replace the configured one entirely and are searched as they
    // are, without "projects" appended.
    if (session_dirs.empty()) {
        const std::string config = env_path_or_default(
            io.env, variable, join_path(user_home_dir(io.env), workbuddy ? ".workbuddy" : ".codebuddy"));
        roots.push_back(join_path(config, "projects"));
    } else {
        roots = strings_to_paths(io.env, session_dirs);
    }
    const std::vector<std::string> files = collect_unique_jsonl_files(io.fs, roots);
    std::optional<std::string> wanted;
    // Left unset, `wanted` turns the project filter off. Otherwise it must be normalised, because
    // the listing compares it with normalised working folders.
    if (!names_all_projects(project)) {
        wanted = normalize_path(project);
    }
    // The last argument keeps transcripts that name no working folder when the caller chose the
    // folders; under the default root a wanted project drops them.
    auto listing = list_transcript_sessions(io, files, wanted, session_id, !session_dirs.empty());
    if (listing.empty()) {
        const std::string app(buddy_app_name(client));
        const std::string folder =
            session_dirs.empty() ? (workbuddy ? "~/.workbuddy/projects" : "~/.codebuddy/projects") : session_dirs.front();
        SessionError error("No " + app + " sessions found for project: " + std::string(project),
                           "Make sure " + app + " has created transcripts under " + folder + "; set " +
                               std::string(variable) + " if you use a custom config directory");
        error.not_found = true;
        return error;
    }
    return listing;
}

}  // namespace tolv::sessions
