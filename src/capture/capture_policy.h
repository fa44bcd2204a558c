// The switch that turns automatic capture off for one destination: the entry
// `<config dir>/session-sync/v1/policy/<destination id>/automatic-capture.disabled`. It is turned
// from outside; the program only asks whether the entry exists, afresh at every call, and never
// creates or removes anything there.
#pragma once

#include <filesystem>
#include <string_view>

namespace tolv {

// `<config dir>/session-sync/v1/policy`; touches no file.
std::filesystem::path capture_policy_dir(const std::filesystem::path& config_dir);

// The marker's path for a destination id of exactly 64 hex digits (upper-case letters lowered).
// Throws "invalid automatic capture destination id" for anything else.
std::filesystem::path automatic_capture_marker_path(const std::filesystem::path& policy_dir,
                                                    std::string_view destination_id);

// False while the marker exists (a file or a folder, whatever it holds; links followed); true when it
// or a folder above it is missing. Throws "reading automatic capture policy {marker path}: {cause}"
// when the test itself fails, or the id's refusal.
bool is_automatic_capture_enabled(const std::filesystem::path& policy_dir, std::string_view destination_id);

}  // namespace tolv
