/*
 * Picks pending job files by file name alone; the shortest name accepted is "pending-.json".
 */
#include "core/json/local_listings.h"

#include "core/output/unicode_text.h"

namespace tolv {

std::vector<std::filesystem::path> collect_pending_job_files(std::filesystem::directory_iterator listing) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    // Given `error`, increment reports a failed read instead of throwing, and the paths found so
    // far are returned.
    for (auto entry = listing; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (error) {
            break;
        }
        const auto& path = entry->path();
        const std::string name = path.filename().native();
        if (is_valid_utf8(name) && name.starts_with("pending-") && name.ends_with(".json")) {
            paths.push_back(path);
        }
    }
    return paths;
}

}  // namespace tolv
