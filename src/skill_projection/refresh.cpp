#include "skill_projection/refresh.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <set>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/error.h"
#include "core/file_owners.h"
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

// Where a recorded move stands once settled as far as it can be.
enum class MoveSettling {
    Settled,
    // The host is out of the folder that is not its own, where a leftover waits for the age limit.
    Waiting,
    // The host stays connected in that folder: an edited copy there is not kept yet.
    LeftConnected,
};

// The host of a recorded move taken out of whichever of its two folders is not its folder in `hosts`
// (the table now), as a disconnect of it there does. A folder left with no host connected is visited by
// no run: what runs cut short left there goes from here, those of a run that may be under way once
// they reach the age limit. Settled once the host is out of both and nothing is left to wait for, or
// when the record names no host of the table.
MoveSettling settle_pending_move(ProjectionIo& io, const PendingMove& move, const std::vector<KnownSkillHost>& hosts) {
    const auto is_moved = [&](const KnownSkillHost& row) { return row.id == move.host; };
    const auto row = std::find_if(hosts.begin(), hosts.end(), is_moved);
    if (row == hosts.end()) {
        return MoveSettling::Settled;
    }
    const std::string current = canonical(io.fs, row->skills_dir);
    MoveSettling settling = MoveSettling::Settled;
    for (const std::string* folder : {&move.from, &move.to}) {
        if (same_path(canonical(io.fs, *folder), current)) {
            continue;
        }
        // The table as if the host were there, for a marker that lists no hosts of its own.
        std::vector<KnownSkillHost> table = hosts;
        KnownSkillHost& there = *std::find_if(table.begin(), table.end(), is_moved);
        there.skills_dir = *folder;
        if (is_host_connected(io.fs, there, table) && !withdraw_host(io, there, table)) {
            settling = MoveSettling::LeftConnected;
            continue;
        }
        if (!read_host_marker(io.fs, *folder)) {
            remove_dead_aside_entries(io, *folder, move.host);
            remove_dead_marker_temps(io, *folder);
            if (settling == MoveSettling::Settled && holds_run_leftovers(io.fs, *folder)) {
                settling = MoveSettling::Waiting;
            }
        }
    }
    return settling;
}

// A path as later runs, whatever their current folder, find it again.
std::string absolute_path(const FileSystem& fs, const std::string& path) {
    return path.starts_with('/') ? path : path_join(fs.current_dir(), path);
}

// One host's override changed to a folder, with the host table before and after it, and the move it
// makes when the host is connected in another folder than the one it gets.
struct MovePlan {
    HostDirChange change;
    std::vector<KnownSkillHost> before = {};
    std::vector<KnownSkillHost> after = {};
    std::optional<HostMove> move = {};
};

MovePlan plan_host_move(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                        const std::string& folder) {
    const FileSystem& fs = io.fs;
    const Env& env = io.env;
    MovePlan plan{plan_skill_host_dir(io, paths, host, folder)};
    plan.before = known_skill_hosts(fs, env, paths.home_dir, paths.config_dir, plan.change.before);
    plan.after = known_skill_hosts(fs, env, paths.home_dir, paths.config_dir, plan.change.after);
    const KnownSkillHost& former = find_known_host(plan.before, host);
    const KnownSkillHost& next = find_known_host(plan.after, host);
    if (!same_path(canonical(fs, former.skills_dir), canonical(fs, next.skills_dir)) &&
        is_host_connected(fs, former, plan.before)) {
        plan.move = HostMove{std::string(host), folder, absolute_path(fs, former.skills_dir),
                             absolute_path(fs, next.skills_dir)};
    }
    return plan;
}

// The destination the projection is kept for: the name of its folder. Throws `Error`.
std::string projection_destination_id(const ProjectionPaths& paths) {
    std::string destination_id(path_file_name(paths.destination_dir));
    if (destination_id.empty() || !is_valid_utf8(destination_id)) {
        throw Error("Skill projection has no destination identity");
    }
    return destination_id;
}

// The ticket of a refresh at `generation`, with what the installed projection holds now.
RefreshTicket refresh_ticket(const FileSystem& fs, const ProjectionPaths& paths, std::string destination_id,
                             std::uint64_t generation) {
    RefreshTicket ticket;
    ticket.destination_id = std::move(destination_id);
    ticket.generation = generation;
    ticket.installed_skill_count = list_dir_sorted(fs, paths.projection_root).size();
    if (const auto manifest = read_projection_manifest(fs, paths.projection_root)) {
        ticket.installed_catalog_fingerprint = manifest->catalog_fingerprint;
    }
    return ticket;
}

