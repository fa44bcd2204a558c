/*
 * Maps a destination id to a marker path and answers with a single stat whether automatic capture
 * is on: an entry there means off, a missing one means on, and a test that fails for another
 * reason throws instead of choosing either answer.
 */
#include "capture/capture_policy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/context_messages.h"
#include "core/error.h"

namespace tolv {

std::filesystem::path capture_policy_dir(const std::filesystem::path& config_dir) {
    return config_dir / "session-sync" / "v1" / "policy";
}

std::filesystem::path automatic_capture_marker_path(const std::filesystem::path& policy_dir,
                                                    std::string_view destination_id) {
    // The id becomes a folder name: only hex digits ever reach the path.
    if (destination_id.size() != 64) {
        throw Error("invalid automatic capture destination id");
    }
    // Folding the case gives both spellings of an id one folder, so "AB.." and "ab.." meet at the
    // same marker even where file names are case-sensitive.
    std::string lowered;
    lowered.reserve(destination_id.size());
    for (const char c : destination_id) {
        if (c >= 'A' && c <= 'F') {
            lowered.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
            lowered.push_back(c);
        } else {
            throw Error("invalid automatic capture destination id");
        }
    }
    return policy_dir / lowered / "automatic-capture.disabled";
}

bool is_automatic_capture_enabled(const std::filesystem::path& policy_dir, std::string_view destination_id) {
    const std::filesystem::path marker = automatic_capture_marker_path(policy_dir, destination_id);
    struct stat st{};
    if (::stat(marker.c_str(), &st) == 0) {
        return false;
    }
    // Saved at once, since the string and path work for the message below may overwrite errno.
    const int code = errno;
    // A folder above the marker that is a plain file is as good as a missing one.
    if (code == ENOENT || code == ENOTDIR) {
        return true;
    }
    throw Error(std::string("reading automatic capture policy ") + context::display_path(marker.string()) + ": " +
                std::strerror(code));
}

}  // namespace tolv
