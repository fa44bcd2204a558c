// Managed copies in an agent host's skills folder: one folder of the host brought in line with the
// projection root as a journaled transaction (new copies, replacements through staging and backup,
// stale copies moved aside), committed or rolled back whole. The user's entries are never touched:
// a stale copy the user edited stays in place and is reported ("modified_stale_copy"), and a
// replaced copy the user edited is kept at commit and reported (withdraw.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/output/json_output.h"
#include "skill_projection/hosts.h"

namespace tolv {

struct HostChangeJournal {
    std::vector<std::string> new_entries;
    std::vector<std::pair<std::string, std::string>> replaced_entries;  // target, backup
    std::vector<std::pair<std::string, std::string>> stale_entries;     // entry, aside path
};

// Copies files and folders (links are skipped: the projection root holds none, and a planted one must
// not carry local files into a host). Throws `FileError` naming the folder or file of the failed step
// ("creating {folder}", "reading {path}", "writing {path}").
void copy_skill_tree(FileSystem& fs, const std::string& source, const std::string& destination);
// A complete copy with its copy marker written last; the marker records `entry`, the name the copy
// takes in the host's folder (the destination may be a staging name). Throws `Error`.
void write_managed_copy(ProjectionIo& io, const std::string& source, const std::string& destination,
                        const std::string& projection_root, const std::string& entry);
// Throws `Error` "rolling back Skill host changes failed: ..." when any undo step fails.
void rollback_host_changes(ProjectionIo& io, const HostChangeJournal& journal, const std::string& projection_root);
// The host report. Throws `Error`.
Json apply_host_projection(ProjectionIo& io, const KnownSkillHost& host, const std::string& projection_root);

}  // namespace tolv
