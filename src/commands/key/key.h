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
    static void declare(auto& f) {
        f.flag(&cli::KeyArgs::rotate, "rotate").help("Rotate the Farlink API key before printing it");
        f.flag(&cli::KeyArgs::show_login, "show_login").help("Also print a web-app login URL that embeds the key");
        f.flag(&cli::KeyArgs::qr, "qr").help("Render a terminal QR code for the web-app login URL");
    }
};

}  // namespace tolv::cli

namespace tolv {

class Context;

// Prints the server's API key (rotating it first with --rotate, or when the server will not reveal
// it); with --show-login or --qr a login link, and its QR code, before it. With --json the key object
// alone.
void key_command(const cli::KeyArgs& args, Context& ctx);

}  // namespace tolv
