// The `connect` family: save a server credential from a connect link (or a URL and key pair) and
// register the memory integration in the local AI tools. It runs before any client exists and builds
// what it needs from its arguments and the environment. So far its handler answers the detect-only
// and dry-run modes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv {
class Context;
}

namespace tolv::cli {

struct ConnectArgs {
    std::optional<std::string> link;  // excludes url and api_key
    std::optional<std::string> url;   // given together with api_key or not at all
    std::optional<std::string> api_key;
    bool dry_run = false;
    bool skip_tools = false;
    bool no_install = false;
    bool detect_only = false;             // excludes link, url, api_key and dry_run
    std::vector<std::string> tools;       // --tool values in command-line order; the handler checks the ids
    std::string on_conflict = "proceed";  // "proceed" or "abort"

    bool operator==(const ConnectArgs&) const = default;
};

}  // namespace tolv::cli

namespace tolv {

void connect_command(const cli::ConnectArgs& args, Context& ctx);

}  // namespace tolv
