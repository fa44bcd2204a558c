// Grammar of `key`: show or rotate the API key, optionally with a login link and its QR code.
#pragma once

#include "cli/parser/parser.h"

namespace tolv::cli {

// Three independent flags; the grammar relates none of them to another.
struct KeyArgs {
    bool rotate = false;
    bool show_login = false;
    bool qr = false;

    bool operator==(const KeyArgs&) const = default;
};

// Adds the three flags to the `key` command.
void key_augment(Command& command);
// Reads the flags; raises ReadError (cli/grammar/reading.h).
KeyArgs key_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
