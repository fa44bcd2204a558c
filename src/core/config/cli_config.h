// The user's configuration document, config.json in the configuration folder: one JSON object whose
// keys keep their order. The program reads apiUrl/api_url, apiKey/api_key, space and space_id and
// leaves every other key alone.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/leftover_files.h"
#include "core/output/json_output.h"

namespace tolv {

class Env;

// The parsed document, or JSON null when there is no configuration folder, the file cannot be read
// (it is not a regular file, or larger than 1 MiB), is not UTF-8 or is not valid JSON (a leading
// byte-order mark included, or nesting deeper than the bound of the JSON reader). Any valid JSON
// value is returned as it is. Never fails.
Json read_cli_config(const Env& env);

// Sets each key to the JSON string value, in the given order: an existing key keeps its place, a new
// key goes to the end. Creates the folder (0700), or tightens an existing one of this user to 0700,
// and replaces config.json whole (0600, through a temporary sibling). A config.json that is a link
// is replaced where the link leads, so it stays a link; a dangling link fails naming it. An existing
// file that cannot be read or does not hold a JSON object is left as it is and the call fails naming
// it. Temporary siblings a killed write left beside it go first, unless `running` says their process
// still runs or they are younger than the age limit (leftover_files.h). A write that fails (the folder,
// the temporary file, its sync or its rename) fails naming the file: "writing {path}: {cause}". Returns
// the path of config.json.
std::filesystem::path update_cli_config(const Env& env, const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const ProcessProbe& running);

// Removes the named keys; the last key moves into the place of each removed one. A missing file is
// left missing (the folder is not created) and the call succeeds. An existing file that cannot be
// read or does not hold a JSON object (not UTF-8, not JSON, JSON of another kind) is left as it is
// and the call fails naming it, as `update_cli_config` does: a key that may still be in it is never
// reported as removed. Otherwise the file is rewritten like `update_cli_config` does, even when no
// key was present. Returns the path.
std::filesystem::path remove_cli_config_keys(const Env& env, const std::vector<std::string>& keys,
                                             const ProcessProbe& running);

// Fails as `update_cli_config` would before it writes anything (no configuration folder, or an
// existing file that cannot be read or does not hold a JSON object); writes nothing. For a caller
// that must know the file can take a value before it obtains one it cannot obtain twice.
void check_cli_config_writable(const Env& env);

}  // namespace tolv
