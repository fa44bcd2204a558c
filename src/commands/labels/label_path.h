#pragma once

#include <string>
#include <string_view>

namespace tolv {

struct Streams;

// "/labels/" followed by `label_id` written with `encode_path_segment` (not trimmed), then `suffix`
// (e.g. "/merge/preview"). A blank id is refused before any request: "Invalid Input: No label ID
// provided" (the invalid_input object with --json), exit code 1.
std::string checked_label_path(std::string_view label_id, std::string_view suffix, Streams& io, bool json);

}  // namespace tolv
