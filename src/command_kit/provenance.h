// Where a new memory or thread came from, as the memory commands, the thread commands and session
// sync record it in its metadata: which agent, host and application, and the marks of a history
// sync. Pure: no requests, no state between calls; the environment is read through the `Env` the
// caller hands in (the run's context has it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class Env;

// The explicit value when given (even when blank: the variable is then not read), else the variable
// `variable_name`; trimmed of Unicode white space; none when absent, not valid UTF-8 or blank.
std::optional<std::string> option_or_env_trimmed(std::optional<std::string_view> explicit_value,
                                                 std::string_view variable_name, const Env& env);

// {agent_id, source_app, host_agent_id, import_origin}, in that order, each only when it has a value;
// import_origin always: TOLV_IMPORT_ORIGIN, else the source application, else "cli". agent_id falls
// back to TOLV_AGENT_ID and host_agent_id to TOLV_HOST_AGENT_ID only when the option is absent.
Json agent_provenance_metadata(std::optional<std::string_view> agent_id, std::optional<std::string_view> source_app,
                               std::optional<std::string_view> host_agent_id, const Env& env);

// The metadata of threads imported by a history sync: {sync_reason, analysis} when distillation was
// requested, else {sync_reason, historical_import, analysis}.
Json history_sync_metadata(bool distill_requested);

}  // namespace tolv
