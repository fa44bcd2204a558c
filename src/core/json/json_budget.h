// What may be held of a value built from an outside text beside the text itself (bounded_json.h,
// json_document.h): what is built is counted as it is built (the allocator's blocks as it hands them
// out, a vector's old block while it grows into a new one), and a value that would hold more than
// twice the text and `slack` (three times the text with it) is refused with `JsonBudgetError`.
// Replies of the server are read so. A text decoded from bytes that arrived otherwise (a reply with
// ill-formed UTF-8, each bad byte three bytes of U+FFFD once decoded, or in another charset) is held
// to three times the bytes that arrived: what it grew by is taken from what may be built beside it.
#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace tolv {

inline constexpr std::size_t kJsonBudgetSlack = std::size_t{64} * 1024 * 1024;
// Of the slack, what the program holds of its own while it reads (its code and libraries, the
// connection's buffers) and so may not be built: at most this, and at most a quarter of the slack.
inline constexpr std::size_t kProgramWorkingBytes = std::size_t{16} * 1024 * 1024;

struct JsonBudget {
    std::size_t slack = kJsonBudgetSlack;
    // The bytes the text was decoded from, when they are not the text itself; 0: the text.
    std::size_t source_bytes = 0;
};

// What may be built beside a text of `text_bytes` within `budget`: three times the text (or the bytes
// it came from) and the slack, less the text and the program's own part of the slack.
std::size_t json_budget_limit(std::size_t text_bytes, const JsonBudget& budget);

// A value refused by its budget: "too large to hold in memory (more than 3 times its N bytes plus
// 64 MiB)", N the bytes that arrived.
class JsonBudgetError : public Error {
public:
    using Error::Error;
};
std::string describe_json_budget(std::size_t text_bytes, const JsonBudget& budget);

}  // namespace tolv
