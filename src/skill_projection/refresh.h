// A refresh of the projection: the claim that issues its ticket (taking the authority, completing a
// pending detach, sweeping copies of stale roots and what installs cut short left), the suspension
// after refused credentials, and the install of the fetched snapshot into the connected hosts, each
// under the control lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "skill_projection/control.h"
#include "skill_projection/hosts.h"
#include "skill_projection/install.h"
#include "skill_projection/names.h"

namespace tolv {

struct SyncRefreshStart {
    std::optional<RefreshTicket> ticket;
    bool suspended = false;
};

// A connect that gives a connected host another folder (the same folder under another spelling is
// none): the host, the folder as given, and the skills folder the host leaves and the one it goes to.
struct HostMove {
    std::string host;
    std::string folder;
    std::string from;
    std::string to;
};

// How a `skills connect` starts. For a move nothing is written yet: its ticket holds the control's
// generation as read, and `finish_connect_refresh` claims the projection when it makes the move.
struct ConnectRefreshStart {
    RefreshTicket ticket;
    std::optional<HostMove> move;
    // A move to a folder where the host is not found: nothing is fetched, claimed or written, and
    // `finish_connect_refresh` gives the host's not-installed report.
    bool host_not_found = false;
    // The folder recorded at the start (no move), and what recording it wrote, for
    // `abandon_connect_refresh`.
    std::optional<HostDirChange> recorded = {};
    HostDirRecord written = {};
    // This run's claim on the folder it recorded, written into the control file with its ticket.
    std::optional<PendingConnect> claim = {};
};

// Records the folder first when one is given, then takes the projection over, its claim on the folder
// (`PendingConnect`) written with the ticket; or, for a folder that moves a connected host, starts the
// move. A folder where the host is not found is not recorded, as for a move. Throws `Error`.
ConnectRefreshStart begin_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                                          const std::optional<std::string>& folder);
// `connect_projection_hosts`, or the move: the host connected in its new folder, then the folder
// recorded, then the host taken out of the former folder (`leave_former_folder`), which a disconnect of
// it there would do; the edited copies that move kept are issues of the report. A move that cannot be
// made (the host no longer found in the new folder: its not-installed report) or that fails at any step
// leaves the host connected where it was, the settings file, the control file and the host's marker
// there as they were; the new folder's copies and marker go again. From the claim until the host has
// left the former folder the move is recorded in the control file, so that a run cut short is
// settled by the next claim. A connect that recorded its folder connects the host there only while the
// settings file still gives it that folder ("{settings file} no longer gives {host} the folder
// {folder}: another program changed it while this connect ran; nothing connected"), then takes back
// its claim. Throws `Error`; `ProjectionCancelledError` when the ticket was overtaken, or the settings
// file gives a moved host's folders otherwise than at the start.
Json finish_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, const ConnectRefreshStart& start,
                            const SnapshotOutcome& outcome, std::string_view host);
// Under the lock, for a connect that started but did not finish (refused, overtaken by another run, or
// failed): its claim goes, and the folder it recorded for the host is taken back
// (`restore_skill_host_dirs`), so that no folder stays recorded for a host never connected to it; left
// where the host is connected there after all, where another run has recorded a folder of its own for
// the host since, or where another run that may be under way claims the same folder (the last of them
// to give up takes it back to the host's folder before the first). A move undoes its own. A failure is
// dropped: the connect's error is the one to report.
void abandon_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, const ConnectRefreshStart& start);
// No ticket when suspended or when no installed host is connected. Throws `Error` ("another remote
// workspace owns the local Skill projection").
SyncRefreshStart begin_sync_refresh(ProjectionIo& io, const ProjectionPaths& paths, bool take_over);
// Under the lock: only when the ticket is still the control's owner and generation.
void suspend_projection(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket);

// The moves that runs cut short left recorded in `control`, those of `host` (of every host for "all"),
// settled: each host taken out of whichever of its two folders is not its folder in `hosts` (the table
// now), as a disconnect of it there does, and the record dropped once nothing is left there. A host
// that stays connected in that folder, as an edited copy there is not kept yet, is added to
// `left_connected`. True when a record was dropped. The caller holds the control lock. Throws `Error`.
bool settle_pending_moves(ProjectionIo& io, ProjectionControl& control, const std::vector<KnownSkillHost>& hosts,
                          std::string_view host, std::vector<std::string>& left_connected);

bool is_host_connected(const FileSystem& fs, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts);
// Whether `host`'s folder, as the settings file gives it now, is `folder`, and the host is connected
// there: where a connect that failed left it. False when the files cannot tell.
bool stays_connected_in(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                        const std::string& folder);
Json link_host_projection(ProjectionIo& io, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts,
                          const std::string& projection_root);

// Throw `ProjectionCancelledError` when the ticket was overtaken.
Json sync_client_projection(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                            const SnapshotOutcome& outcome);
Json connect_projection_hosts(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                              const SnapshotOutcome& outcome, std::string_view host);

// The issues of edited copies a step kept or could not keep outside the folder `report` is about (the
// claim's sweep, a connect's former folder) added to its "projection_issues", and those of kept copies
// to its "conflicts".
void add_withdrawal_issues(Json& report, const std::vector<SkillHostProjectionIssue>& issues);

}  // namespace tolv
