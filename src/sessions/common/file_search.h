// Finding sessions on disk: a recursive file search that never follows links into folders, the
// recovery of a project folder from a hyphen-encoded folder name, and the name of a session kept in
// a folder of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/output/json_output.h"
#include "sessions/common/orderings.h"

namespace tolv {
class FileSystem;
}

namespace tolv::sessions {

// Appends every file below `dir`, at any depth, that passes `keep`: depth first, in listing order. A
// folder is entered only when it is a real folder; a link (to a folder or not) is offered to `keep`
// like a file. Folders that cannot be listed add nothing.
void collect_files_recursive(const FileSystem& fs, const std::string& dir, std::vector<std::string>& out,
                             const std::function<bool(const std::string&)>& keep);

// The existing folder below `dir` whose names, encoded with "-" for "/", ".", "_" (and a leading "."),
// account for `pieces`: longer matches are tried first and the search backs up when one leads
// nowhere; `visited` (states of a normalised folder and the pieces still to account for) keeps a
// folder from being searched twice with the same pieces.
std::optional<std::string> search_encoded_project_path(const FileSystem& fs, const std::string& dir,
                                                       const std::vector<std::string>& pieces,
                                                       SearchStateSet& visited);

// The record's "id" when it is a non-blank string (as stored), else the name of the folder holding the
// file, else "unknown".
std::string session_id_from_record(const std::string& path, const Json& record);

}  // namespace tolv::sessions
