#pragma once

#include <string>
#include <string_view>

namespace tolv {

struct Streams;

// "/memories/relations/" followed by `relation_id` written with `encode_path_segment` (not trimmed).
// A blank id is refused before any request: "Invalid Input: No relation ID provided" (the
// invalid_input object with --json), exit code 1.
std::string checked_relation_path(std::string_view relation_id, Streams& io, bool json);

}  // namespace tolv
