/*
 * Reports each host's connection state and takes hosts out of the skills folders they are
 * connected in. The entry points that take a server URL and key first resolve that destination's
 * paths, then do the rest in one hold of the projection lock. A folder's marker steers every
 * disconnect: while it lists another host it is only rewritten, else the copies are withdrawn and
 * the marker is deleted after them. An empty optional coming up from the removal means the folder
 * stays connected; callers turn it into an exception or leave the folder out of the results.
 */
#include "skill_projection/operations.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/file_owners.h"
#include "core/file_system.h"
#include "core/http/url_parts.h"
#include "core/output/unicode_text.h"
#include "skill_projection/control.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/refresh.h"
#include "skill_projection/withdraw.h"

namespace tolv {
namespace {

// The server as shown: a credential in the URL's user info is never printed.
std::string shown_server(std::string_view base_url) {
    std::string masked = http::mask_url_user_info(base_url);
    if (masked != base_url) {
        if (const auto at = masked.find("***@"); at != std::string::npos) {
            masked.erase(at, 4);
        }
    }
    return masked;
}

// Starting from `Json::array()` makes an empty list print as [] and not as null.
Json string_array(const std::vector<std::string>& items) {
    Json array = Json::array();
    for (const auto& item : items) {
        array.push_back(item);
    }
    return array;
}

// The edited copies a removal kept or could not keep are listed under "projection_issues", present
// only then.
Json disconnect_report(std::string_view host, std::size_t removed, const std::vector<std::string>& retained_by,
                       const std::vector<SkillHostProjectionIssue>& kept = {}) {
    Json report = Json::object();
    report["host"] = std::string(host);
    report["action"] = "unregistered";
    report["removed"] = removed;
    // Both retention fields come from the one list, so they cannot disagree: no remaining host
    // gives false and [].
    report["projection_retained"] = !retained_by.empty();
    report["retained_by"] = string_array(retained_by);
    if (!kept.empty()) {
        report["projection_issues"] = issues_json(kept);
    }
    report["mode"] = "client_projection";
    return report;
}

// The marker goes last: a removal cut short leaves the folder connected, with what is left under aside
// names, and the next sync sweeps those and restores the copies. An edited copy that is not kept (it
// could not be, or it waits under the aside name of a run that may be under way) leaves the folder
// connected, its marker and its other copies in place, so that the runs that meet a connected folder
// try it again: no report then. The edited copies go first, so that one not kept leaves the others.
std::optional<Json> remove_host_projection(ProjectionIo& io, const KnownSkillHost& host) {
    refuse_folder_others_steer(io.fs, host.skills_dir);
    // `io` carries the record of withdrawals from one folder to the next. The counts are taken
    // before the first step that can add to it, so that the report below lists what this folder
    // added and not what earlier folders did.
    const WithdrawalCounts withdrawn_before = withdrawal_counts(io);
    remove_dead_aside_entries(io, host.skills_dir, host.id);
    // Listed once, before anything is withdrawn: the report's "removed" is the size of this list,
    // edited copies that were kept included, and the folder could no longer give that number at
    // the end.
    const std::vector<std::string> managed = list_managed_entries(io.fs, host.skills_dir);
    std::vector<std::string> edited;
    std::vector<std::string> unedited;
    for (const auto& entry : managed) {
        (copy_was_edited(io.fs, entry) ? edited : unedited).push_back(entry);
    }
    for (const auto* entries : {&edited, &unedited}) {
        for (const auto& entry : *entries) {
            withdraw_managed_copy(io, entry, host.id);
        }
        // Checked after each group and not after each copy, so every edited copy gets its try
        // before the folder is given up. The second check, after the unedited group, still guards
        // the marker if a copy turns out not to be kept only then.
        if (holds_copies_not_kept(io, host.skills_dir)) {
            return std::nullopt;
        }
    }
    const std::string marker = path_join(host.skills_dir, kHostMarkerName);
    // A marker that is already gone is passed over, not treated as a failure.
    if (io.fs.info_following(marker).type == FileType::Regular) {
        with_context([&] { return "removing " + marker; }, [&] { io.fs.remove(marker); });
    }
    return disconnect_report(host.id, managed.size(), {}, withdrawal_issues(io, withdrawn_before));
}

// The hosts of a disconnect of every folder: those whose folder was disconnected, and those whose
// folder stays connected as an edited copy in it is not kept yet; each sorted, each host once.
struct FolderHosts {
    std::vector<std::string> disconnected;
    std::vector<std::string> still_connected;
};

// `std::unique` drops only neighbours that are equal, so the sort has to come first.
void sort_unique(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// Every folder of the current root, each disconnected unless an edited copy in it is not kept yet;
// the hosts of each folder go to `folder_hosts` as it went.
Json disconnect_folders(ProjectionIo& io, const std::vector<KnownSkillHost>& hosts, const std::string& projection_root,
                        FolderHosts& folder_hosts) {
    // The folders already handled in this pass. After a successful removal the marker is gone and
    // a second host sharing the folder is skipped anyway; after one that left the folder connected
    // the marker is still there, and only this list stops a second try.
    std::vector<std::string> cleared;
    Json results = Json::array();
    std::uint64_t removed = 0;
    for (const auto& host : hosts) {
        const auto marker = read_host_marker(io.fs, host.skills_dir);
        // A folder without a marker, or one whose marker names another projection root, is not
        // touched and appears in neither host list.
        if (!marker || !same_path(marker->projection_root, projection_root)) {
            continue;
        }
        if (std::any_of(cleared.begin(), cleared.end(), [&](const auto& dir) { return same_path(dir, host.skills_dir); })) {
            continue;
        }
        // Noted before the removal, so that a folder that stays connected counts as handled too.
        // The connected hosts are also read before it, as the removal deletes the marker that
        // names them.
        cleared.push_back(host.skills_dir);
        // A folder shared by several hosts is reported under the first; each of them goes with it.
        std::vector<std::string> connected = marker_connected_hosts(io.fs, *marker, hosts, host.skills_dir);
        std::optional<Json> report = remove_host_projection(io, host);
        // The outcome holds for the whole folder, so all hosts on its marker go to the same list.
        std::vector<std::string>& told = report ? folder_hosts.disconnected : folder_hosts.still_connected;
        told.insert(told.end(), std::make_move_iterator(connected.begin()), std::make_move_iterator(connected.end()));
        if (!report) {
            continue;
        }
        // The count is read here because the next line moves the report away.
        removed += (*report)["removed"].get<std::uint64_t>();
        results.push_back(std::move(*report));
    }
    // Hosts were appended folder by folder, in table order; the lists are promised sorted and free
    // of duplicates.
    sort_unique(folder_hosts.disconnected);
    sort_unique(folder_hosts.still_connected);
    Json summary = Json::object();
    summary["host"] = "all";
    summary["action"] = "unregistered";
    summary["removed"] = removed;
    summary["results"] = std::move(results);
    summary["mode"] = "client_projection";
    return summary;
}

// URL and key together give the identity, and the identity picks the destination folder. Throws
// `Error` when no home folder can be resolved.
ProjectionPaths paths_for(std::string_view base_url, std::string_view api_key, const Env& env) {
    return resolve_projection_paths(env, compute_destination_identity(base_url, api_key));
}

Json host_status_row(const FileSystem& fs, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts,
                     const std::string& projection_root, std::size_t skill_count, const Json& issues) {
    const bool installed = fs.info_following(host.root_dir).exists();
    const auto marker = read_host_marker(fs, host.skills_dir);
    // Without a marker nobody is connected. With one, the host itself may still be missing from
    // the set, when only others share its folder.
    const std::vector<std::string> connected_set =
        marker ? marker_connected_hosts(fs, *marker, hosts, host.skills_dir) : std::vector<std::string>{};
    const bool connected = std::find(connected_set.begin(), connected_set.end(), host.id) != connected_set.end();
    const bool registered = installed && connected;
    std::vector<std::string> shared_with;
    for (const auto& id : connected_set) {
        if (id != host.id) {
            shared_with.push_back(id);
        }
    }
    // Connected and installed is "registered"; connected with the host's root folder gone is
    // "missing"; a marker that does not list this host is "shared"; no marker at all is "absent".
    const char* state = connected ? (installed ? "registered" : "missing") : (marker ? "shared" : "absent");
    Json row = Json::object();
    row["host"] = std::string(host.id);
    row["name"] = std::string(host.display_name);
    row["installed"] = installed;
    row["connected"] = connected;
    row["registered"] = registered;
    // True as soon as the folder has a marker, even if this host is not on it; "connected" tells
    // the two cases apart.
    row["projection_active"] = marker.has_value();
    row["shared_with"] = string_array(shared_with);
    row["state"] = state;
    row["link_path"] = path_to_json_string(host.skills_dir);
    row["target"] = path_to_json_string(projection_root);
    row["skill_count"] = skill_count;
    // Zero for a host that is not registered, even when its folder holds copies placed for the
    // hosts sharing it.
    row["linked_count"] = registered ? list_managed_entries(fs, host.skills_dir).size() : 0;
    row["projection_issues"] = issues;
    row["override"] = host.override_dir ? Json(*host.override_dir) : Json(nullptr);
    row["mode"] = "client_projection";
    return row;
}

Json collect_host_status_rows(const FileSystem& fs, const std::vector<KnownSkillHost>& hosts,
                              const std::string& projection_root, std::size_t skill_count) {
    // Issues belong to a folder, not to a host, so each folder is planned once and hosts sharing
    // it show the same list. The search is linear because folders are matched with `same_path` and
    // not by equal text.
    std::vector<std::pair<std::string, Json>> issue_cache;
    Json rows = Json::array();
    for (const auto& host : hosts) {
        auto cached = std::find_if(issue_cache.begin(), issue_cache.end(),
                                   [&](const auto& item) { return same_path(item.first, host.skills_dir); });
        if (cached == issue_cache.end()) {
            Json issues = Json::array();
            // A folder without a marker is not planned and gets an empty list.
            if (read_host_marker(fs, host.skills_dir)) {
                issues = issues_json(plan_host_folder(fs, host.skills_dir, projection_root).issues);
            }
            issue_cache.emplace_back(host.skills_dir, std::move(issues));
            // `emplace_back` may move the vector's storage, which makes the earlier iterator
            // invalid, so it is taken again from the new end.
            cached = std::prev(issue_cache.end());
        }
        rows.push_back(host_status_row(fs, host, hosts, projection_root, skill_count, cached->second));
    }
    return rows;
}

// The message of a disconnect of hosts whose folder holds an edited copy not kept yet.
std::string stays_connected_message(const std::vector<std::string>& hosts) {
    std::string names;
    // The separator goes before every name but the first: "a" and "b" give "a, b".
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        names += (i == 0 ? "" : ", ") + hosts[i];
    }
    if (hosts.size() == 1) {
        return names + " stays connected, as an edited copy in its skills folder is not kept yet: disconnect it again "
                       "once it is";
    }
    return names + " stay connected, as an edited copy in their skills folders is not kept yet: disconnect them again "
                   "once it is";
}

}  // namespace

std::optional<Json> withdraw_host(ProjectionIo& io, const KnownSkillHost& host,
                                  const std::vector<KnownSkillHost>& hosts) {
    const auto marker = read_host_marker(io.fs, host.skills_dir);
    // Nothing to undo is a success with zero removed, so disconnecting a host twice does not fail.
    if (!marker) {
        return disconnect_report(host.id, 0, {});
    }
    std::vector<std::string> remaining = marker_connected_hosts(io.fs, *marker, hosts, host.skills_dir);
    // Does nothing when the host is not on the marker; the hosts that are on it still decide what
    // happens next.
    std::erase(remaining, std::string(host.id));
    if (!remaining.empty()) {
        // Others still use the copies, so only the list of hosts shrinks. The root written back is
        // the one the marker already had.
        write_host_marker(io, host.skills_dir, marker->projection_root, remaining);
        return disconnect_report(host.id, 0, remaining);
    }
    // The last host is leaving, so the copies and the marker go as well.
    return remove_host_projection(io, host);
}

// The summary is held by a shared pointer, so copies of the exception share one JSON value. It may
// be null, and `disconnected()` then returns null.
StaysConnectedError::StaysConnectedError(const std::vector<std::string>& hosts,
                                         std::shared_ptr<const Json> disconnected,
                                         std::vector<std::string> disconnected_hosts)
    : Error(stays_connected_message(hosts)),
      m_disconnected(std::move(disconnected)),
      m_disconnected_hosts(std::move(disconnected_hosts)) {}

Json path_to_json_string(std::string_view path) {
    // nlohmann's string values accept any bytes, and by default fail only when dumped. Checking
    // here reports a bad path as an `Error` while the report is still being built.
    if (!is_valid_utf8(path)) {
        throw Error("path contains invalid UTF-8 characters");
    }
    return Json(std::string(path));
}

Json client_projection_status(ProjectionIo& io, std::string_view base_url, std::string_view api_key) {
    const ProjectionPaths paths = paths_for(base_url, api_key, io.env);
    // The control record, the host table and the folders are all read in one hold of the lock, so
    // the rows and the "suspended" flag describe the same moment.
    return with_projection_lock(io, paths, [&] {
        const ProjectionControl control = read_projection_control(io.fs, paths);
        const auto hosts = load_known_skill_hosts(io, paths);
        // Counts the entries directly under the projection root; every row repeats this same
        // number.
        const std::size_t skill_count = list_dir_sorted(io.fs, paths.projection_root).size();
        Json status = Json::object();
        status["mode"] = "client_projection";
        status["projection_root"] = path_to_json_string(paths.projection_root);
        status["hosts"] = collect_host_status_rows(io.fs, hosts, paths.projection_root, skill_count);
        status["refresh_command"] = "tolv skills sync";
        status["server"] = shown_server(base_url);
        status["suspended"] = control.suspended;
        return status;
    });
}

Json disconnect_host(ProjectionIo& io, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts) {
    std::optional<Json> report = withdraw_host(io, host, hosts);
    // An empty report means the folder was left connected. No other folder was involved, so the
    // exception carries no summary and no disconnected hosts.
    if (!report) {
        throw StaysConnectedError({std::string(host.id)}, nullptr, {});
    }
    return std::move(*report);
}

StaysInFormerFolderError::StaysInFormerFolderError(std::string_view host, const std::string& folder)
    : Error(std::string(host) + " stays in " + folder +
            ", as an edited copy there is not kept yet: mend the cause, then connect it again") {}

void leave_former_folder(ProjectionIo& io, const KnownSkillHost& former, const std::vector<KnownSkillHost>& hosts) {
    // The report of a successful withdrawal is dropped: a move only needs to know whether the host
    // has left.
    if (!withdraw_host(io, former, hosts)) {
        throw StaysInFormerFolderError(former.id, former.skills_dir);
    }
}

Json disconnect_all_hosts(ProjectionIo& io, const std::vector<KnownSkillHost>& hosts,
                          const std::string& projection_root) {
    // Filled by the call but not passed on; the caller gets the summary alone.
    FolderHosts folder_hosts;
    return disconnect_folders(io, hosts, projection_root, folder_hosts);
}

Json disconnect_projection_host(ProjectionIo& io, std::string_view base_url, std::string_view api_key,
                                std::string_view host) {
    const std::string destination_id = compute_destination_identity(base_url, api_key);
    const ProjectionPaths paths = resolve_projection_paths(io.env, destination_id);
    return with_projection_lock(io, paths, [&] {
        // The decision is recorded before any folder changes, and the control record it returns is
        // the one the pending moves are settled against.
        ProjectionControl control = record_authority_decision(io, paths, false, destination_id);
        const auto hosts = load_known_skill_hosts(io, paths);
        // A move cut short may have left the host connected in the folder it left, or the one it went to,
        // as well as in its own: it is taken out of that one first.
        std::vector<std::string> left_connected;
        // The control record is written only when settling returns true, and before this host's
        // own folder is touched, so a later failure does not lose what was settled.
        if (settle_pending_moves(io, control, hosts, host, left_connected)) {
            write_projection_control(io, paths.skills_home, control);
        }
        sort_unique(left_connected);
        if (host == "all") {
            FolderHosts folder_hosts;
            Json summary = disconnect_folders(io, hosts, paths.projection_root, folder_hosts);
            // A host can be out of its own folder and still connected in another one because of a
            // move. It then counts as connected: with "a" left over and "a" and "b" disconnected,
            // "b" stays in the first list and "a" goes to the second.
            for (const std::string& left : left_connected) {
                std::erase(folder_hosts.disconnected, left);
            }
            folder_hosts.still_connected.insert(folder_hosts.still_connected.end(), left_connected.begin(),
                                                left_connected.end());
            // The appended hosts may already be in the list, so it is sorted and cleared of
            // duplicates again.
            sort_unique(folder_hosts.still_connected);
            if (!folder_hosts.still_connected.empty()) {
                std::shared_ptr<const Json> disconnected;
                // The summary goes along only when at least one folder was disconnected; otherwise
                // the pointer stays null.
                if (!summary["results"].empty()) {
                    disconnected = std::make_shared<const Json>(std::move(summary));
                }
                throw StaysConnectedError(folder_hosts.still_connected, std::move(disconnected),
                                          std::move(folder_hosts.disconnected));
            }
            return summary;
        }
        // For a single host this stops before the folder of its own row is touched.
        if (!left_connected.empty()) {
            throw StaysConnectedError(left_connected, nullptr, {});
        }
        return disconnect_host(io, find_known_host(hosts, host), hosts);
    });
}

}  // namespace tolv
