/*
 * Walks folders through FileSystem, either to gather files or to turn an encoded project name back
 * into a real path. Both walks list folders through one helper that treats a failed listing as an
 * empty folder, so one bad folder does not stop the rest. The path search is a backtracking
 * recursion: each level matches folder names against the front of the remaining pieces and passes
 * on what is left, with one set of visited states shared by all levels.
 */
#include "sessions/common/file_search.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "sessions/common/paths.h"

namespace tolv::sessions {
namespace {

std::vector<DirEntry> listed(const FileSystem& fs, const std::string& dir) {
    try {
        return fs.list(dir);
    } catch (const FileError&) {
        return {};
    }
}

// The pieces a folder name can stand for in an encoded project name.
std::vector<std::vector<std::string>> candidate_pieces(const std::string& name) {
    std::vector<std::vector<std::string>> candidates;
    // Every "." and "_" read as "-": "my_app.v2" is tried as "my-app-v2".
    std::string dashed = name;
    std::replace(dashed.begin(), dashed.end(), '.', '-');
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    push_unique_dash_segments(dashed, candidates);
    // Only the leading dot is replaced here: ".my_app" becomes "-my_app", its underscore kept.
    if (name.size() > 1 && name.front() == '.') {
        push_unique_dash_segments("-" + name.substr(1), candidates);
    }
    // The name as it stands, for encoded names that kept "." and "_".
    push_unique_dash_segments(name, candidates);
    return candidates;
}

}  // namespace

void collect_files_recursive(const FileSystem& fs, const std::string& dir, std::vector<std::string>& out,
                             const std::function<bool(const std::string&)>& keep) {
    for (const DirEntry& entry : listed(fs, dir)) {
        const std::string path = join_path(dir, entry.name);
        // Entering real folders only also keeps a link to a parent folder from making the
        // recursion endless.
        if (entry.type == FileType::Directory) {
            collect_files_recursive(fs, path, out, keep);
        } else if (entry.type != FileType::Missing && keep(path)) {
            out.push_back(path);
        }
    }
}

std::optional<std::string> search_encoded_project_path(const FileSystem& fs, const std::string& dir,
                                                       const std::vector<std::string>& pieces,
                                                       SearchStateSet& visited) {
    // The state is recorded before the search and never removed, so a repeat gives none even if
    // the first visit succeeded. Start each new search with a fresh set.
    if (!insert_seen_search_state(visited, normalize_path(dir), pieces)) {
        return std::nullopt;
    }
    // All pieces are accounted for. The check matters for a first call without pieces too, where
    // no listing has shown that the folder exists.
    if (pieces.empty()) {
        return fs.info_following(dir).exists() ? std::optional<std::string>(dir) : std::nullopt;
    }
    std::vector<DirMatch> matches;
    for (const DirEntry& entry : listed(fs, dir)) {
        if (entry.type != FileType::Directory) {
            continue;
        }
        for (const auto& candidate : candidate_pieces(entry.name)) {
            // The whole candidate must match the front of the pieces: with my, app, src left,
            // "my-app" uses two and leaves src, while "my" leaves app and src. The first candidate
            // that fits settles the folder's count.
            if (candidate.size() <= pieces.size() && std::equal(candidate.begin(), candidate.end(), pieces.begin())) {
                matches.push_back(DirMatch{candidate.size(), entry.name});
                break;
            }
        }
    }
    sort_dir_matches_longest_first(matches);
    for (const DirMatch& match : matches) {
        const std::vector<std::string> rest(pieces.begin() + static_cast<std::ptrdiff_t>(match.count), pieces.end());
        // A match that leads nowhere falls through to the next one, so "my" is still tried after
        // "my-app".
        if (auto found = search_encoded_project_path(fs, join_path(dir, match.name), rest, visited)) {
            return found;
        }
    }
    return std::nullopt;
}

std::string session_id_from_record(const std::string& path, const Json& record) {
    if (record.is_object()) {
        const auto id = record.find("id");
        if (id != record.end() && id->is_string() && !is_blank(id->get_ref<const std::string&>())) {
            return id->get<std::string>();
        }
    }
    if (const auto parent = parent_path(path)) {
        const auto name = file_name_of(*parent);
        // A folder name is raw bytes from the disk; one that is not valid UTF-8 could not stand in
        // JSON text, so "unknown" is used instead.
        if (name && is_valid_utf8(*name)) {
            return std::string(*name);
        }
    }
    return "unknown";
}

}  // namespace tolv::sessions
