// Replacing a file of our own in one step: a crash or a full disk leaves the old file or the new one,
// never a mix, and the new file is readable by its owner only.
#pragma once

#include <filesystem>
#include <string_view>

namespace tolv {

// Writes `content` to a fresh temporary sibling of `path` (mode 0600, created exclusively), syncs it,
// renames it over `path` and syncs the folder. The temporary file is removed when a step fails.
// Throws `Error` with the operating system's message.
void replace_file_atomically(const std::filesystem::path& path, std::string_view content);

// Creates `dir` and its missing parents; the folder itself, when created here, gets mode 0700 (an
// existing folder keeps its mode). Throws `Error` with the operating system's message.
void create_private_dir(const std::filesystem::path& dir);

}  // namespace tolv
