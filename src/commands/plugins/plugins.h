// `plugins check`: which of the service's integrations for local agent hosts are installed here, at
// which version, against what the public integrations registry offers. The registry's last good
// document is kept in plugin_registry_cache.json of the home's ".vantorel-orvane" folder and read when
// the registry cannot be reached.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class Context;
class Env;
class FileSystem;

// A file that marks an integration as installed when an entry exists there, and the key of that JSON
// file holding the installed version (none: presence only).
struct ManifestProbe {
    std::string path;
    std::optional<std::string> version_key;
};

// One host of the fixed table: its id and its probes, tried in order (claude-code has a procedure of
// its own instead).
struct IntegrationLocation {
    std::string id;
    std::vector<ManifestProbe> probes;
};

// The home probe, then (when APPDATA is set) the APPDATA probe of one row.
std::vector<ManifestProbe> manifest_probes(const Env& env, std::string_view home_relative,
                                           std::string_view appdata_relative,
                                           const std::optional<std::string>& version_key);
// The seven hosts in table order.
std::vector<IntegrationLocation> plugin_manifest_locations(const Env& env);

// An installed integration: the version, when one could be read.
struct InstalledPlugin {
    std::optional<std::string> version;
};
// Installed integrations by host id.
using InstalledVersions = std::map<std::string, InstalledPlugin, std::less<>>;
InstalledVersions installed_plugin_versions(const Env& env, const FileSystem& fs);

// What one element of Claude Code's plugin list says: none when it is not an object; else installed,
// with its own "version" or that of the plugin.json under its "installPath" (trimmed, not empty).
std::optional<InstalledPlugin> claude_plugin_version(const Json& element, const FileSystem& fs);

// One line of a skill file's front matter.
struct FrontMatterLine {
    enum class Kind { Nothing, End, Version } kind = Kind::Nothing;
    std::string version;
};
FrontMatterLine front_matter_version(std::string_view line);

// Whether `older` is older than `newer`: leading lower-case "v"s dropped, the numbers of the
// dot-separated parts compared in order; a list that runs out first while matching is older.
bool version_less_than(std::string_view older, std::string_view newer);

// The handler: fetches the registry (or reads its cache), works out what is installed, prints the
// report. A registry neither reachable nor cached ends the run with exit code 1.
void plugins_check(Context& ctx);

}  // namespace tolv
