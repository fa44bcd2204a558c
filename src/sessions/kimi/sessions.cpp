// Reading and listing Kimi Code and Kimi Work sessions.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/output/unicode_text.h"
#include "sessions/common/file_search.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/paths.h"
#include "sessions/common/text_finishing.h"
#include "sessions/kimi/kimi.h"

namespace tolv::sessions {
namespace {

// Limits a title made from the first prompt; a title found in state.json is not cut.
constexpr std::size_t kKimiTitleChars = 120;
// Relative to the user's home folder. It stands in when KIMI_WORK_HOME gives no path, and
// "sessions" is added to it afterwards.
constexpr std::string_view kWorkHome = "Library/Application Support/kimi-desktop/daimon-share/daimon/runtime/kimi-code/home";

// The first key present (null included), else null.
Json first_present(const Json& object, std::string_view first, std::string_view second) {
    // A null under the first key ends the search: {"createdAt": null, "created_at": 5} gives null,
    // not 5.
    if (const Json* value = json_member(object, first)) {
        return *value;
    }
    if (const Json* value = json_member(object, second)) {
        return *value;
    }
    return Json(nullptr);
}

// The folder's name is the session's id. A name that is not UTF-8 gives an empty id, because the
// id goes into JSON, and nlohmann::json by default throws on such bytes when it writes them out.
std::string session_id_of(std::string_view dir) {
    const auto name = file_name_of(dir);
    return name && is_valid_utf8(*name) ? std::string(*name) : std::string();
}

// The main agent's working folder, else any agent's, else the state's.
std::optional<std::string> session_cwd(const std::vector<KimiAgentLog>& logs, const Json& state) {
    // Found by name, not by position, since the main log may be missing from the list. A main
    // agent without a working folder does not end the search: the other logs are then asked in
    // list order.
    const auto main = std::find_if(logs.begin(), logs.end(), [](const KimiAgentLog& log) { return log.name == "main"; });
    if (main != logs.end() && main->read.cwd) {
        return main->read.cwd;
    }
    for (const KimiAgentLog& log : logs) {
        if (log.read.cwd) {
            return log.read.cwd;
        }
    }
    const std::string* cwd = json_member_string_in_place(state, "cwd");
    if (cwd != nullptr && !is_blank(*cwd)) {
        return std::string(trim_white_space(*cwd));
    }
    return std::nullopt;
}

// Compares the role exactly. The cast is needed because count_if returns a signed type, though its
// result is not negative.
std::uint64_t count_role(const std::vector<ImportedMessage>& messages, std::string_view role) {
    return static_cast<std::uint64_t>(std::count_if(messages.begin(), messages.end(),
                                                    [&](const ImportedMessage& message) { return message.role == role; }));
}

// Any one of the three files is enough. A folder whose sole content is the log of an agent other
// than "main" does not pass.
bool is_session_dir(const FileSystem& fs, const std::string& dir) {
    return fs.info_following(join_path(dir, "state.json")).exists() ||
           fs.info_following(join_path(dir, "agents/main/wire.jsonl")).exists() ||
           fs.info_following(join_path(dir, "wire.jsonl")).exists();
}

// Appends a session folder not met before (by canonical path).
void add_kimi_session_dir(const FileSystem& fs, std::string dir, std::vector<std::string>& dirs, SeenPaths& seen) {
    // Resolving links makes a folder and a link to it count as one. A path that cannot be resolved
    // stands for itself.
    const std::string identity = fs.real_path(dir).value_or(dir);
    if (seen.contains(path_key(identity)) || !is_session_dir(fs, dir)) {
        return;
    }
    insert_seen_key(seen, identity);
    // The path is kept as it was found, not in its resolved form, so a session reached through a
    // link takes its id from the link's name.
    dirs.push_back(std::move(dir));
}

// A root may be a folder to search, a single log or a single state.json. The same session is often
// reached in several ways, for instance by its state.json and by its logs; `seen` is shared by all
// roots, so it is still added once.
std::vector<std::string> collect_session_dirs(const FileSystem& fs, const std::vector<std::string>& roots) {
    std::vector<std::string> dirs;
    SeenPaths seen;
    for (const std::string& root : roots) {
        const FileInfo info = fs.info_following(root);
        if (info.type == FileType::Directory) {
            // The root may itself be a session. This also catches one that has just a wire.jsonl
            // of its own, which the two searches below would not turn up.
            add_kimi_session_dir(fs, root, dirs, seen);
            std::vector<std::string> logs;
            collect_files_recursive(fs, root, logs, [](const std::string& path) { return is_wire_jsonl_file(path); });
            for (const std::string& log : logs) {
                // A wire.jsonl outside an agents folder is passed over here, so a session below
                // the root needs a state.json or an agent's log to be found.
                if (is_kimi_agents_log(log)) {
                    add_kimi_session_dir(fs, kimi_session_dir(log), dirs, seen);
                }
            }
            std::vector<std::string> states;
            collect_files_recursive(fs, root, states, [](const std::string& path) { return is_state_json_file(path); });
            for (const std::string& state : states) {
                if (auto parent = parent_path(state)) {
                    add_kimi_session_dir(fs, *parent, dirs, seen);
                }
            }
        } else if (info.exists() && is_wire_jsonl_file(root)) {
            // Works for both layouts: s1/agents/main/wire.jsonl and s1/wire.jsonl both lead to s1.
            add_kimi_session_dir(fs, kimi_session_dir(root), dirs, seen);
        } else if (info.exists() && is_state_json_file(root)) {
            if (auto parent = parent_path(root)) {
                // A bare "state.json" has an empty parent, which stands for the current folder.
                add_kimi_session_dir(fs, parent->empty() ? "." : *parent, dirs, seen);
            }
        }
    }
    return dirs;
}

// The main agent's log when there is one, else the session folder: its modification time.
double session_file_time(const FileSystem& fs, const std::string& dir) {
    // Appending to a log changes the log's time but not that of the folders above it, so the
    // folder's time is a poorer sign of recent activity.
    const std::string main_log = join_path(dir, "agents/main/wire.jsonl");
    return file_modified_seconds(fs, fs.info_following(main_log).exists() ? main_log : dir);
}

}  // namespace

SessionResult<ImportedSession> parse_kimi_session(const SessionIo& io, const std::string& path, ClientLabel client) {
    std::string dir = path;
    const FileInfo info = io.fs.info_following(path);
    // A path to a file is traced back to its session folder. The result is taken only when it is a
    // folder; otherwise the path stays as given.
    if (info.exists() && info.type != FileType::Directory) {
        std::string located = kimi_session_dir(path);
        if (io.fs.info_following(located).type == FileType::Directory) {
            dir = std::move(located);
        }
    }
    const Json state = read_json_object_file(io, join_path(dir, "state.json"));
    const std::string session_id = session_id_of(dir);
    std::vector<KimiAgentLog> logs = read_kimi_agent_logs(io, dir, session_id, client.name);
    // Moves the messages out of `logs`, so from here on they are in `merged`. The logs still serve
    // for the agents' names, paths and working folders.
    KimiWireImport merged = join_kimi_agent_logs(logs);
    const std::string label(client.label);
    if (merged.messages.empty()) {
        return SessionError("No valid user/assistant messages found in " + label + " session");
    }
    // Counted over the joined logs, so the user and the assistant message may come from different
    // agents.
    if (count_role(merged.messages, "user") == 0 || count_role(merged.messages, "assistant") == 0) {
        return SessionError(label + " session needs at least one user and one assistant message");
    }
    const std::optional<std::string> cwd = session_cwd(logs, state);
    std::optional<std::string> project;
    if (cwd) {
        // The project is the last part of the working folder: /work/app gives "app".
        project = std::string(last_path_component(*cwd));
    }

    ImportedSession session;
    // The title comes from state.json, else from the first prompt, else from the label with the
    // project or, without one, the id, as in "Kimi Code session - app".
    const std::string* title = json_member_string_in_place(state, "title");
    if (title != nullptr && !is_blank(*title)) {
        session.title = std::string(trim_white_space(*title));
    } else if (merged.first_prompt) {
        session.title = truncate_title(*merged.first_prompt, kKimiTitleChars);
    } else {
        session.title = label + " session - " + (project ? *project : session_id);
    }
    // Here the id is turned into a slug; the metadata below keeps it as it is.
    session.thread_id = std::string(client.name) + "-" + slugify(session_id);
    session.source = client.name;
    session.project = project;
    session.workspace = cwd;
    session.messages = std::move(merged.messages);
    std::string id_key(client.name);
    // Makes the client's name fit a metadata key: "kimi-code" gives "kimi_code_session_id".
    std::replace(id_key.begin(), id_key.end(), '-', '_');
    Json names = Json::array();
    Json files = Json::array();
    // Both lists are filled in step, so the name and the file at the same index belong together.
    // Paths may hold bytes that are not UTF-8 and are decoded before they go into JSON.
    for (const KimiAgentLog& log : logs) {
        names.push_back(log.name);
        files.push_back(http::decode_utf8_lossy(log.path));
    }
    // The storage stands among the members here, before the logs.
    stamp_session_origin(session.metadata.get(),
                         {.session_id = session_id, .app_id_key = id_key + "_session_id", .file_path = dir},
                         Json::object({
                             {"runtime_family", "kimi-code"},
                             {"created_at", first_present(state, "createdAt", "created_at")},
                             {"updated_at", first_present(state, "updatedAt", "updated_at")},
                             {"last_prompt", json_member_or_null(state, "lastPrompt")},
                             {"cwd", cwd ? Json(*cwd) : Json(nullptr)},
                             {"storage", "wire-jsonl"},
                             {"kimi_agent_names", std::move(names)},
                             {"kimi_wire_files", std::move(files)},
                         }));
    return session;
}

std::vector<DiscoveredSession> discover_kimi_sessions(const SessionIo& io, std::string_view project,
                                                      const std::optional<std::string>& session_id,
                                                      const std::vector<std::string>& session_dirs, ClientLabel client) {
    // No value means that sessions of all projects are wanted.
    const std::optional<std::string> wanted_dir =
        names_all_projects(project) ? std::nullopt : std::optional<std::string>(normalize_path(project));
    std::vector<std::string> roots;
    // Given folders replace the default one; the two are not searched together.
    if (!session_dirs.empty()) {
        roots = strings_to_paths(io.env, session_dirs);
    } else {
        const std::string home = user_home_dir(io.env);
        const std::string base = client.name == kKimiWorkClient.name
                                     ? env_path_or_default(io.env, "KIMI_WORK_HOME", join_path(home, kWorkHome))
                                     : env_path_or_default(io.env, "KIMI_CODE_HOME", join_path(home, ".kimi-code"));
        roots.push_back(join_path(base, "sessions"));
    }
    std::vector<DiscoveredSession> listing;
    for (std::string& dir : collect_session_dirs(io.fs, roots)) {
        std::string id = session_id_of(dir);
        // Tested before the logs are read, since the id needs just the folder's name while the
        // logs may be long.
        if (session_id && id != *session_id) {
            continue;
        }
        const Json state = read_json_object_file(io, join_path(dir, "state.json"));
        const std::vector<KimiAgentLog> logs = read_kimi_agent_logs(io, dir, id, client.name);
        const std::optional<std::string> cwd = session_cwd(logs, state);
        // A session with no known working folder is compared as an empty path.
        if (wanted_dir && normalize_path(cwd.value_or(std::string())) != *wanted_dir) {
            continue;
        }
        RoleCounts counts;
        // Adds up all agents' logs and asks for both roles, as parse_kimi_session does, so a
        // session that it would refuse for lack of one is not listed.
        for (const KimiAgentLog& log : logs) {
            counts.user += count_role(log.read.messages, "user");
            counts.assistant += count_role(log.read.messages, "assistant");
        }
        if (counts.user == 0 || counts.assistant == 0) {
            continue;
        }
        const double modified = session_file_time(io.fs, dir);
        std::optional<double> stated;
        if (const Json* updated = json_member(state, "updatedAt")) {
            stated = kimi_time_seconds(*updated);
        }
        // Tried when "updatedAt" is missing and also when it is there but gives no time, unlike
        // first_present, which stops at the first key it finds.
        if (const Json* updated = json_member(state, "updated_at"); !stated && updated != nullptr) {
            stated = kimi_time_seconds(*updated);
        }
        // Takes over `dir` and `id`, so the file time had to be read from the folder before this.
        // The reference is to an element of `listing` and should not be kept past this round, as
        // adding another entry may move it.
        DiscoveredSession& entry = add_found_session(listing, std::move(dir), std::move(id), modified, counts);
        // A time stated by state.json goes before the file's own.
        entry.updated_at = stated.value_or(modified);
        if (cwd) {
            entry.project_name = std::string(last_path_component(*cwd));
            entry.project_path = cwd;
        }
    }
    return newest_first(std::move(listing));
}

}  // namespace tolv::sessions
