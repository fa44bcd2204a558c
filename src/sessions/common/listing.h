// `DiscoveredSession`: one entry of a session listing, and the operations every discovery shares to
// build, order, find and de-duplicate listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolv::sessions {

struct DiscoveredSession {
    // The transcript file, folder or database the session is later read from.
    std::string path;
    std::string session_id;
    std::optional<std::string> project_name;
    std::optional<std::string> project_path;
    // Seconds since the epoch of the last activity; the first ordering key.
    double updated_at = 0;
    std::uint64_t user_message_count = 0;
    std::uint64_t assistant_message_count = 0;
    // Seconds since the epoch of the file's modification (0 when unknown); breaks ties of updated_at.
    double file_modified_at = 0;
};

}  // namespace tolv::sessions
