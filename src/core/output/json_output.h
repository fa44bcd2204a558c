#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tolv {

struct Streams;
using Json = nlohmann::ordered_json;

// Pretty JSON (two-space indent) and a line break on stdout; compact JSON if pretty printing fails.
void print_json(const Streams& io, const Json& value);

}  // namespace tolv
