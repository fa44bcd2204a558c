// Writing a file that must not exist yet: for files named by the user where replacing one that
// appeared since the check would destroy someone's data.
#pragma once

#include <string>
#include <string_view>

#include "core/leftover_files.h"

namespace tolv {

// Writes `content` to a fresh temporary sibling (0600), syncs it, then links it into place only when
// nothing is at `path` (EEXIST otherwise, whatever appeared there meanwhile), and syncs the folder. A
// failure leaves no temporary file behind; those of killed runs (whose process `running` denies) are
// removed first. Throws `FileError`.
void create_file_atomically(const std::string& path, std::string_view content, const ProcessProbe& running);

}  // namespace tolv
