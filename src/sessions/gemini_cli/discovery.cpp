// Finding a project's Gemini CLI chat folder and listing its chats; each chat file is streamed once
// for its id, its counts and its last update.
#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/output/unicode_text.h"
#include "sessions/common/imported_message.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/jsonl_lines.h"
#include "sessions/common/line_reader.h"
#include "sessions/common/path_keys.h"
#include "sessions/common/paths.h"
#include "sessions/gemini_cli/gemini_cli.h"

namespace tolv::sessions {
namespace {

// A ".project_root" marker holds one path.
constexpr std::size_t kMaxMarkerBytes = 64u << 10;

bool is_directory(const FileSystem& fs, const std::string& path) {
    return fs.info_following(path).type == FileType::Directory;
}

// A name from a file that may be joined to a path: one component, no way out of its folder.
bool is_plain_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                                                std::string_view::npos;
}

std::string project_hash(std::string_view project) {
    const Sha256Digest digest = sha256(project);
    std::string hex;
    hex_encode_into(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), hex);
    return hex;
}

// Whether a folder Gemini CLI recorded (a name map key, a root marker) is the project, which is in its
// lexical normal form: "/a/b/" and "/a/./b" are "/a/b". No blank text is a folder.
bool is_recorded_project(std::string_view recorded, std::string_view project) {
    return !is_blank(recorded) && normalize_path(recorded) == project;
}

std::optional<std::string> mapped_chats(const SessionIo& io, const std::string& root, const std::string& tmp,
                                        std::string_view project) {
    const std::string map_path = join_path(root, "projects.json");
    if (!io.fs.info(map_path).exists()) {
        return std::nullopt;
    }
    const Json map = read_json_object_file(io, map_path);
    const auto projects = map.find("projects");
    if (projects == map.end() || !projects->is_object()) {
        return std::nullopt;
    }
    // The key spelled as the project first; else the first whose lexical normal form is the project.
    auto folder = projects->find(project);
    for (auto entry = projects->begin(); folder == projects->end() && entry != projects->end(); ++entry) {
        if (is_recorded_project(entry.key(), project)) {
            folder = entry;
        }
    }
    if (folder == projects->end() || !folder->is_string()) {
        return std::nullopt;
    }
    const auto& name = folder->get_ref<const std::string&>();
    if (is_blank(name) || !is_plain_component(name)) {
        return std::nullopt;
    }
    std::string chats = join_path(join_path(tmp, name), "chats");
    return is_directory(io.fs, chats) ? std::optional(chats) : std::nullopt;
}

std::optional<std::string> marked_chats(const SessionIo& io, const std::string& tmp, std::string_view project) {
    // A marker spelled as the project wins; else the first that names it in another spelling.
    std::optional<std::string> respelled;
    DirListing listing(io.fs, tmp);
    while (const auto entry = listing.next()) {
        const std::string folder = listing.path_of(*entry);
        if (!is_directory(io.fs, folder)) {
            continue;
        }
        const std::string marker = join_path(folder, ".project_root");
        std::string chats = join_path(folder, "chats");
        if (!io.fs.info(marker).exists() || !is_directory(io.fs, chats)) {
            continue;
        }
        std::string text;
        try {
            text = io.fs.read_all(marker, kMaxMarkerBytes);
        } catch (const FileError&) {
            continue;
        }
        if (!is_valid_utf8(text)) {
            continue;
        }
        const std::string_view trimmed = trim_white_space(text);
        if (trimmed == project) {
            return chats;
        }
        if (!respelled && is_recorded_project(trimmed, project)) {
            respelled = std::move(chats);
        }
    }
    return respelled;
}

std::vector<std::string> chat_folders(const SessionIo& io, std::string_view project) {
    const std::string root = join_path(user_home_dir(io.env), ".gemini");
    const std::string tmp = join_path(root, "tmp");
    std::vector<std::string> folders;
    if (names_all_projects(project)) {
        SeenPaths seen;
        DirListing listing(io.fs, tmp);
        while (const auto entry = listing.next()) {
            std::string chats = join_path(listing.path_of(*entry), "chats");
            if (!is_directory(io.fs, listing.path_of(*entry)) || !is_directory(io.fs, chats)) {
                continue;
            }
            if (!insert_seen_key(seen, io.fs.real_path(chats).value_or(chats))) {
                folders.push_back(std::move(chats));
            }
        }
        return folders;
    }
    // Gemini CLI names a project's folder by the hash of its working folder, which holds no "." or ".."
    // step and no trailing "/": the project is hashed in that form, however it was spelled.
    const std::string wanted = normalize_path(project);
    std::string hashed = join_path(join_path(tmp, project_hash(wanted)), "chats");
    if (is_directory(io.fs, hashed)) {
        folders.push_back(std::move(hashed));
    } else if (auto mapped = mapped_chats(io, root, tmp, wanted)) {
        folders.push_back(std::move(*mapped));
    } else if (auto marked = marked_chats(io, tmp, wanted)) {
        folders.push_back(std::move(*marked));
    }
    return folders;
}

bool is_chat_file_name(std::string_view name) {
    return name.size() >= 13 && name.starts_with("session-") && name.ends_with(".json") && is_valid_utf8(name);
}

}  // namespace

SessionResult<std::vector<DiscoveredSession>> discover_gemini_sessions(const SessionIo& io, std::string_view project,
                                                                       const std::optional<std::string>& session_id) {
    const std::vector<std::string> folders = chat_folders(io, project);
    if (folders.empty()) {
        return SessionError("Gemini CLI session directory not found for project: " + std::string(project),
                            "Make sure Gemini CLI has created sessions for this project.");
    }
    std::vector<DiscoveredSession> listing;
    for (const std::string& folder : folders) {
        std::vector<std::string> files;
        DirListing entries(io.fs, folder);
        while (const auto entry = entries.next()) {
            if (is_chat_file_name(entry->name)) {
                files.push_back(entries.path_of(*entry));
            }
        }
        for (std::string& path : files) {
            std::uint64_t users = 0;
            std::uint64_t assistants = 0;
            const auto on_message = [&](std::span<const ShapedField> record) {
                if (const auto& type = record[kGeminiType].text) {
                    users += *type == "user" ? 1 : 0;
                    assistants += *type == "gemini" ? 1 : 0;
                }
            };
            const auto on_restart = [&] {
                users = 0;
                assistants = 0;
            };
            auto read = read_gemini_chat(io, path, on_message, on_restart);
            const auto* members = std::get_if<GeminiChatMembers>(&read);
            if (members == nullptr) {
                // A chat is left out for a piece over the cap only: it is not left out unsaid.
                if (std::get<SessionError>(read).cause == SessionFailure::TooLarge) {
                    tell_large_file_skipped(io, path, kMaxSessionLineBytes);
                }
                continue;
            }
            if (members->member_count == 0) {
                continue;
            }
            std::string id = members->session_id && members->session_id->is_string()
                                 ? members->session_id->get<std::string>()
                                 : file_stem_text(path);
            if ((session_id && id != *session_id) || !members->messages_array || users + assistants == 0) {
                continue;
            }
            const double modified = file_modified_seconds(io.fs, path);
            const auto updated = members->last_updated ? json_time_seconds(*members->last_updated) : std::nullopt;
            add_found_session(listing, std::move(path), std::move(id), modified, {users, assistants}).updated_at =
                updated.value_or(modified);
        }
    }
    return newest_first(std::move(listing));
}

}  // namespace tolv::sessions
