// The server's active skills, read page by page and then skill by skill without holding the projection
// lock; refused credentials suspend the projection when the refresh's ticket is still current.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/http/form_encoding.h"
#include "core/json/json_document.h"
#include "skill_projection/control.h"
#include "skill_projection/install.h"

namespace tolv {

class ApiClient;

// A projection read refused with 401 or 403. Shown "{endpoint} returned {status}: {detail}", those
// first words left out when the detail (the request's own error text) already begins with them.
class ProjectionAuthorizationError : public Error {
public:
    ProjectionAuthorizationError(std::string endpoint, std::uint16_t status, std::string detail);
    const std::string& endpoint() const { return m_endpoint; }
    std::uint16_t status() const { return m_status; }
    const std::string& detail() const { return m_detail; }

private:
    std::string m_endpoint;
    std::uint16_t m_status;
    std::string m_detail;
};

bool is_projection_authorization_error(const std::exception& error);

// GET with a 60-second timeout; 401 and 403 become `ProjectionAuthorizationError`.
JsonDocument skill_hosts_get(const ApiClient& client, std::string_view path, const http::QueryPairs& query);

// SHA-256 of the sorted catalog entries of the active items; none when an id is no string or an item
// carries none of version, content_hash, bundle_hash and updated_at.
std::optional<std::string> compute_catalog_fingerprint(const std::vector<Json>& active);

// Throws `Error`; among them a skill whose download gives its version, content_hash or bundle_hash (its
// updated_at, where that is the only one of them both give) otherwise than its listed entry, compared by
// what they mean (json_meaning.h): then nothing is installed, so the next fetch downloads again.
SnapshotOutcome fetch_active_skill_projection(ProjectionIo& io, const ApiClient& client, const ProjectionPaths& paths,
                                              const RefreshTicket& ticket);

}  // namespace tolv
