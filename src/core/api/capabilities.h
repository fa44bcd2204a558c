// What the client reads of the server's descriptions of itself: feature tests over the capabilities
// document (GET /capabilities), whether a health document names the server, and the embedding runtime
// of the health document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class JsonView;

// "features"[name] when present (true only for the boolean true); otherwise no, except for the ten
// local-server skill features, which a "tolv-server" service, or a server whose "library",
// "library_folder_import" and "settings_backup" features are all true, is taken to offer.
bool feature_supported(const JsonView& capabilities, std::string_view name);

// Whether a health reply names the server: a JSON object holding any member that the health readers
// of `status`, `doctor` and `connect` read ("status", "version", "service", "database_connected",
// "embedding"), whatever its value, as each reader takes its own default for a value of another type.
// A reply holding none of them ({} of a box in between answering for the server) names nothing.
bool health_names_server(const Json& health);

// Whether the embedding runtime runs degraded, and in which mode (none: not said).
struct EmbeddingRuntime {
    bool degraded = false;
    std::optional<std::string> mode;
};

// From the health document's "embedding" (none, or no such key: not degraded, no mode).
EmbeddingRuntime embedding_runtime_status(const Json* health);

}  // namespace tolv
