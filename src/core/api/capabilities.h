// Feature tests over the server's capabilities document (GET /capabilities).
#pragma once

#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

// "features"[name] when present (true only for the boolean true); otherwise no, except for the ten
// local-server skill features, which a "tolv-server" service, or a server whose "library",
// "library_folder_import" and "settings_backup" features are all true, is taken to offer.
bool feature_supported(const Json& capabilities, std::string_view name);

}  // namespace tolv
