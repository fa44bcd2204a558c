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

namespace tolv {

struct SyncRefreshStart {
    std::optional<RefreshTicket> ticket;
    bool suspended = false;
};

// When a folder is given, moves the host there first: out of the folder it is connected in before, as a
// disconnect of it does there (`leave_former_folder`), then the folder recorded. Then takes the
// projection over. Throws `Error`.
RefreshTicket begin_connect_refresh(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                                    const std::optional<std::string>& folder);
// No ticket when suspended or when no installed host is connected. Throws `Error` ("another remote
// workspace owns the local Skill projection").
SyncRefreshStart begin_sync_refresh(ProjectionIo& io, const ProjectionPaths& paths, bool take_over);
// Under the lock: only when the ticket is still the control's owner and generation.
void suspend_projection(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket);

bool is_host_connected(const FileSystem& fs, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts);
Json link_host_projection(ProjectionIo& io, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts,
                          const std::string& projection_root);

// Throw `ProjectionCancelledError` when the ticket was overtaken.
Json sync_client_projection(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                            const SnapshotOutcome& outcome);
Json connect_projection_hosts(ProjectionIo& io, const ProjectionPaths& paths, const RefreshTicket& ticket,
                              const SnapshotOutcome& outcome, std::string_view host);

}  // namespace tolv
