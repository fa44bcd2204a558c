// Optional query pairs: a value a command may or may not have, added only when it does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/http/form_encoding.h"

namespace tolv::http {

// Appends (key, value) when `value` is given.
void append_optional_pair(QueryPairs& pairs, std::string_view key, const std::optional<std::string>& value);
// Appends (key, value trimmed of Unicode white space) when `value` is given and not blank.
void append_trimmed_pair(QueryPairs& pairs, std::string_view key, const std::optional<std::string>& value);

}  // namespace tolv::http
