// Devin Cloud sessions: one session object of the Devin API and all its message objects, converted
// into the imported-session model. The sync fetches them; nothing here reads a file or the network.
#pragma once

#include <span>
#include <string_view>

#include "core/output/json_output.h"
#include "sessions/common/imported_session.h"

namespace tolv::sessions {

// The user ("user") and Devin ("devin") messages with text, in API order, each with its event id.
// Fails with "Devin Cloud session is missing session_id", "Devin Cloud message is missing required
// event_id" or "Devin Cloud session has no user messages".
SessionResult<ImportedSession> convert_devin_cloud_session(std::string_view org_id, const Json& session,
                                                           std::span<const Json> messages);

}  // namespace tolv::sessions
