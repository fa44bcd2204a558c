/*
 * Declares three flags and copies them into `KeyArgs`, using the same ids on both sides.
 */
#include "cli/grammar/key.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void key_augment(Command& command) {
    command.group("KeyArgs", {"rotate", "show_login", "qr"});
    command.arg(Arg::flag("rotate").long_name("rotate").help("Rotate the Farlink API key before printing it"));
    command.arg(
        Arg::flag("show_login").long_name("show-login").help("Also print a web-app login URL that embeds the key"));
    command.arg(Arg::flag("qr").long_name("qr").help("Render a terminal QR code for the web-app login URL"));
}

KeyArgs key_from_arg_matches(ArgMatches& matches) {
    // Filled by position in the field order of `KeyArgs`; all three are `bool`, so a swapped pair
    // would compile unnoticed.
    return KeyArgs{matches.get_flag("rotate"), matches.get_flag("show_login"), matches.get_flag("qr")};
}

}  // namespace tolv::cli
