// The `tui` family: every word after `tui` is handed to the terminal interface (src/tui/), which reads
// its own arguments, configuration and environment, and builds its own client.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv {
namespace cli {

struct Tui {
    std::vector<std::string> passthrough;  // in command-line order; empty when no word follows

    bool operator==(const Tui&) const = default;
};

}  // namespace cli

// The words the interface is started with: "--api-url" and the global option's value (unchanged)
// when it was given, then the words after `tui` in order. --json is not handed on.
std::vector<std::string> tui_arguments(const std::optional<std::string>& api_override,
                                       const std::vector<std::string>& passthrough);

}  // namespace tolv
