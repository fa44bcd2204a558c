// Finding the sessions one application keeps for a project: `discover_sessions` resolves the client
// name and calls the application's listing from one table keyed by the canonical client name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"

namespace tolv::sessions {

struct DiscoveryRequest {
    // A project path, or a text that names every project ("", "*", "__all__").
    std::string project;
    // Exactly "all" keeps every session found; anything else keeps the newest only.
    std::string mode = "current";
    std::optional<std::string> session_id;
    // Folders or files to search instead of the application's own places, for listings that take them.
    std::vector<std::string> session_dirs;
};

// One row of the listing table. `client` is handed on for listings that serve several applications.
struct SessionListerRow {
    std::string_view client;
    SessionResult<std::vector<DiscoveredSession>> (*list)(const SessionIo& io, std::string_view client,
                                                          const DiscoveryRequest& request);
};

// The client trimmed and its aliases mapped, refused with the unsupported-client message when it is
// none of the applications, "Listing {client} sessions is not supported yet" when its listing is not
// built. A listing's own error comes back unchanged; an empty listing is the error "No {client}
// sessions found for project: {project}" (not_found). Otherwise the sessions newest first, cut to
// the newest unless the mode is "all".
SessionResult<std::vector<DiscoveredSession>> discover_sessions(const SessionIo& io, std::string_view client,
                                                                const DiscoveryRequest& request);

}  // namespace tolv::sessions