// The token that names a run's claims alone: its process, when it started, and which of its claims.
std::string run_token(const Clock& clock) {
    static std::atomic<std::uint64_t> claims{0};
    return hidden_name_stamp(clock) + "-" + std::to_string(++claims);
}

// Whether the run that made `claim` may be under way: its process runs on this machine, or its claim is
// too young for its process to tell (another machine's or another container's, whose process ids mean
// nothing here). A token that names no run is no run's.
bool may_be_under_way(const ProjectionIo& io, const PendingConnect& claim) {
    const std::string_view run = claim.run;
    const auto first = run.find('-');
    const auto second = run.find('-', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    // Digits too many for a number read as the largest: a time that far ahead is no live run's.
    const auto pid = decimal_pid(run.substr(0, first));
    const auto started_ns = decimal_pid(run.substr(first + 1, second - first - 1));
    if (!pid || !started_ns) {
        return false;
    }
    return runs_under_way(io)(*pid) || !is_past_leftover_age(*started_ns, io.clock.now());
}

// The claim on `own`'s folder for its host of another run that may be under way; none when there is none.
const PendingConnect* claim_of_another_run(const ProjectionIo& io, const ProjectionControl& control,
                                           const PendingConnect& own) {
    const auto it =
        std::find_if(control.pending_connects.begin(), control.pending_connects.end(), [&](const PendingConnect& claim) {
            return claim.host == own.host && claim.folder == own.folder && claim.run != own.run &&
                   may_be_under_way(io, claim);
        });
    return it == control.pending_connects.end() ? nullptr : &*it;
}

// The host's folder in `dirs`, none when it has none.
std::optional<std::string> folder_of(const HostDirOverrides& dirs, const std::string& host) {
    const auto it = dirs.find(host);
    return it == dirs.end() ? std::nullopt : std::optional(it->second);
}

// The claims of runs that can no longer be under way dropped: a run killed before it took its own back.
void drop_ended_connects(const ProjectionIo& io, ProjectionControl& control) {
    std::erase_if(control.pending_connects, [&](const PendingConnect& claim) { return !may_be_under_way(io, claim); });
}

// `recording` and `connecting`, when given, are written into the control with the claim.
std::optional<RefreshTicket> claim_projection_authority(ProjectionIo& io, const ProjectionPaths& paths, bool take_over,
                                                        bool require_connected,
                                                        const PendingMove* recording = nullptr,
                                                        const PendingConnect* connecting = nullptr) {
    const std::string destination_id = projection_destination_id(paths);
    ProjectionControl control = read_projection_control(io.fs, paths);
    if (take_over) {
        if (control.pending_detach && control.pending_detach->destination_id == destination_id) {
            const auto hosts = load_known_skill_hosts(io, paths);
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
    const auto hosts = load_known_skill_hosts(io, paths);
    std::vector<std::string> left_connected;
    const bool settled = settle_pending_moves(io, control, hosts, "all", left_connected);
    sweep_stale_roots(io, hosts, paths.projection_root);
    remove_dead_projection_leftovers(io, paths.destination_dir);
    if (require_connected) {
        const bool any = std::any_of(hosts.begin(), hosts.end(), [&](const KnownSkillHost& host) {
            return io.fs.info_following(host.root_dir).exists() && is_host_connected(io.fs, host, hosts);
        });
        if (!any) {
            if (take_over) {
                control.generation += 1;
            }
            if (take_over || settled) {
                write_projection_control(io, paths.skills_home, control);
            }
            return std::nullopt;
        }
    }
    control.generation += 1;
    if (recording) {
        control.pending_moves.push_back(*recording);
    }
    drop_ended_connects(io, control);
    if (connecting) {
        control.pending_connects.push_back(*connecting);
    }
    write_projection_control(io, paths.skills_home, control);
    return refresh_ticket(io.fs, paths, destination_id, control.generation);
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

// The claim of a connect, which always gives a ticket.
RefreshTicket claim_for_connect(ProjectionIo& io, const ProjectionPaths& paths,
                                const PendingMove* recording = nullptr, const PendingConnect* connecting = nullptr) {
    auto ticket = claim_projection_authority(io, paths, true, false, recording, connecting);
    if (!ticket) {
        throw Error("the Skill projection claim returned no refresh ticket");
    }
    return *ticket;
}

// The ticket of a move's start: the control as read, nothing claimed.
RefreshTicket unclaimed_ticket(const FileSystem& fs, const ProjectionPaths& paths) {
    return refresh_ticket(fs, paths, projection_destination_id(paths), read_projection_control(fs, paths).generation);
}

// What a move that could not be made changed, put back: the settings file when the folder was recorded,
// the host taken out of the new folder again (the folder removed when the move made it and it is
// empty), and the control file as it was. When a step of it fails the move stays recorded, and the next
// claim settles it.
void undo_host_move(ProjectionIo& io, const ProjectionPaths& paths, const MovePlan& plan, const PendingMove& record,
                    const HostDirRecord* recorded, bool made_folder,
                    const std::optional<ProjectionControl>& control_before) {
    const HostMove& move = *plan.move;
    try {
        if (recorded != nullptr && recorded->settings_written) {
            restore_skill_host_dirs(io, paths, plan.change, *recorded);
        }
        if (settle_pending_move(io, record, load_known_skill_hosts(io, paths)) != MoveSettling::Settled) {
            return;
        }
        if (made_folder) {
            try {
                if (io.fs.list(move.to).empty()) {
                    io.fs.remove_dir(move.to);
                }
            } catch (const Error&) {
                // It was not made after all (the path is no folder), or an empty folder stays.
            }
        }
        if (control_before) {
            write_projection_control(io, paths.skills_home, *control_before);
        } else {
            io.fs.remove(control_file_path(paths));
        }
    } catch (const Error&) {
        // The error of the move is the one to report; the record stands for the next claim.
    }
}

// The move, under the lock. Its order keeps the host connected in one of the two folders at every
// step, a kill included: the move is recorded with the claim; the host is connected in the new folder;
// the folder is recorded, which makes that folder the host's; only then is the host taken out of the
// former one (its marker last); and the record goes. The override is planned again from the settings
// file as it is now, which the desktop application may have written while the snapshot was fetched.
Json move_connected_host(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                         const SnapshotOutcome& outcome, const HostMove& started) {
    const bool had_control = io.fs.info(control_file_path(paths)).exists();
    const ProjectionControl control_before = read_projection_control(io.fs, paths);
    if (control_before.generation != ticket.generation) {
        throw ProjectionCancelledError();
    }
    const MovePlan plan = plan_host_move(io, paths, started.host, started.folder);
    if (!plan.move || plan.move->from != started.from || plan.move->to != started.to) {
        throw ProjectionCancelledError();
    }
    const HostMove& move = *plan.move;
    const KnownSkillHost& next = find_known_host(plan.after, move.host);
    if (!io.fs.info_following(next.root_dir).exists()) {
        return not_installed_report(next);
    }
    const PendingMove record{move.host, move.from, move.to};
    const WithdrawalCounts claim_from = withdrawal_counts(io);
    WithdrawalCounts claim_to;
    WithdrawalCounts former_from;
    bool made_folder = false;
    bool recorded = false;
    HostDirRecord written;
    Json report;
    // A write whose file was replaced may still fail (flushing the folder): each step counts as made
    // from its start.
    try {
        claim_for_connect(io, paths, &record);
        claim_to = withdrawal_counts(io);
        made_folder = !io.fs.info_following(move.to).exists();
        install_projection_snapshot(io, outcome, paths);
        report = link_host_projection(io, next, plan.after, paths.projection_root);
        recorded = true;
        record_skill_host_dir(io, paths, plan.change, &written);
        former_from = withdrawal_counts(io);
        leave_former_folder(io, find_known_host(plan.before, move.host), plan.before);
    } catch (const Error&) {
        undo_host_move(io, paths, plan, record, recorded ? &written : nullptr, made_folder,
                       had_control ? std::optional(control_before) : std::nullopt);
        throw;
    }
    std::vector<SkillHostProjectionIssue> issues = withdrawal_issues(io, former_from);
    const std::vector<SkillHostProjectionIssue> claimed = withdrawal_issues(io, claim_from, claim_to);
    issues.insert(issues.end(), claimed.begin(), claimed.end());
    add_withdrawal_issues(report, issues);
    ProjectionControl control = read_projection_control(io.fs, paths);
    std::erase(control.pending_moves, record);
    write_projection_control(io, paths.skills_home, control);
    return report;
}

// `connect_projection_hosts` under the lock.
Json connect_hosts_locked(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                          const SnapshotOutcome& outcome, std::string_view host) {
    check_ticket(io.fs, paths, ticket);
    install_projection_snapshot(io, outcome, paths);
    const auto hosts = load_known_skill_hosts(io, paths);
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
}

// `abandon_connect_refresh` under the lock. A recording that wrote nothing (its file was never quiet)
// has nothing to take back, and does not wait for the file again. The run's claim goes; where another
// run under way claims the same folder, the folder stays for it, and the last of them takes it back to
// the folder the host had before the first (a run that joined one finds that folder in its claim, not
// in the text it read).
void abandon_recorded_folder(ProjectionIo& io, const ProjectionPaths& paths, const ConnectRefreshStart& start) {
    if (!start.recorded || !start.written.settings_written) {
        return;
    }
    try {
        ProjectionControl control = read_projection_control(io.fs, paths);
        const bool claimed = start.claim && std::erase(control.pending_connects, *start.claim) > 0;
        HostDirChange change = *start.recorded;
        HostDirRecord written = start.written;
        const auto hosts = load_known_skill_hosts(io, paths);
        if (start.claim && claim_of_another_run(io, control, *start.claim) != nullptr) {
            // Theirs to connect, or to take back.
        } else if (!is_host_connected(io.fs, find_known_host(hosts, change.host), hosts)) {
            if (start.claim) {
                if (folder_of(change.before, change.host) != start.claim->former) {
                    // What it read held another run's folder: only the host's folder goes back.
                    written = HostDirRecord{};
                    if (start.claim->former) {
                        change.before[change.host] = *start.claim->former;
                    } else {
                        change.before.erase(change.host);
                    }
                }
            }
            restore_skill_host_dirs(io, paths, change, written);
        }
        if (claimed) {
            drop_ended_connects(io, control);
            write_projection_control(io, paths.skills_home, control);
        }
    } catch (const Error&) {
        // The connect's error is the one to report.
    }
}

// Under the lock, a connect's claim taken back once the host is connected in its folder, where the
// settings file, which the desktop application may have rewritten since, still gives it: else nothing
// is connected. Throws `Error`.
template <class Connect>
Json connect_in_claimed_folder(ProjectionIo& io, const ProjectionPaths& paths, const PendingConnect& claim,
                               Connect&& connect) {
    const HostDirOverrides dirs = load_skill_host_dirs(io, paths);
    const auto it = dirs.find(claim.host);
    if (it == dirs.end() || it->second != claim.folder) {
        throw Error(paths.desktop_settings_file + " no longer gives " + claim.host + " the folder " + claim.folder +
                    ": another program changed it while this connect ran; nothing connected");
    }
    Json report = connect();
    ProjectionControl control = read_projection_control(io.fs, paths);
    if (std::erase(control.pending_connects, claim) > 0) {
        write_projection_control(io, paths.skills_home, control);
    }
    return report;
}

}  // namespace

ConnectRefreshStart begin_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                                          const std::optional<std::string>& folder) {
    return with_projection_lock(io, paths, [&] {
        ConnectRefreshStart start;
        if (folder) {
            MovePlan plan = plan_host_move(io, paths, host, *folder);
            if (plan.move) {
                start.move = std::move(plan.move);
                if (!io.fs.info_following(find_known_host(plan.after, host).root_dir).exists()) {
                    start.host_not_found = true;
                    return start;
                }
                // The move is recorded in the control file, whose text is UTF-8.
                path_to_json_string(start.move->from);
                path_to_json_string(start.move->to);
                start.ticket = unclaimed_ticket(io.fs, paths);
                return start;
            }
            // Nothing is recorded for a host that is not found in the folder given, as for a move.
            if (!io.fs.info_following(find_known_host(plan.after, host).root_dir).exists()) {
                start.host_not_found = true;
                return start;
            }
            start.recorded = plan.change;
            if (const auto to = folder_of(plan.change.after, plan.change.host)) {
                start.claim = PendingConnect{plan.change.host, *to, folder_of(plan.change.before, plan.change.host),
                                             run_token(io.clock)};
                // A run under way that recorded the same folder is joined: the folder to take back to is
                // the one it would take back to.
                const ProjectionControl control = read_projection_control(io.fs, paths);
                if (const PendingConnect* other = claim_of_another_run(io, control, *start.claim)) {
                    start.claim->former = other->former;
                }
            }
        }
        // A recording whose file was replaced may still fail (flushing the folder): it is taken back
        // as one made.
        try {
            if (start.recorded) {
                record_skill_host_dir(io, paths, *start.recorded, &start.written);
            }
            start.ticket = claim_for_connect(io, paths, nullptr, start.claim ? &*start.claim : nullptr);
        } catch (const Error&) {
            abandon_recorded_folder(io, paths, start);
            throw;
        }
        return start;
    });
}

void abandon_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, const ConnectRefreshStart& start) {
    if (!start.recorded) {
        return;
    }
    try {
        with_projection_lock(io, paths, [&] { abandon_recorded_folder(io, paths, start); });
    } catch (const Error&) {
        // The connect's error is the one to report.
    }
}

Json finish_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, const ConnectRefreshStart& start,
                            const SnapshotOutcome& outcome, std::string_view host) {
    if (start.host_not_found) {
        return not_installed_report(
            find_known_host(known_skill_hosts(io.fs, io.env, paths.home_dir, paths.config_dir, {}), host));
    }
    if (start.claim) {
        return with_projection_lock(io, paths, [&] {
            return connect_in_claimed_folder(io, paths, *start.claim, [&] {
                return connect_hosts_locked(io, paths, start.ticket, outcome, host);
            });
        });
    }
    if (!start.move) {
        return connect_projection_hosts(io, paths, start.ticket, outcome, host);
    }
    return with_projection_lock(io, paths,
                                [&] { return move_connected_host(io, paths, start.ticket, outcome, *start.move); });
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
        const auto hosts = load_known_skill_hosts(io, paths);
        disconnect_all_hosts(io, hosts, paths.projection_root);
    });
}

