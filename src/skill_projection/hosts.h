// The agent hosts the projection knows, their skills folders, and the user's folder overrides.
//
// The overrides live in the desktop application's settings file ("skillHostDirs"), a document that
// belongs to that program: this client rewrites only that member and keeps every other member's
// text exactly as it was, numbers included.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"
#include "skill_projection/paths.h"

namespace tolv {

struct KnownSkillHost {
    std::string root_dir;
    std::string skills_dir;
    std::optional<std::string> override_dir;  // as configured, untrimmed
    std::string_view id;
    std::string_view display_name;
};

// Host id to folder text.
using HostDirOverrides = std::map<std::string, std::string>;

// The 56 hosts in their fixed order. Only reads the file system to find the Alma folder. An override
// that is blank is ignored.
std::vector<KnownSkillHost> known_skill_hosts(const FileSystem& fs, const Env& env, const std::string& home,
                                              const std::string& config, const HostDirOverrides& overrides);

// The row whose id equals `id` byte for byte; throws `Error` "unknown host: '{id}'".
const KnownSkillHost& find_known_host(const std::vector<KnownSkillHost>& hosts, std::string_view id);

// The overrides: the settings file's "skillHostDirs" when it has one, else "skill-hosts.json" of the
// skills home. Throws `Error`.
HostDirOverrides load_skill_host_dirs(const FileSystem& fs, const ProjectionPaths& paths);
std::vector<KnownSkillHost> load_known_skill_hosts(const FileSystem& fs, const Env& env, const ProjectionPaths& paths);

// One host's override set (or, for a blank folder, cleared), made ready but not yet written: the
// overrides before and after, the settings file's new text, and its text before (none when there was
// no file). A relative folder is recorded absolute against the current folder; "~" and "~/..." stay as
// typed. The host id is checked before any file is read. Throws `Error`.
struct HostDirChange {
    HostDirOverrides before;
    HostDirOverrides after;
    std::string settings_text;
    std::optional<std::string> settings_before;
};
HostDirChange plan_skill_host_dir(const FileSystem& fs, const Env& env, const ProjectionPaths& paths,
                                  std::string_view host, std::string_view folder);
// Writes the planned change into the settings file; or plans it and writes it. Throws `Error`.
void record_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, const HostDirChange& change);
// Puts the settings file back as it was before the change was written: its former text, or no file.
// Throws `Error`.
void restore_skill_host_dirs(ProjectionIo& io, const ProjectionPaths& paths, const HostDirChange& change);
void record_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                           std::string_view folder);

// The file's top-level object, none when the file does not exist. Throws `Error` ("reading {path}",
// "{path} must contain a JSON object").
std::optional<Json> read_optional_json_object(const FileSystem& fs, const std::string& path);

// `document` (a JSON object's text, already checked to be one) pretty printed with the member `name`
// set to `value`: an existing member keeps its place, a new one goes last, and every other member keeps
// its text (numbers are never re-read). Throws `Error` on text that is no JSON object.
std::string set_document_member(std::string_view document, std::string_view name, const Json& value);

// Replaces the settings file with `text` through a temporary sibling. Throws `Error`.
void write_settings_document(ProjectionIo& io, const std::string& path, std::string_view text);

}  // namespace tolv
