// Listing and reading Paseo agents through their child tools' own sessions.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "core/http/body_text.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "sessions/common/file_search.h"
#include "sessions/common/json_fields.h"
#include "sessions/common/orderings.h"
#include "sessions/common/paths.h"
#include "sessions/paseo/paseo.h"
#include "sessions/pi/pi.h"

namespace tolv::sessions {
namespace {

// Tried in this order at every object level by `collect_paseo_handles`, so the order here sets the
// order of the handles found: {"path": "/a", "sessionId": "x"} gives "x" first, then "/a". A
// member under any other key is not entered, so a handle kept under a new name needs its key added
// here.
constexpr std::string_view kHandleKeys[] = {"sessionId", "session_id", "providerHandleId", "threadId", "thread_id",
                                            "nativeHandle", "path", "file", "sessionFile"};

// `provider` is a spelling found in agent records; `client` is the name by which
// `find_session_source` looks up the child's reader and listing.
struct ChildTool {
    std::string_view provider;
    std::string_view client;
};
// The provider spellings must be in lower case, because `paseo_child_client` lowers the record's
// text before comparing it exactly. Several spellings may lead to one client.
constexpr ChildTool kChildTools[] = {
    {"pi", "pi"},         {"pi-agent", "pi"},           {"omp", "omp"},           {"oh-my-pi", "omp"},
    {"codex", "codex"},   {"codex-cli", "codex"},       {"claude", "claude-code"}, {"claude-code", "claude-code"},
    {"opencode", "opencode"}, {"open-code", "opencode"},
};

constexpr std::string_view kNotFoundHint =
    "Paseo stores agent records, not full transcripts. Make sure the launched child tool has its own transcript "
    "history, then run tolv t sync --from paseo --all-projects --apply.";

// A missing outer member gives null, just like a missing inner one, so callers test once. The
// result points into `object` and must not outlive it.
const Json* nested(const Json& object, std::string_view outer, std::string_view inner) {
    const Json* first = json_member(object, outer);
    return first != nullptr ? json_member(*first, inner) : nullptr;
}

// Takes null so that the result of `nested` or `json_member` can be passed straight in; a value of
// another type, such as the number 42, also gives null.
const std::string* as_string(const Json* value) {
    return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Strings end the recursion and objects are entered through `kHandleKeys`. For example,
// {"sessionId": " a1 ", "path": {"file": "a1"}} first adds "a1", trimmed, then meets the same text
// two levels down and adds nothing. The caller passes one list through several calls, so a text is
// kept once across all of them.
void collect_paseo_handles(std::vector<std::string>& handles, const Json& value) {
    if (value.is_string()) {
        const std::string_view text = trim_white_space(value.get_ref<const std::string&>());
        if (!text.empty() && std::find(handles.begin(), handles.end(), text) == handles.end()) {
            handles.emplace_back(text);
        }
        return;
    }
    // Arrays, numbers, booleans and null add nothing.
    if (!value.is_object()) {
        return;
    }
    for (std::string_view key : kHandleKeys) {
        if (const Json* inner = json_member(value, key)) {
            collect_paseo_handles(handles, *inner);
        }
    }
}

// No value here means that the client's handles are never searched as places, since
// `is_child_location` refuses them at once.
std::optional<ClientLabel> session_tree_client(std::string_view client) {
    if (client == kPiClient.name) {
        return kPiClient;
    }
    if (client == kOmpClient.name) {
        return kOmpClient;
    }
    return std::nullopt;
}

// Whether a handle may be searched as a place: only for children whose listing reads given places,
// and only a session file of the child's kind or a path inside the child's own folders. Anything else
// ("/", the home folder, another tool's files) is taken as a session id alone.
bool is_child_location(const SessionIo& io, std::string_view client, const std::string& handle) {
    const auto tree_client = session_tree_client(client);
    if (!tree_client) {
        return false;
    }
    const std::string expanded = expand_tilde(io.env, handle);
    const FileInfo info = io.fs.info_following(expanded);
    if (!info.exists()) {
        return false;
    }
    // A session file is accepted wherever it lies, so a child session kept outside the default
    // folders can still be reached by its path. Folders and files of other kinds go on to the
    // comparison with the child's own roots.
    if (info.type == FileType::Regular && has_jsonl_extension(expanded)) {
        return true;
    }
    // The place and each root are both resolved, so a handle that reaches a root through a link
    // still matches. Where resolving fails, as for a default root that does not exist, the
    // normalised text is compared instead.
    const std::string place = io.fs.real_path(expanded).value_or(normalize_path(expanded));
    for (const std::string& root : session_tree_default_roots(io.env, *tree_client)) {
        const std::string own = io.fs.real_path(root).value_or(normalize_path(root));
        // The root itself is accepted as well as anything below it.
        if (same_path(place, own) || first_component_below(place, own)) {
            return true;
        }
    }
    return false;
}

// The handles narrowed to the one equal to the session id, when one is.
std::vector<std::string> narrowed_handles(std::vector<std::string> handles, const std::optional<std::string>& session_id) {
    // The id may be the agent record's own id instead of a child handle. It is then not in the
    // list, and all handles are kept so that the child can still be looked up.
    if (session_id && std::find(handles.begin(), handles.end(), *session_id) != handles.end()) {
        return {*session_id};
    }
    return handles;
}

// What a usable record names: its child tool, working folder and handles.
struct AgentRecord {
    Json record;
    std::string_view client;
    std::string cwd;
    std::vector<std::string> handles;
};

void add_paseo_metadata(Json& metadata, const std::string& path, const Json& record) {
    metadata["orchestrator"] = "paseo";
    // A file name can hold bytes that are not UTF-8, and nlohmann's `dump` throws on such strings
    // by default, so the path is decoded before it is stored.
    metadata["paseo_agent_record"] = http::decode_utf8_lossy(path);
    constexpr std::pair<std::string_view, std::string_view> kCopied[] = {
        {"id", "paseo_agent_id"},          {"title", "paseo_agent_title"},   {"provider", "paseo_provider"},
        {"workspaceId", "paseo_workspace_id"}, {"labels", "paseo_labels"}, {"runtimeInfo", "paseo_runtime_info"},
        {"persistence", "paseo_persistence"},
    };
    for (const auto& [from, to] : kCopied) {
        // Members the record lacks leave no key behind instead of a null. A key the child's reader
        // has already set under the same name is overwritten.
        if (const Json* value = json_member(record, from)) {
            metadata[std::string(to)] = *value;
        }
    }
}

}  // namespace

// Without a working folder the child's sessions cannot be narrowed to a project, so
// `discover_paseo_sessions` skips such a record and `parse_paseo_agent_session` refuses it.
std::optional<std::string> paseo_agent_cwd(const Json& record) {
    if (const std::string* cwd = json_member_string_in_place(record, "cwd"); cwd != nullptr && !is_blank(*cwd)) {
        return std::string(trim_white_space(*cwd));
    }
    const Json* metadata = nested(record, "persistence", "metadata");
    if (const std::string* cwd = as_string(metadata != nullptr ? json_member(*metadata, "cwd") : nullptr);
        cwd != nullptr && !is_blank(*cwd)) {
        return *cwd;
    }
    return std::nullopt;
}

std::optional<std::string_view> paseo_child_client(const Json& record) {
    const std::string* provider = json_member_string_in_place(record, "provider");
    // A blank provider is treated like a missing one, so "  " does not hide the name kept under
    // "runtimeInfo" or "persistence".
    if (provider == nullptr || is_blank(*provider)) {
        provider = as_string(nested(record, "runtimeInfo", "provider"));
    }
    if (provider == nullptr) {
        provider = as_string(nested(record, "persistence", "provider"));
    }
    if (provider == nullptr) {
        return std::nullopt;
    }
    // For example, " Oh-My-Pi " becomes "oh-my-pi", which the table maps to "omp".
    const std::string name = ascii_lower(trim_white_space(*provider));
    for (const ChildTool& tool : kChildTools) {
        if (tool.provider == name) {
            // This view refers to a literal in the table, not to the record, so it stays valid
            // after the record is gone.
            return tool.client;
        }
    }
    return std::nullopt;
}

std::vector<std::string> paseo_handle_candidates(const Json& record) {
    std::vector<std::string> handles;
    // These pairs set the order in which the handles are looked up later. A record with "s1" as
    // both "sessionId" members and "/x/s1.jsonl" as "nativeHandle" gives "s1", then "/x/s1.jsonl".
    // Any of the five may be an object, which is then searched by `kHandleKeys`.
    for (const auto& [outer, inner] : {std::pair<std::string_view, std::string_view>{"runtimeInfo", "sessionId"},
                                       {"runtimeInfo", "extra"},
                                       {"persistence", "sessionId"},
                                       {"persistence", "nativeHandle"},
                                       {"persistence", "metadata"}}) {
        if (const Json* value = nested(record, outer, inner)) {
            collect_paseo_handles(handles, *value);
        }
    }
    return handles;
}

std::vector<DiscoveredSession> find_paseo_child_sessions(const SessionIo& io, std::span<const SessionSource> sources,
                                                         std::string_view client, std::string_view cwd,
                                                         const std::vector<std::string>& handles) {
    std::vector<DiscoveredSession> found;
    const SessionSource* child = find_session_source(client, sources);
    // A child without a listing gives no sessions instead of an error; the callers turn an empty
    // result into their own messages.
    if (child == nullptr || child->list == nullptr) {
        return found;
    }
    // Shared by all lookups below, because one session may be found by its place, by its id and
    // again by another handle.
    PathAndIdSet seen;
    const auto take = [&](SessionResult<std::vector<DiscoveredSession>> result) {
        // An error result is dropped here, so one handle that leads nowhere does not stop the
        // others.
        if (auto* listing = std::get_if<std::vector<DiscoveredSession>>(&result)) {
            for (DiscoveredSession& entry : *listing) {
                if (insert_seen_path_and_id(seen, entry.path, entry.session_id)) {
                    found.push_back(std::move(entry));
                }
            }
        }
    };
    for (const std::string& handle : handles) {
        // Made anew for each handle; a session id left over from the handle before would narrow
        // this handle's search by place.
        DiscoveryRequest request;
        request.project = std::string(cwd);
        request.mode = "all";
        if (is_child_location(io, client, handle)) {
            // The place is searched with no session id set, since a path is not itself an id. The
            // project still limits the result to the agent's working folder.
            request.session_dirs = {handle};
            take(child->list(io, request));
            // Must be cleared before the lookup by id: given folders replace a session tree's
            // default roots, so the id would otherwise be sought in this place alone.
            request.session_dirs.clear();
        }
        request.session_id = handle;
        take(child->list(io, request));
    }
    sort_sessions_newest_first(found);
    return found;
}

SessionResult<std::vector<DiscoveredSession>> discover_paseo_sessions(const SessionIo& io,
                                                                      std::span<const SessionSource> sources,
                                                                      std::string_view project,
                                                                      const std::optional<std::string>& session_id,
                                                                      const std::vector<std::string>& session_dirs) {
    const std::vector<std::string> roots =
        session_dirs.empty()
            ? std::vector<std::string>{join_path(
                  env_path_or_default(io.env, "PASEO_HOME", join_path(user_home_dir(io.env), ".paseo")), "agents")}
            : strings_to_paths(io.env, session_dirs);
    TextSet project_keys;
    const bool every_project = names_all_projects(project);
    if (!every_project) {
        insert_normalized_paths(project_path_variants(io.fs, io.env, project), project_keys);
    }
    // A blank id counts as none, so it filters nothing out.
    const std::optional<std::string> wanted =
        session_id && !is_blank(*session_id) ? std::optional<std::string>(trim_white_space(*session_id)) : std::nullopt;

    std::vector<DiscoveredSession> listing;
    TextPairSet seen_children;
    for (std::string& path : collect_unique_files(io.fs, roots, has_json_extension, false)) {
        const Json record = read_json_object_file(io, path);
        const auto client = paseo_child_client(record);
        const auto cwd = paseo_agent_cwd(record);
        // An unreadable record, an unknown tool or a missing folder drops this one record and lets
        // the listing go on.
        if (record.empty() || !client || !cwd) {
            continue;
        }
        if (!every_project) {
            // Both sides are widened to their variants and normalised, and one match is enough, so
            // the project and the record may write the same folder differently.
            const std::vector<std::string> variants = project_path_variants(io.fs, io.env, *cwd);
            if (std::none_of(variants.begin(), variants.end(),
                             [&](const std::string& variant) { return project_keys.contains(normalize_path(variant)); })) {
                continue;
            }
        }
        const std::vector<std::string> handles = paseo_handle_candidates(record);
        if (handles.empty()) {
            continue;
        }
        if (wanted) {
            const std::string* id = json_member_string_in_place(record, "id");
            // A record can be asked for by the agent's own id or by any of its child handles.
            const bool named = (id != nullptr && trim_white_space(*id) == *wanted) ||
                               std::find(handles.begin(), handles.end(), *wanted) != handles.end();
            if (!named) {
                continue;
            }
        }
        const double record_time = file_modified_seconds(io.fs, path);
        auto children = find_paseo_child_sessions(io, sources, *client, *cwd, narrowed_handles(handles, session_id));
        for (auto& [child_client, child] : tag_session_entries(std::move(children), *client)) {
            // Several records can lead to the same child session; the first one read keeps it. The
            // client is part of the key, so equal ids from two different tools stay apart.
            if (!insert_seen_string_pair(seen_children, child_client, child.session_id)) {
                continue;
            }
            DiscoveredSession entry = std::move(child);
            // The record takes the place of the child's path because `parse_paseo_agent_session`
            // starts from the record and finds the child again through its handles. The session id
            // stays the child's.
            entry.path = path;
            // A record written after the child's last activity moves the entry's time forward.
            if (record_time > entry.updated_at) {
                entry.updated_at = record_time;
            }
            // Goes with the replaced path: it is the time of the record, not of the child's
            // transcript. With a child last active at 100 and a record written at 90, `updated_at`
            // stays 100 while this becomes 90.
            entry.file_modified_at = record_time;
            listing.push_back(std::move(entry));
        }
    }
    // Also reached when records exist but the project, the id or the child lookups left none of
    // them.
    if (listing.empty()) {
        SessionError error("No Paseo-managed child sessions found for project: " + std::string(project),
                           std::string(kNotFoundHint));
        error.not_found = true;
        return error;
    }
    // The children were sorted within each record, and their times may have moved since, so the
    // whole list is sorted again.
    sort_sessions_newest_first(listing);
    return listing;
}

// Repeats the steps of `discover_paseo_sessions` with the same helpers, so a listed entry's path
// and session id lead back to the same child. What the listing skips silently is reported here as
// an error that names the missing part.
SessionResult<ImportedSession> parse_paseo_agent_session(const SessionIo& io, std::span<const SessionSource> sources,
                                                         const std::string& path,
                                                         const std::optional<std::string>& session_id, bool truncate) {
    const Json record = read_json_object_file(io, path);
    if (record.empty()) {
        return SessionError("Cannot read Paseo agent record");
    }
    const auto client = paseo_child_client(record);
    if (!client) {
        return SessionError("Paseo agent provider is not supported for thread sync");
    }
    const auto cwd = paseo_agent_cwd(record);
    if (!cwd) {
        return SessionError("Paseo agent record does not include cwd");
    }
    const std::vector<std::string> handles = paseo_handle_candidates(record);
    if (handles.empty()) {
        return SessionError("Paseo agent record does not include a child session handle");
    }
    auto entry = find_session_entry(
        find_paseo_child_sessions(io, sources, *client, *cwd, narrowed_handles(handles, session_id)), session_id);
    if (!entry) {
        return SessionError(
            "Paseo agent record points to a child session, but the child transcript was not found",
            "Open the child tool once, or sync that child source directly (for example tolv t sync --from pi "
            "--all-projects --apply).");
    }
    const SessionSource* child = find_session_source(*client, sources);
    // Having a listing does not imply having a reader, so `read` is checked separately before the
    // call.
    if (child == nullptr || child->read == nullptr) {
        return unsupported_client_error(*client);
    }
    // From here on the path is the child's transcript, not the agent record, and the id is the one
    // the child's listing gave.
    auto result = child->read(io, {.path = entry->path, .truncate = truncate, .session_id = entry->session_id});
    // A reader's error is returned unchanged; the record's members are added to a session that was
    // read.
    if (auto* session = std::get_if<ImportedSession>(&result)) {
        add_paseo_metadata(session->metadata.get(), path, record);
    }
    return result;
}

}  // namespace tolv::sessions
