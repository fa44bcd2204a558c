#include "cli/grammar/space_options.h"

namespace tolv::cli {

Arg space_option(std::string help) {
    Arg arg = Arg::option("space").long_name("space");
    if (!help.empty()) {
        arg.help(std::move(help));
    }
    return arg;
}

Arg space_id_option(std::string help) {
    Arg arg = Arg::option("space_id").long_name("space-id");
    if (!help.empty()) {
        arg.help(std::move(help));
    }
    return arg;
}

void add_space_options(Command& command, std::string space_help, std::string space_id_help) {
    command.arg(space_option(std::move(space_help)));
    command.arg(space_id_option(std::move(space_id_help)));
}

}  // namespace tolv::cli
