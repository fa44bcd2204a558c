// Chat exports (see export_detection.h): the server recognises the format and splits the export; the
// client uploads the file, starts the import job and follows it.
// `threads import` and the store-wide `import` command both use these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sync/export_detection.h"

namespace tolv {

class Context;

// Uploads the export, starts importing every conversation the server found into the command's Space
// (resolved from `space` / `space_id` after the upload), follows the job until it ends and reports.
// The file is streamed from disk, never held in memory whole. A job that ends in "error", an export
// the server cannot parse and a job still running after the last status check end with exit code 1.
void import_bulk_conversations(const std::string& path, const std::optional<std::string>& space,
                               const std::optional<std::string>& space_id, Context& context);

}  // namespace tolv
