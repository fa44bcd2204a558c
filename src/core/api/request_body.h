// A request body one of whose members goes out apart, piece by piece (a long list of items, a long
// text), between the compact texts of the members around it; whatever must see the body exactly as it
// is sent (its size, a digest of it) splits it the same way.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/output/json_output.h"

namespace tolv {

// The compact text of an object is its members' texts in order between braces: the text before the
// value of member `key` (ending in `open`) and the text after it (starting with `close`). Throws
// `Error` when the object has no such member.
std::pair<std::string, std::string> split_body_around(const Json& body, std::string_view key, char open, char close);

}  // namespace tolv
