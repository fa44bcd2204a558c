// What is installed: known files of the seven agent hosts, read where they keep them. Nothing here
// fails: an unreadable or invalid file only leaves a version unknown.
#include <nlohmann/json.hpp>

#include "commands/plugins/plugins.h"
#include "core/env.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/output/unicode_text.h"
#include "sessions/common/paths.h"

namespace tolv {
namespace {

using sessions::join_path;

// Manifests and plugin lists are small; a larger file is not one of them.
constexpr std::size_t kManifestCap = std::size_t{4} * 1024 * 1024;

// None stands for both a failed read and invalid JSON; callers do not tell them apart.
std::optional<Json> read_json_file(const FileSystem& fs, const std::string& path) {
    try {
        return try_parse_outside_json(fs.read_all(path, kManifestCap));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> read_text_file(const FileSystem& fs, const std::string& path) {
    try {
        return fs.read_all(path, kManifestCap);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The member's text when the document is an object holding text under `key`.
std::optional<std::string> text_member(const Json& document, const std::string& key) {
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto it = document.find(key);
    if (it == document.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// A non-empty CLAUDE_CONFIG_DIR replaces the whole folder and is used as given. Unset or empty, it
// falls back to ".claude" under the user's home.
std::string claude_folder(const Env& env) {
    if (auto dir = env.get_raw("CLAUDE_CONFIG_DIR"); dir && !dir->empty()) {
        return *dir;
    }
    return join_path(sessions::user_home_dir(env), ".claude");
}

// The plugin list of Claude Code: its entry for the integration, the last object of it deciding.
std::optional<InstalledPlugin> claude_plugin_list_entry(const FileSystem& fs, const std::string& folder) {
    const auto list = read_json_file(fs, join_path(folder, "plugins/installed_plugins.json"));
    if (!list || !list->is_object()) {
        return std::nullopt;
    }
    // The key with the "@" suffix wins. The plain key is tried only when the first is absent, not
    // when its entry turns out to hold nothing usable.
    auto entry = list->find("vantorel-orvane@vantorel-community");
    if (entry == list->end()) {
        entry = list->find("vantorel-orvane");
    }
    if (entry == list->end()) {
        return std::nullopt;
    }
    if (entry->is_array()) {
        // Walks from the end and skips elements that are not objects: for [A, B, null] the answer
        // is B. B decides even when its version is unknown; A is not asked for one.
        for (auto it = entry->rbegin(); it != entry->rend(); ++it) {
            if (auto found = claude_plugin_version(*it, fs)) {
                return found;
            }
        }
        return std::nullopt;
    }
    return claude_plugin_version(*entry, fs);
}

// The skill file of the integration: installed when it reads, its version from the front matter.
std::optional<InstalledPlugin> claude_skill(const FileSystem& fs, const std::string& folder) {
    const auto text = read_text_file(fs, join_path(folder, "skills/tolv-cli/SKILL.md"));
    if (!text) {
        return std::nullopt;
    }
    InstalledPlugin installed;
    bool in_front_matter = false;
    std::size_t start = 0;
    // Handles a file with or without a final line feed. For an empty file start and size are both
    // 0, no line feed is found, and the loop stops at once with the version still unknown.
    while (start <= text->size()) {
        auto end = text->find('\n', start);
        const bool last = end == std::string::npos;
        if (last) {
            end = text->size();
            if (start == end) {
                break;  // nothing after the final line feed
            }
        }
        std::string_view line(text->data() + start, end - start);
        // Files with CRLF line ends leave a "\r" on each line once it is split at "\n".
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Lines are passed over until the first "---", which need not be the file's first line.
        // Without one, no version is read from anywhere in the text.
        if (!in_front_matter) {
            in_front_matter = trim_white_space(line) == "---";
        } else {
            const FrontMatterLine found = front_matter_version(line);
            if (found.kind == FrontMatterLine::Kind::End) {
                break;
            }
            // The first version line with a value ends the search; later ones are not looked at.
            if (found.kind == FrontMatterLine::Kind::Version) {
                installed.version = found.version;
                break;
            }
        }
        if (last) {
            break;
        }
        start = end + 1;
    }
    // Returned even when no version was found, since a readable skill file is enough to count as
    // installed.
    return installed;
}

// The plugin list comes first. The skill file is read only when the list gives no entry, so a
// listed plugin of unknown version does not borrow the skill's version.
std::optional<InstalledPlugin> claude_code_installed(const Env& env, const FileSystem& fs) {
    const std::string folder = claude_folder(env);
    if (auto found = claude_plugin_list_entry(fs, folder)) {
        return found;
    }
    return claude_skill(fs, folder);
}

}  // namespace

std::vector<ManifestProbe> manifest_probes(const Env& env, std::string_view home_relative,
                                           std::string_view appdata_relative,
                                           const std::optional<std::string>& version_key) {
    std::vector<ManifestProbe> probes;
    // The order matters: installed_plugin_versions stops at the first probe that exists, so a copy
    // under the home folder hides one under APPDATA.
    probes.push_back({join_path(sessions::user_home_dir(env), home_relative), version_key});
    // An empty relative path means that the host has no APPDATA location, as for gemini-cli and
    // cursor.
    if (!appdata_relative.empty()) {
        if (auto appdata = env.get_raw("APPDATA")) {
            probes.push_back({join_path(*appdata, appdata_relative), version_key});
        }
    }
    return probes;
}

std::vector<IntegrationLocation> plugin_manifest_locations(const Env& env) {
    const std::optional<std::string> version = "version";
    // The ids do double duty: plugin_results matches them against the registry's ids, and
    // installed_plugin_versions picks out "claude-code" by name. That row has no probes, so
    // without its special case it would never be found. Cursor passes no version key, so the
    // presence of its file is all that is reported.
    return {
        {"claude-code", {}},
        {"openclaw", manifest_probes(env, ".openclaw/plugins/openclaw-vantorel-orvane/package.json",
                                     "openclaw/plugins/openclaw-vantorel-orvane/package.json", version)},
        {"gemini-cli",
         manifest_probes(env, ".gemini/extensions/vantorel-orvane-gemini-cli/gemini-extension.json", "", version)},
        {"cursor", manifest_probes(env, ".cursor/mcp.json", "", std::nullopt)},
        {"alma", manifest_probes(env, ".config/alma/plugins/vantorel-orvane/package.json",
                                 "alma/plugins/vantorel-orvane/package.json", version)},
        {"droid", manifest_probes(env, ".config/droid/plugins/vantorel-orvane/package.json",
                                  "droid/plugins/vantorel-orvane/package.json", version)},
        {"bub", manifest_probes(env, ".config/bub/plugins/vantorel-orvane-bub/package.json",
                                "bub/plugins/vantorel-orvane-bub/package.json", version)},
    };
}

std::optional<InstalledPlugin> claude_plugin_version(const Json& element, const FileSystem& fs) {
    if (!element.is_object()) {
        return std::nullopt;
    }
    InstalledPlugin installed;
    installed.version = trimmed_nonblank(text_member(element, "version"));
    // The element's own version wins. The manifest under "installPath" is opened only when that
    // version is missing or blank, and if it fails too the plugin still counts as installed, with
    // no version.
    if (!installed.version) {
        if (const auto install_path = trimmed_nonblank(text_member(element, "installPath"))) {
            if (const auto manifest = read_json_file(fs, join_path(*install_path, ".claude-plugin/plugin.json"))) {
                installed.version = trimmed_nonblank(text_member(*manifest, "version"));
            }
        }
    }
    return installed;
}

// Sorts one line for claude_skill: End stops the reading, Version carries the value, and Nothing
// means go on to the next line.
FrontMatterLine front_matter_version(std::string_view line) {
    if (trim_white_space(line) == "---") {
        return {FrontMatterLine::Kind::End, ""};
    }
    const auto colon = line.find(':');
    // Splits at the first colon, so a value may itself contain colons. The trimmed key must be
    // exactly "version", in lower case.
    if (colon == std::string_view::npos || trim_white_space(line.substr(0, colon)) != "version") {
        return {};
    }
    std::string_view value = trim_white_space(line.substr(colon + 1));
    // Double quotes are stripped first, then single ones, each as a whole run and without needing
    // a partner: `version: "1.2.3"` gives 1.2.3, and so does `version: '1.2.3'`.
    while (!value.empty() && value.front() == '"') {
        value.remove_prefix(1);
    }
    while (!value.empty() && value.back() == '"') {
        value.remove_suffix(1);
    }
    while (!value.empty() && value.front() == '\'') {
        value.remove_prefix(1);
    }
    while (!value.empty() && value.back() == '\'') {
        value.remove_suffix(1);
    }
    // A value that is empty or only quotes counts as Nothing, so the caller keeps looking instead
    // of recording an empty version.
    if (value.empty()) {
        return {};
    }
    return {FrontMatterLine::Kind::Version, std::string(value)};
}

// Holds installed hosts only: a host missing from the map was not detected, while one present
// without a version was found but its version could not be read.
InstalledVersions installed_plugin_versions(const Env& env, const FileSystem& fs) {
    InstalledVersions installed;
    for (const auto& location : plugin_manifest_locations(env)) {
        if (location.id == "claude-code") {
            if (auto found = claude_code_installed(env, fs)) {
                installed.emplace(location.id, std::move(*found));
            }
            continue;
        }
        for (const auto& probe : location.probes) {
            if (!fs.info_following(probe.path).exists()) {
                continue;
            }
            InstalledPlugin plugin;
            // Existence has already settled that the host is installed. A manifest that is invalid
            // or lacks the key only leaves the version empty.
            if (probe.version_key) {
                if (const auto manifest = read_json_file(fs, probe.path)) {
                    plugin.version = text_member(*manifest, *probe.version_key);
                }
            }
            installed.emplace(location.id, std::move(plugin));
            // The first existing file decides, even when it gave no version; later probes are not
            // tried to fill the gap.
            break;
        }
    }
    return installed;
}

}  // namespace tolv
