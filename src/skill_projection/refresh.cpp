#include "skill_projection/refresh.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/file_system.h"
#include "core/output/unicode_text.h"
#include "skill_projection/apply.h"
#include "skill_projection/host_folders.h"
#include "skill_projection/operations.h"
#include "skill_projection/withdraw.h"

namespace tolv {
namespace {

std::vector<std::string> connected_hosts_for_folder(const FileSystem& fs, const std::string& folder,
                                                    const std::vector<KnownSkillHost>& hosts) {
    const auto marker = read_host_marker(fs, folder);
    return marker ? marker_connected_hosts(fs, *marker, hosts, folder) : std::vector<std::string>{};
}

std::string canonical(const FileSystem& fs, const std::string& path) {
    return fs.real_path(path).value_or(path);
}

// Copies of projection roots other than this one are withdrawn from every host folder (an edited one
// kept). An edited one that cannot be kept is set aside under an ended run's name: the folder is left
// to this root, whose runs there try the aside entries again.
void sweep_stale_roots(ProjectionIo& io, const std::vector<KnownSkillHost>& hosts, const std::string& projection_root) {
    std::vector<std::string> visited;
    const std::string root = canonical(io.fs, projection_root);
    for (const auto& host : hosts) {
        const std::string folder = canonical(io.fs, host.skills_dir);
        if (std::any_of(visited.begin(), visited.end(), [&](const auto& dir) { return same_path(dir, folder); })) {
            continue;
        }
        visited.push_back(folder);
        const auto marker = read_host_marker(io.fs, host.skills_dir);
        if (!marker || same_path(canonical(io.fs, marker->projection_root), root) ||
            !is_projection_root_path(marker->projection_root)) {
            continue;
        }
        std::vector<DirEntry> entries;
        try {
            entries = io.fs.list(host.skills_dir);
        } catch (const Error&) {
            continue;
        }
        for (const auto& entry : entries) {
            const std::string path = path_join(host.skills_dir, entry.name);
            if (entry.name != kHostMarkerName && is_managed_entry(io.fs, path, marker->projection_root)) {
                withdraw_managed_copy(io, path, host.id, UnkeptCopyStays::SetAside);
            }
        }
    }
}

// A connect that gives a host another folder first takes it out of the one it is connected in, which
// no run looks at once the folder is recorded. A host whose edited copy there is not kept yet stays
// there, and nothing is recorded. The same folder under another spelling is no move.
void move_host_folder(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                      const HostDirChange& change) {
    const auto before = known_skill_hosts(io.fs, io.env, paths.home_dir, paths.config_dir, change.before);
    const auto after = known_skill_hosts(io.fs, io.env, paths.home_dir, paths.config_dir, change.after);
    const KnownSkillHost& former = find_known_host(before, host);
    const std::string& next = find_known_host(after, host).skills_dir;
    if (same_path(canonical(io.fs, former.skills_dir), canonical(io.fs, next)) ||
        !is_host_connected(io.fs, former, before)) {
        return;
    }
    leave_former_folder(io, former, before);
}

std::optional<RefreshTicket> claim_projection_authority(ProjectionIo& io, const ProjectionPaths& paths, bool take_over,
                                                        bool require_connected) {
    const std::string destination_id(path_file_name(paths.destination_dir));
    if (destination_id.empty() || !is_valid_utf8(destination_id)) {
        throw Error("Skill projection has no destination identity");
    }
    ProjectionControl control = read_projection_control(io.fs, paths);
    if (take_over) {
        if (control.pending_detach && control.pending_detach->destination_id == destination_id) {
            const auto hosts = load_known_skill_hosts(io.fs, io.env, paths);
            for (const auto& id : control.pending_detach->hosts) {
                link_host_projection(io, find_known_host(hosts, id), hosts, paths.projection_root);
            }
            control.pending_detach.reset();
        }
        control.suspended = false;
        control.destination_id = destination_id;
    } else {
        if (control.suspended) {
            return std::nullopt;
        }
        if (!control.destination_id) {
            control.destination_id = destination_id;
        } else if (*control.destination_id != destination_id) {
            throw Error("another remote workspace owns the local Skill projection");
        }
    }
    const auto hosts = load_known_skill_hosts(io.fs, io.env, paths);
    sweep_stale_roots(io, hosts, paths.projection_root);
    remove_dead_projection_leftovers(io, paths.destination_dir);
    if (require_connected) {
        const bool any = std::any_of(hosts.begin(), hosts.end(), [&](const KnownSkillHost& host) {
            return io.fs.info_following(host.root_dir).exists() && is_host_connected(io.fs, host, hosts);
        });
        if (!any) {
            if (take_over) {
                control.generation += 1;
                write_projection_control(io, paths.skills_home, control);
            }
            return std::nullopt;
        }
    }
    control.generation += 1;
    write_projection_control(io, paths.skills_home, control);
    RefreshTicket ticket;
    ticket.destination_id = destination_id;
    ticket.generation = control.generation;
    ticket.installed_skill_count = list_dir_sorted(io.fs, paths.projection_root).size();
    if (const auto manifest = read_projection_manifest(io.fs, paths.projection_root)) {
        ticket.installed_catalog_fingerprint = manifest->catalog_fingerprint;
    }
    return ticket;
}

void check_ticket(const FileSystem& fs, const ProjectionPaths& paths, const RefreshTicket& ticket) {
    const ProjectionControl control = read_projection_control(fs, paths);
    if (control.suspended || !control.destination_id || control.generation != ticket.generation ||
        *control.destination_id != ticket.destination_id) {
        throw ProjectionCancelledError();
    }
}

std::size_t snapshot_skill_count(const SnapshotOutcome& outcome, const RefreshTicket& ticket) {
    return outcome.unchanged ? ticket.installed_skill_count : outcome.snapshot.skills.size();
}

Json not_installed_report(const KnownSkillHost& host) {
    Json report = Json::object();
    report["host"] = std::string(host.id);
    report["name"] = std::string(host.display_name);
    report["installed"] = false;
    report["action"] = "not_installed";
    return report;
}

}  // namespace

RefreshTicket begin_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                                    const std::optional<std::string>& folder) {
    return with_projection_lock(io, paths, [&] {
        if (folder) {
            const HostDirChange change = plan_skill_host_dir(io.fs, io.env, paths, host, *folder);
            move_host_folder(io, paths, host, change);
            record_skill_host_dir(io, paths, change);
        }
        auto ticket = claim_projection_authority(io, paths, true, false);
        if (!ticket) {
            throw Error("the Skill projection claim returned no refresh ticket");
        }
        return *ticket;
    });
}

