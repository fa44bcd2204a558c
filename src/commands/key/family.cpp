// The `key` family: three flags, then the key shown or rotated.
#include "cli/family.h"

#include "commands/key/key.h"

namespace tolv {
namespace {

void declare(cli::Command& command) {
    cli::Fields<cli::KeyArgs> f{command};
    f.flag(&cli::KeyArgs::rotate, "rotate").long_name("rotate").help("Rotate the Farlink API key before printing it");
    f.flag(&cli::KeyArgs::show_login, "show_login")
        .long_name("show-login")
        .help("Also print a web-app login URL that embeds the key");
    f.flag(&cli::KeyArgs::qr, "qr").long_name("qr").help("Render a terminal QR code for the web-app login URL");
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
    .run = cli::read_and_run<key_command>,
};

}  // namespace tolv
