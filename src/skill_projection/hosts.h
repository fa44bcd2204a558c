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
// skills home. Either file, where another user could change it, is refused naming it and the fix
// (`settings_others_can_change` of file_owners.h). Throws `Error`. Given the run's `ProjectionIo`, the
// settings file, which the desktop application may be rewriting in place, is read as an edit of it
// reads it (`read_application_file` of application_file.h): every step of a run reads it so; the
// forms without one read it as it stands, for a look at it.
HostDirOverrides load_skill_host_dirs(const FileSystem& fs, const ProjectionPaths& paths);
HostDirOverrides load_skill_host_dirs(ProjectionIo& io, const ProjectionPaths& paths);
std::vector<KnownSkillHost> load_known_skill_hosts(const FileSystem& fs, const Env& env, const ProjectionPaths& paths);
std::vector<KnownSkillHost> load_known_skill_hosts(ProjectionIo& io, const ProjectionPaths& paths);

// One host's override set (or, for a blank folder, cleared), planned but not yet written: the host and
// the overrides before and after. A relative folder is recorded absolute against the current folder;
// "~" and "~/..." stay as typed. The host id is checked before any file is read. Throws `Error`.
struct HostDirChange {
    std::string host;
    HostDirOverrides before;
    HostDirOverrides after;
};
HostDirChange plan_skill_host_dir(const FileSystem& fs, const Env& env, const ProjectionPaths& paths,
                                  std::string_view host, std::string_view folder);
HostDirChange plan_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                                  std::string_view folder);
// What recording a change wrote into the settings file: the text it started from (none: there was no
// file) and the text written (none: nothing made yet).
struct HostDirRecord {
    std::optional<std::string> settings_before;
    std::optional<std::string> settings_written;
};
// Sets the host's override in the settings file as it is when written, which the desktop application
// may rewrite meanwhile: its other members and overrides stay as that application left them. `record`,
// when given, is kept up to date as the write goes, so that a write that fails after its file is in
// place can still be undone. Or plans the change and writes it. Throws `Error`.
void record_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, const HostDirChange& change,
                           HostDirRecord* record = nullptr);
void record_skill_host_dir(ProjectionIo& io, const ProjectionPaths& paths, std::string_view host,
                           std::string_view folder);
// Undoes a recorded change: a settings file still as the change wrote it gets its former text back (or
// goes, when there was none); one another program rewrote since gets only the host's former override
// back, and only where it still holds the one the change recorded. Throws `Error`.
void restore_skill_host_dirs(ProjectionIo& io, const ProjectionPaths& paths, const HostDirChange& change,
                             const HostDirRecord& record);

// The file's top-level object, none when the file does not exist. Throws `Error` ("reading {path}",
// "{path} must contain a JSON object").
std::optional<Json> read_optional_json_object(const FileSystem& fs, const std::string& path);

// `document` (a JSON object's text, already checked to be one) pretty printed with the member `name`
// set to `value`: an existing member keeps its place, a new one goes last, and every other member keeps
// its text (numbers are never re-read). Throws `Error` on text that is no JSON object.
std::string set_document_member(std::string_view document, std::string_view name, const Json& value);

}  // namespace tolv
