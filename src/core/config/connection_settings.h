// The three connection settings of a run, chosen from the command line, the environment and config.json:
// the server's base URL (with where it came from), the API key and the run's default Space.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output/json_output.h"

namespace tolv {

class Env;

inline constexpr std::string_view kDefaultApiUrl = "http://127.0.0.1:14242";

// Where the run's base URL came from, in order of precedence.
enum class ApiUrlSource { Flag, Environment, ConfigFile, Default };

// The label `config show` prints after "URL source:": "flag", "env", "config", "default".
std::string_view api_url_source_label(ApiUrlSource source);

struct ResolvedApiUrl {
    std::string url;
    ApiUrlSource source = ApiUrlSource::Default;
};

// `--api-url` > `TOLV_API_URL` > config apiUrl > config api_url > the default; blank values are passed
// over; the winner is trimmed and loses every trailing "/" (the default is used as it is).
ResolvedApiUrl resolve_api_url(const std::optional<std::string>& api_url_flag, const Env& env);

// `TOLV_API_KEY` whenever set (trimmed; set but blank means no key and hides config.json), else config
// apiKey, then api_key (trimmed, blank passed over), else "" (no key).
std::string resolve_api_key(const Env& env);

struct ConfigSpaceKeys {
    std::optional<std::string> space;     // the `space` name, trimmed, absent when blank
    std::optional<std::string> space_id;  // the `space_id` exactly as stored ("" is a valid ID)
};

// The two Space keys of a config document (keys that are not strings count as absent).
ConfigSpaceKeys resolve_space_from_config(const Json& config);

// The run's default Space ID, sent on every request: `TOLV_SPACE` > `TOLV_SPACE_ID` > config space_id,
// each verbatim; none when none is set. A name (config `space`) is never used here.
std::optional<std::string> default_space_id(const Env& env);

}  // namespace tolv
