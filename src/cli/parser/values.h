// Typed values: turning the text of one occurrence into values of the argument's kind, and the
// messages for texts that do not convert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/parser/data.h"

namespace tolv::cli {

struct ValueError {
    ErrorKind kind;
    std::string message;  // without the "error:" heading and the usage frame
};

// Converts the text of one occurrence (split at the argument's delimiter first, pieces left to
// right) and appends the values; the first piece that fails ends the conversion.
std::optional<ValueError> convert_occurrence(const Arg::Data& arg, std::string_view text, std::vector<Value>& out);

// An unsigned 8-bit decimal number read as option values are: an optional "+", then one or more
// ASCII digits (leading zeros allowed). The number, or the reason the text is not one:
// "cannot parse integer from empty string", "invalid digit found in string" or "number too large to
// fit in target type", whichever problem comes first from the left.
std::variant<std::uint8_t, std::string_view> read_u8_text(std::string_view text);

// "a value is required for '{arg}' but none was supplied", with the possible values of a choice.
std::string missing_value_message(const Arg::Data& arg);

}  // namespace tolv::cli
