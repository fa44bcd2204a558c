// A refusal that a memory handler reports itself: "{label}: {message}" on stderr, or with --json the
// object {"error": code, "message": message} on stdout; the run then ends with exit code 1.
#pragma once

#include <string_view>

namespace tolv {

struct Streams;

// e.g. refuse_memory_command(io, json, "invalid_input", "Invalid Input", "No memory IDs provided").
[[noreturn]] void refuse_memory_command(Streams& io, bool json, std::string_view code, std::string_view label,
                                        std::string_view message);

}  // namespace tolv
