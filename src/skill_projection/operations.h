// The projection operations the skill-host verbs run against a remote server, each in one hold of the
// control lock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/output/json_output.h"
#include "skill_projection/hosts.h"

namespace tolv {

// The path as a JSON string; throws `Error` "path contains invalid UTF-8 characters".
Json path_to_json_string(std::string_view path);

// Every known host's state as read from the projection files; changes nothing but the lock file.
Json client_projection_status(ProjectionIo& io, std::string_view base_url, std::string_view api_key);

// A disconnect that leaves hosts connected, as an edited copy in their folder is not kept yet
// (withdraw.h): "{host} stays connected, as an edited copy in its skills folder is not kept yet:
// disconnect it again once it is" (for several: "{hosts} stay connected, as an edited copy in their
// skills folders is not kept yet: disconnect them again once it is"). A disconnect of "all" that
// disconnected other folders all the same holds their summary.
class StaysConnectedError : public Error {
public:
    StaysConnectedError(const std::vector<std::string>& hosts, std::shared_ptr<const Json> disconnected,
                        std::vector<std::string> disconnected_hosts);
    // The summary of the folders disconnected; none when no folder was.
    const Json* disconnected() const { return m_disconnected.get(); }
    // The hosts of those folders, sorted: a folder's report names only the first of the hosts sharing it.
    const std::vector<std::string>& disconnected_hosts() const { return m_disconnected_hosts; }

private:
    std::shared_ptr<const Json> m_disconnected;
    std::vector<std::string> m_disconnected_hosts;
};

// Records an authority decision for this destination (overtaking refreshes in flight), settles the
// moves runs cut short left recorded for the host (for every host for "all": refresh.h), then withdraws
// the projection from one host's folder, or from every folder of the current root for "all". A folder
// holding an edited copy not kept yet stays connected, and the disconnect fails with
// `StaysConnectedError` once every other folder is done; so does a disconnect of a host a move left
// connected in a folder where such a copy is, before anything else of it is withdrawn.
Json disconnect_projection_host(ProjectionIo& io, std::string_view base_url, std::string_view api_key,
                                std::string_view host);
Json disconnect_host(ProjectionIo& io, const KnownSkillHost& host, const std::vector<KnownSkillHost>& hosts);
// The host taken out of the folder of its row `host` (in `hosts`, the table that folder is read with) as
// a disconnect of it does: off the marker when another host stays connected there, else with the
// folder's copies and marker. None when an edited copy there is not kept yet: the folder is left
// connected. The caller holds the control lock. Throws `Error`.
std::optional<Json> withdraw_host(ProjectionIo& io, const KnownSkillHost& host,
                                  const std::vector<KnownSkillHost>& hosts);
// A connect's move that leaves the host in its former folder, as an edited copy there is not kept yet:
// "{host} stays in {folder}, as an edited copy there is not kept yet: mend the cause, then connect it
// again".
class StaysInFormerFolderError : public Error {
public:
    StaysInFormerFolderError(std::string_view host, const std::string& folder);
};

// The same for the folder a connect moves a host from (`former`, its row in `hosts`, the table before
// the move); when an edited copy there is not kept yet the host stays connected there, and it throws
// `StaysInFormerFolderError`.
void leave_former_folder(ProjectionIo& io, const KnownSkillHost& former, const std::vector<KnownSkillHost>& hosts);
// The same for every folder of the root; one that stays connected is left out of the report, no error.
Json disconnect_all_hosts(ProjectionIo& io, const std::vector<KnownSkillHost>& hosts,
                          const std::string& projection_root);

}  // namespace tolv
