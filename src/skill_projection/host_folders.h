// What the projection keeps in agent hosts' skills folders, and how it tells its own entries from the
// user's: the host marker of a folder (".vantorel-orvane"), the copy marker inside each managed copy
// (".vantorel-orvane-copied"), the aside names of a run's temporary entries, the ownership test, and
// the one removal rule. Everything here that reads never fails: an unreadable marker or entry means
// "not ours".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skill_projection/hosts.h"
#include "skill_projection/names.h"

namespace tolv {

struct SkillHostMarker {
    std::string owner;
    std::string projection_root;
    std::optional<std::vector<std::string>> connected_hosts;  // sorted, unique
};

struct ManagedCopyMarker {
    std::string owner;
    std::string projection_root;
    std::optional<std::string> source_fingerprint;
    // The host entry the copy was made for: a copy of the folder under another name is the user's.
    // Markers written before it was recorded lack it.
    std::optional<std::string> entry;
};

inline constexpr std::string_view kHostMarkerName = ".vantorel-orvane";
inline constexpr std::string_view kCopyMarkerName = ".vantorel-orvane-copied";

// A run's temporary entries beside a target: a dot, the target's name, one of these, then the
// "{pid}-{nanos}" stamp.
inline constexpr std::string_view kStagingInfix = ".vantorel-orvane-staging-";
inline constexpr std::string_view kBackupInfix = ".vantorel-orvane-backup-";
inline constexpr std::string_view kRemovedInfix = ".vantorel-orvane-removed-";

// The aside name of `target` (a path or a name): the target's name is "skill" when it has none or it
// is no UTF-8.
std::string aside_name(std::string_view target, std::string_view infix, std::string_view stamp);
// The process id of the aside entries a run leaves on purpose when it ends: edited copies it could
// not keep. No process has it, so no write under way anywhere carries it, and the next run tries the
// entry at once; only an entry a killed run left waits for the age limit (leftover_files.h).
inline constexpr std::int64_t kEndedRunPid = 0;
// `name` as an ended run leaves it: its aside name, or for an entry's own name the removed one, with
// `kEndedRunPid` in place of the process id of `stamp` ("{pid}-{nanos}").
std::string ended_run_aside_name(std::string_view name, std::string_view stamp);
// The aside entry at `path` under the name an ended run leaves it with, its time value kept; `path`
// itself for a path whose name is no aside name.
std::string ended_run_aside_path(const std::string& path);
// The process id in one of those aside names; none for any other name. An aside entry is never the
// user's and never a managed copy, whatever it holds: it belongs to the run that named it.
std::optional<std::int64_t> aside_name_pid(std::string_view name);
// The target's name in an aside name; none for any other name.
std::optional<std::string_view> aside_name_target(std::string_view name);

std::optional<SkillHostMarker> parse_host_marker(std::string_view text);
std::optional<SkillHostMarker> read_host_marker(const FileSystem& fs, const std::string& skills_dir);
// The written form: pretty JSON without a final line feed. Throws `Error` for a root that is no UTF-8.
std::string serialize_host_marker(const std::string& projection_root, const std::vector<std::string>& hosts);
// Replaces the folder's marker through a temporary sibling, once `refuse_folder_others_steer`
// (file_owners.h) lets the folder be written. Throws `Error`.
void write_host_marker(ProjectionIo& io, const std::string& skills_dir, const std::string& projection_root,
                       std::vector<std::string> hosts);
// Removes the temporary files that marker writes of runs that ended early left in the folder.
void remove_dead_marker_temps(ProjectionIo& io, const std::string& skills_dir);
// Whether the folder holds what runs leave while they work, of any run: aside entries, temporary
// marker files.
bool holds_run_leftovers(const FileSystem& fs, const std::string& skills_dir);
std::vector<std::string> marker_connected_hosts(const FileSystem& fs, const SkillHostMarker& marker,
                                                const std::vector<KnownSkillHost>& hosts,
                                                const std::string& skills_dir);

std::optional<ManagedCopyMarker> parse_managed_copy_marker(std::string_view text);
std::string serialize_copy_marker(const ManagedCopyMarker& marker);

// Both paths split into components, "." and empty ones dropped, ".." taken back lexically.
std::vector<std::string> lexical_components(std::string_view path);
bool same_path(std::string_view a, std::string_view b);
// Whether a root recorded in a marker names a projection root of this client at all: absolute and
// ending in "skill-projections/<64 hex>/skills-active". Nothing is deleted for any other root.
bool is_projection_root_path(std::string_view root);

bool is_managed_entry(const FileSystem& fs, const std::string& entry, const std::string& projection_root);
// The managed entries of the root the folder's marker records, aside entries left out; none without
// a marker or for a root that is no projection root.
std::vector<std::string> list_managed_entries(const FileSystem& fs, const std::string& skills_dir);
// The plan of one folder: its managed entries and aside entries are not the user's.
HostEntryPlanning plan_host_folder(const FileSystem& fs, const std::string& skills_dir,
                                   const std::string& projection_root);
// A link is removed as a link, a file as a file, a folder with its contents without following any link
// inside; anything else, or nothing, is left. Meant for entries under an aside name (withdraw.h takes
// a managed copy there first). Throws `FileError`.
void remove_host_entry(FileSystem& fs, const std::string& path);

// The skill folders of a folder (links followed; a folder holding a regular SKILL.md), sorted.
std::vector<std::string> list_dir_sorted(const FileSystem& fs, const std::string& folder);

}  // namespace tolv
