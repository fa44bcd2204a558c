// A refusal that a handler reports itself: the input problem is named, nothing is sent, and the run
// ends with exit code 1 (a refusal reported as success would mislead scripts and agents).
#pragma once

#include <string>
#include <string_view>

namespace tolv {

struct Streams;

struct Refusal {
    std::string_view title;  // "Invalid Input", "Conflicting Selection", ...
    std::string_view code;   // "invalid_input", "conflicting_selection", ...
    std::string message;
};

// Text mode: "{title}: {message}" on stderr. With --json: {"error": code, "message": message} on stdout.
// Then throws `Exit{1}`.
[[noreturn]] void print_refusal(Streams& io, bool json, const Refusal& refusal);

// Refuses an id that is empty after trimming, before it goes into a request path:
// "Invalid Input: Provide a nonblank {value_name}."
void refuse_blank_id(Streams& io, bool json, std::string_view id, std::string_view value_name);

}  // namespace tolv
