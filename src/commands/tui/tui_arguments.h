// The words the terminal interface is started with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolv {

// "--api-url" and the global option's value (unchanged) when it was given, then the words after
// `tui` in order. --json is not handed on.
std::vector<std::string> tui_arguments(const std::optional<std::string>& api_override,
                                       const std::vector<std::string>& passthrough);

}  // namespace tolv