SyncRefreshStart begin_sync_refresh(ProjectionIo& io, const ProjectionPaths& paths, bool take_over) {
    return with_projection_lock(io, paths, [&] {
        SyncRefreshStart start;
        start.ticket = claim_projection_authority(io, paths, take_over, true);
        start.suspended = read_projection_control(io.fs, paths).suspended;
        return start;
    });
}

void suspend_projection(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket) {
    with_projection_lock(io, paths, [&] {
        ProjectionControl control = read_projection_control(io.fs, paths);
        if (control.destination_id != ticket.destination_id || control.generation != ticket.generation) {
            return;
        }
        control.generation += 1;
        control.suspended = true;
        control.pending_detach.reset();
        write_projection_control(io, paths.skills_home, control);
        const auto hosts = load_known_skill_hosts(io.fs, io.env, paths);
        disconnect_all_hosts(io, hosts, paths.projection_root);
    });
}

bool is_host_connected(const FileSystem& fs, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts) {
    const auto ids = connected_hosts_for_folder(fs, host.skills_dir, hosts);
    return std::find(ids.begin(), ids.end(), host.id) != ids.end();
}

Json link_host_projection(ProjectionIo& io, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts,
                          const std::string& projection_root) {
    io.fs.make_dirs(host.skills_dir, 0755);
    std::vector<std::string> ids = connected_hosts_for_folder(io.fs, host.skills_dir, hosts);
    if (std::find(ids.begin(), ids.end(), host.id) == ids.end()) {
        ids.emplace_back(host.id);
    }
    write_host_marker(io, host.skills_dir, projection_root, ids);
    return apply_host_projection(io, host, projection_root);
}

Json sync_client_projection(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                            const SnapshotOutcome& outcome) {
    return with_projection_lock(io, paths, [&] {
        check_ticket(io.fs, paths, ticket);
        install_projection_snapshot(io, outcome, paths);
        const auto hosts = load_known_skill_hosts(io.fs, io.env, paths);
        std::vector<std::string> folders;
        std::size_t tool_count = 0;
        Json reports = Json::array();
        for (const auto& host : hosts) {
            if (!io.fs.info_following(host.root_dir).exists() || !is_host_connected(io.fs, host, hosts)) {
                continue;
            }
            ++tool_count;
            if (std::any_of(folders.begin(), folders.end(), [&](const auto& dir) { return same_path(dir, host.skills_dir); })) {
                continue;
            }
            folders.push_back(host.skills_dir);
            write_host_marker(io, host.skills_dir, paths.projection_root,
                              connected_hosts_for_folder(io.fs, host.skills_dir, hosts));
            reports.push_back(apply_host_projection(io, host, paths.projection_root));
        }
        Json result = Json::object();
        result["mode"] = "client_projection";
        result["projection_root"] = path_to_json_string(paths.projection_root);
        result["skill_count"] = snapshot_skill_count(outcome, ticket);
        result["tool_count"] = tool_count;
        result["hosts"] = std::move(reports);
        return result;
    });
}

Json connect_projection_hosts(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                              const SnapshotOutcome& outcome, std::string_view host) {
    return with_projection_lock(io, paths, [&] {
        check_ticket(io.fs, paths, ticket);
        install_projection_snapshot(io, outcome, paths);
        const auto hosts = load_known_skill_hosts(io.fs, io.env, paths);
        std::vector<const KnownSkillHost*> selected;
        if (host == "all") {
            for (const auto& row : hosts) {
                if (io.fs.info_following(row.root_dir).exists()) {
                    selected.push_back(&row);
                }
            }
        } else {
            selected.push_back(&find_known_host(hosts, host));
        }
        std::vector<std::string> folders;
        for (const KnownSkillHost* row : selected) {
            if (std::none_of(folders.begin(), folders.end(), [&](const auto& dir) { return same_path(dir, row->skills_dir); })) {
                folders.push_back(row->skills_dir);
            }
        }
        Json results = Json::array();
        for (const KnownSkillHost* row : selected) {
            if (!io.fs.info_following(row->root_dir).exists()) {
                results.push_back(not_installed_report(*row));
            } else {
                results.push_back(link_host_projection(io, *row, hosts, paths.projection_root));
            }
        }
        if (host != "all") {
            return results.at(0);
        }
        Json summary = Json::object();
        summary["mode"] = "client_projection";
        summary["projection_root"] = path_to_json_string(paths.projection_root);
        summary["skill_count"] = snapshot_skill_count(outcome, ticket);
        summary["tool_count"] = selected.size();
        summary["location_count"] = folders.size();
        summary["results"] = std::move(results);
        return summary;
    });
}

}  // namespace tolv
