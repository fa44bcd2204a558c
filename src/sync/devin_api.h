// The Devin Cloud sessions `threads sync --from devin` pushes when Devin cloud credentials are in the
// environment: the credentials, and the sessions of the organization (or the tree below one session)
// read whole from the Devin API with all their messages, each converted into an imported session. Its
// requests go through a client of their own that carries only the bearer key: none of the memory
// server's headers (its key above all) ever reaches another service.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sessions/common/imported_session.h"

namespace tolv {

class Env;

namespace http {
class HttpTransport;
}

// Credentials for syncing Devin cloud sessions.
struct DevinCloudConfig {
    std::string api_key;   // DEVIN_API_KEY as set
    std::string org_id;    // DEVIN_ORG_ID as set
    std::string base_url;  // DEVIN_API_BASE_URL or the default, trailing "/" removed

    bool operator==(const DevinCloudConfig&) const = default;
};

inline constexpr std::string_view kDevinDefaultBaseUrl = "https://api.devin.ai/v3";

// None when neither DEVIN_API_KEY nor DEVIN_ORG_ID is set (blank counts as unset). Throws `Error`
// when only one is set, or when the base URL is neither https nor http to a loopback host with a
// port and no user info.
std::optional<DevinCloudConfig> devin_cloud_config_from_env(const Env& env);

// One session of the organization as the API gave its id, converted, or why it could not be.
struct DevinCloudSession {
    std::string session_id;
    sessions::SessionResult<sessions::ImportedSession> imported;
};

// The most the reply bodies of one read may add up to: a read past it fails naming what it was reading
// ("Devin messages exceeded the 128 MiB safety limit"), before anything is pushed. A read is the
// session list's pages, one session's message pages, or one child-session traversal; each counts from
// nothing, so an organization of many sessions is bounded by none of them as a whole.
inline constexpr std::size_t kMaxDevinHeldBytes = std::size_t{128} << 20;

// The sessions to sync (the tree below `session_id`, or the organization's list; at most `limit`, each
// session once however often it is listed), read through `transport`. Everything is read before
// anything is pushed, so that a failing Devin request fails the command while the memory server is
// still untouched. Throws `Error` on a failed or malformed reply, the key never in its message.
std::vector<DevinCloudSession> read_devin_cloud_sessions(std::shared_ptr<http::HttpTransport> transport,
                                                         const DevinCloudConfig& config,
                                                         const std::optional<std::string>& session_id,
                                                         std::optional<std::uint32_t> limit);

}  // namespace tolv
