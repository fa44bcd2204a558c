// The `key` family: show or rotate the API key, optionally with a login link and its QR code.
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

}  // namespace tolv::cli

namespace tolv {

class Context;

// Prints the server's API key (rotating it first with --rotate, or when the server will not reveal
// it); with --show-login or --qr a login link, and its QR code, before it. With --json the key object
// alone.
void key_command(const cli::KeyArgs& args, Context& ctx);

}  // namespace tolv
