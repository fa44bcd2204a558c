// The request path of one memory named on the command line.
#pragma once

#include <string>
#include <string_view>

namespace tolv {

struct Streams;

// "/memories/" followed by `id` written with `encode_path_segment` (not trimmed), then `suffix`
// (e.g. "/archive"). A blank id is refused before any request: "Invalid Input: No memory ID provided"
// (the invalid_input object with --json), exit code 1.
std::string checked_memory_path(std::string_view id, std::string_view suffix, Streams& io, bool json);

}  // namespace tolv
