// Listing Craft Agent sessions: the workspaces come from the given folders or the application's
// configuration; each session file is streamed once for its counts.
#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "sessions/common/file_search.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/orderings.h"
#include "sessions/common/paths.h"
#include "sessions/craft_agent/craft_agent.h"

namespace tolv::sessions {
namespace {

// Turns folders into session files, and session files into listing rows. Roots are the caller's
// folders, or the configured workspaces when the caller gave none; session_files resolves them to
// session.jsonl paths. discover_craft_agent_sessions then tests each header against the wanted id
// and project before it streams any record, so a file of another project is dropped early. A file
// that cannot be read, or that lacks a user or an assistant message, is left out without failing
// the listing.
constexpr std::string_view kSessionFile = "session.jsonl";

std::vector<std::string> configured_workspaces(const SessionIo& io) {
    const std::string config_dir =
        env_path_or_default(io.env, "CRAFT_CONFIG_DIR", join_path(user_home_dir(io.env), ".craft-agent"));
    std::vector<std::string> roots;
    const Json config = read_json_object_file(io, join_path(config_dir, "config.json"));
    const auto workspaces = config.find("workspaces");
    if (workspaces != config.end() && workspaces->is_array()) {
        for (const Json& workspace : *workspaces) {
            // For an element that is no object, end() only gives the iterator a value; the
            // condition below asks is_object() again before anything is dereferenced.
            const auto root = workspace.is_object() ? workspace.find("rootPath") : workspace.end();
            if (workspace.is_object() && root != workspace.end() && root->is_string()) {
                push_existing_path(io.fs, expand_tilde(io.env, root->get_ref<const std::string&>()), roots);
            }
        }
    }
    // This scan runs even when config.json lists workspaces, so a folder under "workspaces" is
    // found without being listed, provided it holds a regular config.json of its own.
    DirListing listing(io.fs, join_path(config_dir, "workspaces"));
    while (const auto entry = listing.next()) {
        std::string folder = listing.path_of(*entry);
        if (io.fs.info_following(join_path(folder, "config.json")).type == FileType::Regular) {
            push_existing_path(io.fs, std::move(folder), roots);
        }
    }
    return roots;
}

// A root may be a session file, a session's own folder, a "sessions" folder or a workspace holding
// one. The forms are tried in that order and the first that fits ends the search for that root; a
// root that fits none adds nothing.
std::vector<std::string> session_files(const SessionIo& io, const std::vector<std::string>& roots) {
    // One set serves all roots because they may overlap: a workspace and its own "sessions" folder
    // lead to the same files.
    SeenPaths seen;
    std::vector<std::string> files;
    for (const std::string& root : roots) {
        const FileType type = io.fs.info_following(root).type;
        if (type == FileType::Regular) {
            collect_session_jsonl_file(io.fs, seen, root, files);
            continue;
        }
        if (type != FileType::Directory) {
            continue;
        }
        std::string own = join_path(root, kSessionFile);
        if (io.fs.info_following(own).type == FileType::Regular) {
            collect_session_jsonl_file(io.fs, seen, std::move(own), files);
            continue;
        }
        const std::string below = file_name_of(root) == std::optional<std::string_view>("sessions")
                                      ? root
                                      : join_path(root, "sessions");
        if (io.fs.info_following(below).type != FileType::Directory) {
            continue;
        }
        std::vector<std::string> found;
        collect_files_recursive(io.fs, below, found,
                                [](const std::string& path) { return file_name_of(path) == kSessionFile; });
        // Sorted within one root only; the roots keep the order they were given in.
        sort_paths(found);
        for (std::string& path : found) {
            collect_session_jsonl_file(io.fs, seen, std::move(path), files);
        }
    }
    return files;
}

// The first present of the header's times decides; else the file's.
double header_time(const Json& header, double file_time) {
    for (const std::string_view key : {"lastMessageAt", "lastUsedAt", "createdAt"}) {
        const auto it = header.find(key);
        if (it != header.end()) {
            // A present key whose value gives no time yields the file's time at once; the later
            // keys are not tried.
            return json_time_seconds(*it).value_or(file_time);
        }
    }
    return file_time;
}

}  // namespace

SessionResult<std::vector<DiscoveredSession>> discover_craft_agent_sessions(
    const SessionIo& io, std::string_view project, const std::optional<std::string>& session_id,
    const std::vector<std::string>& session_dirs) {
    // Stays empty when all projects are asked for, which switches the folder test below off.
    std::optional<std::string> wanted;
    if (!names_all_projects(project)) {
        wanted = normalize_path(project);
    }
    const std::vector<std::string> roots =
        session_dirs.empty() ? configured_workspaces(io) : strings_to_paths(io.env, session_dirs);
    std::vector<DiscoveredSession> listing;
    for (std::string& path : session_files(io, roots)) {
        JsonlRecordReader reader(io, path);
        const Json& header = reader.header();
        if (reader.failed() || !header.is_object() || header.empty()) {
            continue;
        }
        // Derived as in parse_craft_agent_session, so the id listed is the id the parsed session
        // gets.
        std::string id = session_id_from_record(path, header);
        if (session_id && id != *session_id) {
            continue;
        }
        if (wanted) {
            // "sdkCwd" counts only when "workingDirectory" is absent. With a project wanted, a
            // session naming no folder is left out.
            auto cwd = header.find("workingDirectory");
            if (cwd == header.end()) {
                cwd = header.find("sdkCwd");
            }
            if (cwd == header.end() || !cwd->is_string() || is_blank(cwd->get_ref<const std::string&>()) ||
                normalize_path(cwd->get_ref<const std::string&>()) != *wanted) {
                continue;
            }
        }
        // Counted by the role craft_agent_message gives: records of type user, tool and plan count
        // as one user and one assistant, the tool as neither.
        std::uint64_t users = 0;
        std::uint64_t assistants = 0;
        while (const auto record = reader.next()) {
            if (const auto message = craft_agent_message(*record, id)) {
                const std::string& role = message->role;
                users += role == "user" ? 1 : 0;
                assistants += role == "assistant" ? 1 : 0;
            }
        }
        // Asked again because reading can also fail among the records, and counts from a partly
        // read file must not be listed.
        if (reader.failed() || users == 0 || assistants == 0) {
            continue;
        }
        // Taken before the next call gives path away.
        const double modified = file_modified_seconds(io.fs, path);
        add_found_session(listing, std::move(path), std::move(id), modified, {users, assistants}).updated_at =
            header_time(header, modified);
    }
    return newest_first(std::move(listing));
}

}  // namespace tolv::sessions
