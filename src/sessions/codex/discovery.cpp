// Listing Codex rollouts: only the session_meta record of each is read.
#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/output/unicode_text.h"
#include "sessions/codex/codex.h"
#include "sessions/common/file_search.h"
#include "sessions/common/paths.h"

namespace tolv::sessions {
namespace {

bool is_rollout_file(const std::string& path) {
    // A name that is not valid UTF-8 drops the file from the listing before its pattern is looked
    // at, so the stem used further down as an id is text.
    const auto name = file_name_of(path);
    return name && is_valid_utf8(*name) && is_rollout_jsonl_file(path);
}

bool is_folder(const FileSystem& fs, const std::string& path) {
    return fs.info_following(path).type == FileType::Directory;
}

}  // namespace

SessionResult<std::vector<DiscoveredSession>> discover_codex_sessions(const SessionIo& io, std::string_view project,
                                                                      const std::optional<std::string>& session_id) {
    const std::string home = env_path_or_default(io.env, "CODEX_HOME", join_path(user_home_dir(io.env), ".codex"));
    const std::string sessions_dir = join_path(home, "sessions");
    const std::string archive_dir = join_path(home, "archived_sessions");
    // One of the two folders is enough. The error is kept for the case where neither is a
    // directory, so having no Codex data reads differently from an empty listing.
    if (!is_folder(io.fs, sessions_dir) && !is_folder(io.fs, archive_dir)) {
        return SessionError("Codex sessions directories not found: " + http::decode_utf8_lossy(sessions_dir) + " or " +
                                http::decode_utf8_lossy(archive_dir),
                            "Make sure Codex has created sessions");
    }
    // The project and each recorded folder are compared in their lexical normal form: "/a/b/" and
    // "/a/./b" are the folder "/a/b". A rollout without a folder never belongs to one project.
    const std::optional<std::string> wanted =
        names_all_projects(project) ? std::nullopt : std::optional<std::string>(normalize_path(project));
    std::vector<std::string> files;
    collect_files_recursive(io.fs, sessions_dir, files, is_rollout_file);
    collect_files_recursive(io.fs, archive_dir, files, is_rollout_file);
    // This runs once over the files of both folders together, before any of them is opened, so a
    // superseded file costs no metadata read.
    drop_superseded_compressed_rollouts(io.fs, files);

    std::vector<DiscoveredSession> listing;
    for (std::string& path : files) {
        const std::optional<Json> meta = read_codex_session_meta(io, path);
        // These rollouts are left out whatever project or id was asked for, even when the id names
        // one of them.
        if (!meta || codex_delegated_originator(*meta) || codex_thread_source_kind(*meta)) {
            continue;
        }
        const auto cwd_member = meta->find("cwd");
        // A missing or non-string cwd becomes the empty string. Such a rollout is dropped when one
        // project is wanted, but stays listed when all are.
        const std::string cwd = cwd_member != meta->end() && cwd_member->is_string() ? cwd_member->get<std::string>() : "";
        if (wanted && (cwd.empty() || normalize_path(cwd) != *wanted)) {
            continue;
        }
        const auto id_member = meta->find("id");
        // The id has to be made while `path` still holds its text, because the call that adds the
        // entry moves it away. The modification time is read early for the same reason.
        std::string id = id_member != meta->end() && id_member->is_string() ? id_member->get<std::string>()
                                                                           : codex_rollout_stem(path);
        if (session_id && id != *session_id) {
            continue;
        }
        const double modified = file_modified_seconds(io.fs, path);
        DiscoveredSession& entry = add_found_session(listing, std::move(path), std::move(id), modified);
        // With "/a/b" the name is "b". With no separator at all, npos + 1 wraps to 0 and the whole
        // cwd is the name. A blank cwd leaves both project fields as they were.
        if (!is_blank(cwd)) {
            // Not `last_path_component`: a trailing separator leaves the name empty here.
            entry.project_name = cwd.substr(cwd.find_last_of("/\\") + 1);
            entry.project_path = cwd;
        }
    }
    return newest_first(std::move(listing));
}

}  // namespace tolv::sessions
