// The per-user configuration folder: config.json lives there, and other parts of the program keep
// their state files under it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tolv {

class Env;

// The variable that names the configuration folder: also the way out that a refusal of a run as root
// names where the folder in the home is another user's.
inline constexpr std::string_view kCliConfigDirVariable = "TOLV_CLI_CONFIG_DIR";

// `TOLV_CLI_CONFIG_DIR` when set and not empty (used as is); else the home folder (`home_folder`:
// `HOME`, else `USERPROFILE`) joined with ".vantorel-orvane". The values are taken as bytes, valid UTF-8
// or not: a home folder named in another encoding is still the user's. An empty or relative `HOME` or
// `USERPROFILE` counts as unset, so the folder is never relative to the current folder. None when no
// variable gives a folder. Decided afresh at every call.
std::optional<std::filesystem::path> cli_config_dir(const Env& env);

// `HOME`, else `USERPROFILE`, joined with ".vantorel-orvane", by the same rules; `TOLV_CLI_CONFIG_DIR`
// plays no part. The folder of the caches that belong to the user's home whatever configuration
// folder a run chose.
std::optional<std::filesystem::path> home_app_data_dir(const Env& env);

// `<config folder>/config.json`, or none.
std::optional<std::filesystem::path> cli_config_path(const Env& env);

}  // namespace tolv
