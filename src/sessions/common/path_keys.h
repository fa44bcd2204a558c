// Paths as keys: two paths are the same when their components are, whichever separator ("/" or "\")
// and however many of them were written, a trailing separator or inner "." parts making no
// difference and a drive letter compared without regard to case. Session paths come from
// applications on either system, so a path text copied out of a Windows transcript keys like its
// twin written with slashes. Letter case of names counts.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace tolv::sessions {

// The comparison key of a path: equal keys are equal paths, and byte order of keys is path order
// (component by component; prefix before root before "." before ".." before names; names by bytes,
// a name before every longer name it begins; a path before every longer path it begins).
std::string path_key(std::string_view path);

bool same_path(std::string_view a, std::string_view b);

// A set of paths by their keys.
using SeenPaths = std::unordered_set<std::string>;

// Inserts the path; true when an equal path was already there (the set is then unchanged).
bool insert_seen_key(SeenPaths& seen, std::string_view path);

}  // namespace tolv::sessions
