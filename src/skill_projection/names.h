// The names a projected skill takes on disk: its folder under the projection root (slug and id hash)
// and its managed copy's name in a host's skills folder (from SKILL.md's front matter), planned next
// to the entries the user keeps there. A skill that cannot be placed becomes an issue, never an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output/json_output.h"

namespace tolv {

class FileSystem;

struct NamedSkillEntry {
    std::string entry;
    std::optional<std::string> skill_name;
};

struct HostEntryPlan {
    std::string managed_entry;
    std::string host_entry;
    std::string skill_name;
    bool operator==(const HostEntryPlan&) const = default;
};

struct SkillHostProjectionIssue {
    std::string skill_name;
    std::string managed_entry;
    std::optional<std::string> existing_entry;
    // "invalid_skill_name", "name_collision", "path_collision", "modified_stale_copy", "modified_copy_kept",
    // "modified_copy_not_kept", "modified_copy_waiting"
    std::string reason;
    std::optional<std::string> kept_path = {};  // where an edited copy was moved ("modified_copy_kept")
    // Where an edited copy that could not be kept stays, and why it was not ("modified_copy_not_kept");
    // where one waiting for the age limit is, and from when a run keeps it ("modified_copy_waiting").
    std::optional<std::string> copy_path = {};
    std::optional<std::string> message = {};
    bool operator==(const SkillHostProjectionIssue&) const = default;
};

struct HostEntryPlanning {
    std::vector<HostEntryPlan> plans;
    std::vector<SkillHostProjectionIssue> issues;
};

Json issue_json(const SkillHostProjectionIssue& issue);
Json issues_json(const std::vector<SkillHostProjectionIssue>& issues);

// ASCII letters and digits, one "-" for each run of anything else, at most 60 characters.
std::string skill_folder_slug(std::string_view name);
// 64-bit FNV-1a of the id's bytes as 16 lower-case hex digits.
std::string skill_id_hash(std::string_view id);
std::string projected_skill_folder_name(std::string_view slug, std::string_view id);

// Whether YAML's core schema reads this plain (untagged, unquoted) scalar as a string rather than as
// null, a boolean or a number, whatever its length.
bool plain_scalar_is_string(std::string_view value);

// The trimmed "name" of SKILL.md's YAML front matter. The front matter is outside input: over 64 KiB,
// aliases and deep nesting are refused, and a refusal reads as no name.
std::optional<std::string> parse_front_matter_name(std::string_view text);
std::optional<std::string> read_skill_md_name(const FileSystem& fs, const std::string& folder);
std::optional<NamedSkillEntry> name_skill_entry(const FileSystem& fs, const std::string& path);
// The same, and none for the host marker file.
std::optional<NamedSkillEntry> name_host_entry(const FileSystem& fs, const std::string& path);

HostEntryPlanning plan_host_entries(std::vector<NamedSkillEntry> projected, std::vector<NamedSkillEntry> foreign);

}  // namespace tolv
