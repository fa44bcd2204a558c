// Finding the sessions one application keeps for a project: `discover_sessions` resolves the client
// name and calls the application's listing, found in the registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"
#include "sessions/common/listing.h"
#include "sessions/session_io.h"
#include "sessions/session_sources.h"

namespace tolv::sessions {

// How a preview imports each session (as `import_session_file` does with these flags), and how many.
struct PreviewRequest {
    bool truncate = false;
    bool full = false;
    // Only the newest this many are imported and kept.
    std::optional<std::size_t> limit;
};

// The client trimmed and its aliases mapped, refused with the unsupported-client message when it is
// none of the applications, "Listing {client} sessions is not supported yet" when its listing is not
// built. A listing's own error comes back unchanged; an empty listing is the error "No {client}
// sessions found for project: {project}" (not_found). Otherwise the sessions newest first, cut to
// the newest unless the mode is "all".
SessionResult<std::vector<DiscoveredSession>> discover_sessions(const SessionIo& io, std::string_view client,
                                                                const DiscoveryRequest& request);

// What a preview shows: the listing `discover_sessions` gives (its errors included), cut to the limit,
// each session imported as `import_session_file` does and kept as its preview, in the listing's
// order. Where the listing reads each session's file whole anyway, the session is read in that pass.
SessionResult<std::vector<PreviewedSession>> preview_sessions(const SessionIo& io, std::string_view client,
                                                              const DiscoveryRequest& request,
                                                              const PreviewRequest& preview);

}  // namespace tolv::sessions
