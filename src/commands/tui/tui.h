// The `tui` family: every word after `tui` is handed to the terminal interface (src/tui/), which reads
// its own arguments, configuration and environment, and builds its own client.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv {

class Context;

namespace cli {

struct Tui {
    std::vector<std::string> passthrough;  // in command-line order; empty when no word follows

    bool operator==(const Tui&) const = default;
    static void declare(auto& f) {
        // Words the interface knows and `tui` does not (`--space`, `-V`) are values; the help flag and the
        // root's global options still count as options before the first pass-through word, and every
        // word after it is passed through.
        f.positional(&cli::Tui::passthrough, "passthrough")
            .one_or_more()
            .trailing_var_arg()
            .allow_hyphen_values()
            .help("Args passed through to the TUI");
    }
};

}  // namespace cli

// The words the interface is started with: "--api-url" and the global option's value (unchanged)
// when it was given, then the words after `tui` in order. --json is not handed on.
std::vector<std::string> tui_arguments(const std::optional<std::string>& api_override,
                                       const std::vector<std::string>& passthrough);

// Starts the terminal interface with those words; it runs until the user leaves it.
void tui_launch(const cli::Tui& words, Context& ctx);

}  // namespace tolv
