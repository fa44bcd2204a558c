// `memories add --source-range START:END`: the indices of the thread messages a memory came from.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolv {

// At most this many indices in one range.
inline constexpr std::int64_t kMaxSourceRangeMessages = 10000;

// START, START+1, ..., END from "START:END" (split at the first ":"; each side trimmed of Unicode
// white space and read as a decimal integer with an optional sign). Throws `Error` with the message
// that names what is wrong: no colon, a side that is no integer, a negative index, END below START,
// or more than `kMaxSourceRangeMessages` indices.
std::vector<std::int64_t> parse_source_range(std::string_view text);

}  // namespace tolv
