// The three connection settings of a run, chosen from the command line, the environment and config.json:
// the server's base URL (with where it came from), the API key and the run's default Space.
#pragma once

#include <functional>
#include <memory>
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

struct ConfigSpaceKeys {
    std::optional<std::string> space;     // the `space` name, trimmed, absent when blank
    std::optional<std::string> space_id;  // the `space_id` exactly as stored ("" is a valid ID)
};

// What one run knows of its connection: the environment, the --api-url typed, and config.json, read
// when a setting first needs it and then kept, so a run reads the file at most once and a run that
// needs none of it never reads it. Reading fails only for a file another user could change (see
// `load_cli_config`): that refusal is the command's error wherever a setting needs the file. A file
// that is there but cannot be read counts as none, and the run's warnings hear of it once. Where the
// base URL (the flag or `TOLV_API_URL`) and the key (`TOLV_API_KEY`) are both given, the run needs
// nothing of the file: one another user could change is then passed over with that refusal as a
// warning, and counts as none (as in a container whose home is another user's volume). The client
// of the run and every client a command makes share the run's settings.
class RunSettings {
public:
    // Hears one line a reading of config.json has for the user, without "Warning: ".
    using Warn = std::function<void(const std::string& message)>;

    explicit RunSettings(const Env& env, std::optional<std::string> api_url_flag = std::nullopt);

    const Env& env() const { return *m_env; }
    // --api-url / --api as typed.
    const std::optional<std::string>& api_url_flag() const { return m_api_url_flag; }
    // Where the warnings of the run's reading go (none: nowhere); set before the first reading.
    void set_warn(Warn warn) { m_warn = std::move(warn); }
    // config.json as `read_cli_config` gives it, read on the first call. A file that could not be read
    // is told to the warnings: "could not read {path}: {reason}; going on without its settings".
    const Json& config() const;
    // Why config.json, which is there, could not be read; none when it was read or is not there.
    const std::optional<std::string>& config_unreadable() const;

    // The run's base URL, API key and default Space ID, by the rules of the functions below.
    ResolvedApiUrl api_url() const;
    std::string api_key() const;
    std::optional<std::string> default_space_id() const;
    ConfigSpaceKeys config_space() const;

private:
    // Whether the base URL and the key both come from elsewhere than config.json.
    bool connection_given() const;

    const Env* m_env;
    std::optional<std::string> m_api_url_flag;
    Warn m_warn;
    mutable std::shared_ptr<const Json> m_config;  // none until first read
    mutable std::optional<std::string> m_config_unreadable;
};

// `--api-url` > `TOLV_API_URL` > config apiUrl > config api_url > the default; blank values are passed
// over; the winner is trimmed and loses every trailing "/" (the default is used as it is). The first
// form reads config.json itself; the second through the run's settings.
ResolvedApiUrl resolve_api_url(const std::optional<std::string>& api_url_flag, const Env& env);
ResolvedApiUrl resolve_api_url(const std::optional<std::string>& api_url_flag, const RunSettings& settings);

// `TOLV_API_KEY` whenever set (trimmed; set but blank means no key and hides config.json), else config
// apiKey, then api_key (trimmed, blank passed over), else "" (no key).
std::string resolve_api_key(const Env& env);

// The two Space keys of a config document (keys that are not strings count as absent).
ConfigSpaceKeys resolve_space_from_config(const Json& config);

// The run's default Space ID, sent on every request: `TOLV_SPACE` > `TOLV_SPACE_ID` > config space_id,
// each verbatim; none when none is set. A name (config `space`) is never used here.
std::optional<std::string> default_space_id(const Env& env);

}  // namespace tolv
