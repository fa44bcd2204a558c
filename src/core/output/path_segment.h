// Ids and names placed inside request paths.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

// One URL path segment: A-Z, a-z, 0-9, "-", ".", "_" and "~" kept, every other byte written as "%"
// and two upper-case hex digits. A segment that is exactly "." or ".." is written "%2E" / "%2E%2E"
// so that no server or proxy can read it as a step to the same or the parent path.
std::string encode_path_segment(std::string_view text);

}  // namespace tolv
