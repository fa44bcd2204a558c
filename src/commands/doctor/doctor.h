// Entry point of `doctor`. It runs before any client exists and builds its own from the --api-url
// override (as typed, or none) and what it finds.
#pragma once

#include <optional>
#include <string>

namespace tolv {

class Env;
struct Streams;

void doctor(const std::optional<std::string>& api_override, bool json, Streams& io, const Env& env);

}  // namespace tolv
