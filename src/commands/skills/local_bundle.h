// A skill folder on this machine read as the bundle that `skills enroll PATH` uploads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace tolv {

class FileSystem;

inline constexpr std::size_t kMaxImportFiles = 200;
inline constexpr std::uint64_t kMaxImportBytes = 5'242'880;

// From a skill folder, or the SKILL.md inside one, as typed: each file's path below the folder ("/"
// between names) mapped to the base64 of its bytes. Hidden entries, dependency and tool folders and
// links that lead out of the folder are left out; at most 200 files and 5 MiB of content. Throws
// `Error` with the one message that names the fault.
std::map<std::string, std::string> read_local_skill_bundle(const FileSystem& fs, const std::string& given);

}  // namespace tolv
