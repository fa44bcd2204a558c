// The settings of one run of the terminal interface: its own arguments first, then the environment,
// then the user's configuration file. The loader is the interface's own: unlike the command-line
// client's it never looks under USERPROFILE, lets a blank TOLV_API_KEY fall through to the file's
// key, and takes TOLV_SPACE, TOLV_SPACE_ID and the file's space_id as exact IDs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "tui/client/tui_client.h"

namespace tolv {
class Env;
}

namespace tolv::tui {

inline constexpr std::string_view kTuiVersionLine = "tolv-tui 0.10.83";
inline constexpr std::string_view kTuiUsageLine = "tolv tui [--api-url URL] [--api-key KEY] [--space ID]";
inline constexpr std::string_view kTuiKeyOnStdinLine =
    "--api-key - reads the key from standard input (one line), out of sight of other users of the machine.";
inline constexpr std::string_view kTuiDefaultBaseUrl = "http://127.0.0.1:14242";

// config.json under TOLV_CLI_CONFIG_DIR, else under HOME/.vantorel-orvane; JSON null when there is
// none or it cannot be read as JSON.
Json read_cli_config_file(const Env& env);

// Reads the key that `--api-key -` hands over on standard input; its errors are the run's.
using StdinKeyReader = std::function<std::string()>;

// Throws `Error` for both --space and --space-id, a --space without words, or an exact ID with a NUL.
// A key given as "-" is `read_key()`'s, read once the rest is known to be good (none given: "-" is
// the key).
TuiConfig load_tui_config(const std::vector<std::string>& args, const Env& env,
                          const StdinKeyReader& read_key = {});

std::optional<std::string> trimmed_nonempty(std::string_view text);
// The first of `keys` whose value is a string that is not blank, trimmed.
std::optional<std::string> first_nonblank_field(const Json& value, std::initializer_list<std::string_view> keys);
std::string validate_exact_space_id(std::string text);

// Whether the base URL names a host other than this machine: the HTTP layer's loopback test.
bool base_url_is_remote(std::string_view base_url);
// "{base_url} (local)" or "{base_url} (remote)", the URL's user info masked.
std::string connection_label(std::string_view base_url);

// The exact ID of the roster entry the selector names (ids and keys before names and aliases).
std::string resolve_space_name(const Json& reply, std::string_view selector);

}  // namespace tolv::tui
