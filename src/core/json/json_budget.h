// What may be held of a value built from an outside text beside the text itself (bounded_json.h,
// json_document.h): what is built is counted as it is built, and a value that would hold more than
// twice the text and `slack` (three times the text with it) is refused with `JsonBudgetError`.
// Replies of the server are read so.
#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace tolv {

inline constexpr std::size_t kJsonBudgetSlack = std::size_t{64} * 1024 * 1024;

struct JsonBudget {
    std::size_t slack = kJsonBudgetSlack;
};

// A value refused by its budget: "too large to hold in memory (more than 3 times its N bytes plus
// 64 MiB)".
class JsonBudgetError : public Error {
public:
    using Error::Error;
};
std::string describe_json_budget(std::size_t text_bytes, const JsonBudget& budget);

}  // namespace tolv
