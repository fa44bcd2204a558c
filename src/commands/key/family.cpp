// The `key` family: three flags, then the key shown or rotated.
#include "cli/family.h"

#include "commands/key/key.h"

namespace tolv::cli {

KeyArgs read_key(const ArgMatches& matches) {
    return KeyArgs{matches.get_flag("rotate"), matches.get_flag("show_login"), matches.get_flag("qr")};
}

}  // namespace tolv::cli

namespace tolv {
namespace {

void declare(cli::Command& command) {
    using cli::Arg;
    command.group("KeyArgs", {"rotate", "show_login", "qr"});
    command.arg(Arg::flag("rotate").long_name("rotate").help("Rotate the Farlink API key before printing it"));
    command.arg(
        Arg::flag("show_login").long_name("show-login").help("Also print a web-app login URL that embeds the key"));
    command.arg(Arg::flag("qr").long_name("qr").help("Render a terminal QR code for the web-app login URL"));
}

}  // namespace

extern const cli::Family key_family;
const cli::Family key_family{
    .name = "key",
    .hidden_aliases = {},
    .about = "Show or rotate the Farlink API key",
    .long_about = "",
    .need = cli::SubcommandNeed::None,
    .declare = declare,
    .road = cli::Road::Client,
    .run = cli::read_and_run<cli::KeyArgs, cli::read_key, key_command>,
};

}  // namespace tolv
