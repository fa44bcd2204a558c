/*
 * Builds the metadata objects that say where a record came from. Option values and environment
 * variables pass through one trimming lookup, and a key without a value is left out instead of
 * being written empty. The import origin is settled last, because it can fall back on the source
 * application.
 */
#include "command_kit/provenance.h"

#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/output/unicode_text.h"

namespace tolv {

std::optional<std::string> option_or_env_trimmed(std::optional<std::string_view> explicit_value,
                                                 std::string_view variable_name, const Env& env) {
    if (explicit_value) {
        // A blank option thus suppresses the variable: agent_id "  " yields no agent_id even with
        // TOLV_AGENT_ID set.
        return trimmed_nonblank(explicit_value);
    }
    const auto from_env = env.get(variable_name);
    return from_env ? trimmed_nonblank(*from_env) : std::nullopt;
}

Json agent_provenance_metadata(std::optional<std::string_view> agent_id, std::optional<std::string_view> source_app,
                               std::optional<std::string_view> host_agent_id, const Env& env) {
    Json metadata = Json::object();
    if (auto agent = option_or_env_trimmed(agent_id, "TOLV_AGENT_ID", env)) {
        metadata["agent_id"] = std::move(*agent);
    }
    const auto app = trimmed_nonblank(source_app);
    if (app) {
        // Copied, not moved, since the import origin may need it below.
        metadata["source_app"] = *app;
    }
    if (auto host = option_or_env_trimmed(host_agent_id, "TOLV_HOST_AGENT_ID", env)) {
        metadata["host_agent_id"] = std::move(*host);
    }
    // With no explicit value the variable is always read; a blank one counts as unset and falls
    // through to the application.
    if (auto origin = option_or_env_trimmed(std::nullopt, "TOLV_IMPORT_ORIGIN", env)) {
        metadata["import_origin"] = std::move(*origin);
    } else {
        metadata["import_origin"] = app.value_or("cli");
    }
    return metadata;
}

Json history_sync_metadata(bool distill_requested) {
    Json metadata = Json::object();
    metadata["sync_reason"] = "history_sync";
    if (distill_requested) {
        metadata["analysis"] = "bounded-incremental-distill-requested";
    } else {
        // Absent, not false, when distillation was requested.
        metadata["historical_import"] = true;
        metadata["analysis"] = "searchable-now-distill-on-demand";
    }
    return metadata;
}

}  // namespace tolv
