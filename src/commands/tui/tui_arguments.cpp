/*
 * Builds the terminal interface's argument list, putting an API override ahead of the words passed
 * through.
 */
#include "commands/tui/tui_arguments.h"

namespace tolv {

std::vector<std::string> tui_arguments(const std::optional<std::string>& api_override,
                                       const std::vector<std::string>& passthrough) {
    std::vector<std::string> args;
    // Presence alone is tested: an empty override still adds both words.
    if (api_override) {
        args.push_back("--api-url");
        args.push_back(*api_override);
    }
    args.insert(args.end(), passthrough.begin(), passthrough.end());
    return args;
}

}  // namespace tolv