bool settle_pending_moves(ProjectionIo& io, ProjectionControl& control, const std::vector<KnownSkillHost>& hosts,
                          std::string_view host, std::vector<std::string>& left_connected) {
    return std::erase_if(control.pending_moves, [&](const PendingMove& move) {
               if (host != "all" && move.host != host) {
                   return false;
               }
               const MoveSettling settling = settle_pending_move(io, move, hosts);
               if (settling == MoveSettling::LeftConnected) {
                   left_connected.push_back(move.host);
               }
               return settling == MoveSettling::Settled;
           }) > 0;
}

bool is_host_connected(const FileSystem& fs, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts) {
    const auto ids = connected_hosts_for_folder(fs, host.skills_dir, hosts);
    return std::find(ids.begin(), ids.end(), host.id) != ids.end();
}

bool stays_connected_in(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                        const std::string& folder) {
    try {
        const auto hosts = load_known_skill_hosts(io, paths);
        const KnownSkillHost& row = find_known_host(hosts, host);
        return same_path(canonical(io.fs, row.skills_dir), canonical(io.fs, folder)) &&
               is_host_connected(io.fs, row, hosts);
    } catch (const Error&) {
        return false;
    }
}

Json link_host_projection(ProjectionIo& io, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts,
                          const std::string& projection_root) {
    refuse_folder_others_steer(io.fs, host.skills_dir);
    // The folder that cannot be made is named; a path through a file says so plainly, as the system does.
    try {
        io.fs.make_dirs(host.skills_dir, 0755);
    } catch (FileError& error) {
        if (error.code() != ENOTDIR) {
            error.context("creating " + host.skills_dir);
        }
        throw;
    }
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
        const auto hosts = load_known_skill_hosts(io, paths);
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
    return with_projection_lock(io, paths, [&] { return connect_hosts_locked(io, paths, ticket, outcome, host); });
}

void add_withdrawal_issues(Json& report, const std::vector<SkillHostProjectionIssue>& issues) {
    if (issues.empty() || !report.is_object()) {
        return;
    }
    Json& listed = report["projection_issues"];
    if (!listed.is_array()) {
        listed = Json::array();
    }
    const auto conflicts = report.find("conflicts");
    for (const SkillHostProjectionIssue& issue : issues) {
        listed.push_back(issue_json(issue));
        if (conflicts != report.end() && conflicts->is_array() && !tells_copy_not_kept(issue)) {
            conflicts->push_back(issue.skill_name);
        }
    }
}

}  // namespace tolv
