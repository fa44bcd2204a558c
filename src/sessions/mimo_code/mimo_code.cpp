/*
 * Finds MiMo Code databases and hands them to the OpenCode database code, which does the reading.
 * Listing turns the given roots, or those from the environment, into candidate files, skips files
 * already seen by real path, and collects the sessions of the rest. One set of session ids runs
 * through all databases, so the order of roots and files decides which copy of a session is
 * listed. Reading one session only checks the extension and the session id before passing on.
 */
#include "sessions/mimo_code/mimo_code.h"

#include <algorithm>
#include <cctype>

#include "core/env.h"
#include "core/file_system.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/common/orderings.h"
#include "sessions/common/path_keys.h"
#include "sessions/common/paths.h"
#include "sessions/opencode/opencode.h"

namespace tolv::sessions {
namespace {

bool has_database_extension(std::string_view path) {
    const auto name = file_name_of(path);
    const auto extension = name ? extension_of(*name) : std::nullopt;
    // An extension that is not valid UTF-8 is refused before it is lowercased and compared.
    if (!extension || !is_valid_utf8(*extension)) {
        return false;
    }
    const std::string lower = ascii_lower(*extension);
    return lower == "db" || lower == "sqlite" || lower == "sqlite3";
}

std::vector<std::string> mimocode_roots(const SessionIo& io, const std::vector<std::string>& given) {
    std::vector<std::string> roots;
    // Given roots replace the environment's entirely; the two are not mixed.
    if (!given.empty()) {
        for (const std::string& text : given) {
            push_unique_path(expand_tilde(io.env, text), roots);
        }
        return roots;
    }
    if (const std::string home = env_path_or_default(io.env, "MIMOCODE_HOME", ""); !home.empty()) {
        // The data folders come before the home folder itself, so their copy of a session wins
        // over one found directly in the home folder.
        push_unique_path(join_path(home, "data"), roots);
        push_unique_path(join_path(home, "data/mimocode"), roots);
        push_unique_path(home, roots);
    }
    if (const std::string data = env_path_or_default(io.env, "MIMOCODE_DATA_DIR", ""); !data.empty()) {
        push_unique_path(data, roots);
    }
    if (const std::string xdg = env_path_or_default(io.env, "XDG_DATA_HOME", ""); !xdg.empty()) {
        push_unique_path(join_path(xdg, "mimocode"), roots);
    }
    push_unique_path(join_path(user_home_dir(io.env), ".local/share/mimocode"), roots);
    return roots;
}

std::vector<std::string> databases_of_root(const FileSystem& fs, const std::string& root) {
    // A root may name a database file directly, and then nothing beside it is searched.
    if (fs.info_following(root).type == FileType::Regular && has_database_extension(root)) {
        return {root};
    }
    std::vector<std::string> databases;
    push_existing_path(fs, join_path(root, "mimocode.db"), databases);
    std::vector<std::string> numbered = list_mimocode_db_files(DirListing(fs, root));
    // Sorting makes the result independent of the order in which the folder lists its files.
    // "mimocode.db" was added before, so it stays ahead of them.
    sort_paths(numbered);
    for (std::string& path : numbered) {
        push_existing_path(fs, std::move(path), databases);
    }
    push_existing_path(fs, join_path(root, "data/mimocode/mimocode.db"), databases);
    push_existing_path(fs, join_path(root, "data/mimocode.db"), databases);
    // A root that points at a "storage" folder also covers the database lying next to that folder.
    if (file_name_of(root) == "storage") {
        if (const auto parent = parent_path(root); parent && !parent->empty()) {
            push_existing_path(fs, join_path(*parent, "mimocode.db"), databases);
        }
    }
    return databases;
}

}  // namespace

SessionResult<ImportedSession> parse_mimocode_session(const SessionIo& io, const std::string& path,
                                                      const std::optional<std::string>& session_id) {
    if (!has_database_extension(path)) {
        return SessionError("MiMo Code import requires mimocode.db");
    }
    if (!session_id) {
        return SessionError("MiMo Code SQLite import requires a session_id");
    }
    return parse_opencode_sqlite_session(io, path, *session_id, "mimo-code", "mimo-code", "MiMo Code Session");
}

std::vector<DiscoveredSession> discover_mimocode_sessions(const SessionIo& io, std::string_view project,
                                                          const std::optional<std::string>& session_id,
                                                          const std::vector<std::string>& roots) {
    SeenPaths seen_databases;
    // Filled by each listing call and passed to the next, so an id listed from one database is
    // skipped in the later ones.
    TextSet seen_ids;
    std::vector<DiscoveredSession> listing;
    for (const std::string& root : mimocode_roots(io, roots)) {
        for (const std::string& database : databases_of_root(io.fs, root)) {
            if (insert_seen_key(seen_databases, io.fs.real_path(database).value_or(database))) {
                continue;
            }
            append_session_entries(listing,
                                   list_opencode_sqlite_sessions(io, database, project, session_id, seen_ids));
        }
    }
    sort_sessions_newest_first(listing);
    return listing;
}

}  // namespace tolv::sessions
