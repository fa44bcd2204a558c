// The projection root: the installed copy of the server's active skills for one destination, built
// whole in a staging folder beside it and swapped in by renames, with the manifest that records what
// was installed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "skill_projection/bundle.h"
#include "skill_projection/paths.h"

namespace tolv {

struct ProjectedSkill {
    std::string folder_name;
    SkillBundle files;
};

struct ActiveSkillSnapshot {
    std::vector<ProjectedSkill> skills;
    std::optional<std::string> catalog_fingerprint;
};

// Unchanged (nothing downloaded, the installed root stands) or a new snapshot.
struct SnapshotOutcome {
    bool unchanged = false;
    std::size_t unchanged_skill_count = 0;
    ActiveSkillSnapshot snapshot;
};

struct ProjectionManifest {
    std::uint32_t version = 1;
    std::uint64_t skill_count = 0;
    std::optional<std::string> catalog_fingerprint;
    std::map<std::string, std::string> skill_fingerprints;
};

inline constexpr std::string_view kManifestName = ".vantorel-orvane-projection.json";

std::string compute_skill_fingerprint(const SkillBundle& files);
std::string serialize_projection_manifest(const ProjectionManifest& manifest);
// None for a manifest that is missing, malformed, of another version or whose count disagrees with
// the root's skill folders.
std::optional<ProjectionManifest> read_projection_manifest(const FileSystem& fs, const std::string& projection_root);

// Deletes `path` (never following a link) only when it is a ".skills-active-*" entry directly in
// `destination_dir`. Throws `Error`.
void remove_owned_projection_path(FileSystem& fs, const std::string& path, const std::string& destination_dir);

// Removes the snapshot and backup folders that installs cut short left in `destination_dir`, those of
// a run that is over (`runs_under_way`). The caller holds the control lock; a removal that fails is
// left for a later run.
void remove_dead_projection_leftovers(ProjectionIo& io, const std::string& destination_dir);

// Throws `Error`, naming the file or folder of the step that failed ("creating {snapshot}", "writing
// {file}", "moving {root} aside", "installing the local Skill projection: moving {snapshot} into
// place", "syncing {folder}", "removing {backup}"); the old root stays in place on every failure
// before the swap.
void install_projection_snapshot(ProjectionIo& io, const SnapshotOutcome& outcome, const ProjectionPaths& paths);

// "moving {path} aside": the context of a failed `rename_aside` where nothing else names the entry.
std::string moving_aside(std::string_view path);
// "{pid}-{nanos}" for an aside name, never the same twice in a process (a name that is taken is tried
// again with the next value).
std::string aside_stamp(const Clock& clock);
// Renames to a fresh aside name built by `name_for(stamp)` in `dir`, never over an existing entry.
// Returns the path used. Throws `FileError`.
std::string rename_aside(ProjectionIo& io, const std::string& from, const std::string& dir,
                         const std::function<std::string(const std::string&)>& name_for);

}  // namespace tolv
