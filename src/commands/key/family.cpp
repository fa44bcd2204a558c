// The `key` family: three flags, then the key shown or rotated.
#include "cli/family.h"

#include "commands/key/key.h"

namespace tolv {
namespace {

void declare(cli::Fields<cli::KeyArgs>& f) {
    f.flag(&cli::KeyArgs::rotate, "rotate").help("Rotate the Farlink API key before printing it");
    f.flag(&cli::KeyArgs::show_login, "show_login").help("Also print a web-app login URL that embeds the key");
    f.flag(&cli::KeyArgs::qr, "qr").help("Render a terminal QR code for the web-app login URL");
}

}  // namespace

extern const cli::Family key_family;
const cli::Family key_family{
    .name = "key",
    .about = "Show or rotate the Farlink API key",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_fields_of<declare>,
    .road = cli::Road::Client,
    .run = cli::read_and_run<key_command>,
};

}  // namespace tolv
