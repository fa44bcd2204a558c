// Provenance and thread metadata shared by the memory commands, the thread commands and session
// capture: which agent, host and application a new memory or thread came from, the marks of a
// history sync, project paths, id lists from the command line, the canonical Space of a thread read
// back from the server and the Devin cloud credentials. Pure helpers: no requests, no state between
// calls; the environment and the working folder are always read through the `Env` and `FileSystem`
// the caller hands in (the run's context has both).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class Env;
class FileSystem;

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

// A `--project` value as an absolute path text: "~" and "~/..." expand `HOME` (unset: empty), a
// relative path joins `fs`'s working folder, and a trailing "/." (with the separators before it) is
// dropped. Nothing else is normalised: ".." stays.
std::string normalize_project_path(std::string_view project, const Env& env, const FileSystem& fs);

// The part after the last "/" or "\" once trailing separators are removed; "" for a text of
// separators only.
std::string path_last_component(std::string_view path);

// Memory or thread ids from the command line: trimmed (Unicode white space), blanks dropped, each kept
// once in the order of its first occurrence.
std::vector<std::string> dedupe_trimmed_ids(const std::vector<std::string>& ids);

// The trimmed thread.space_id of a GET /threads/{id} reply. Throws `Error` "thread lookup response is
// missing canonical space_id" when it is absent, not a string or blank.
std::string thread_space_id_from_lookup(const Json& reply);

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

}  // namespace tolv
