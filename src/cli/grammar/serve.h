// Grammar of `serve`: the host and port the server binds, and the reader of its record.
#pragma once

#include <cstdint>
#include <string>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct Serve {
    std::string host = "127.0.0.1";
    std::uint16_t port = 14242;

    bool operator==(const Serve&) const = default;
};

// Adds the "Serve" group, `--host` and `--port`.
void serve_augment(Command& command);
// Reads host and port (both always present through their defaults); raises ReadError.
Serve serve_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
