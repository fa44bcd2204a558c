/*
 * Fails whatever command it is given with an Error naming the full command path.
 */
#include "core/dispatch.h"

#include "core/error.h"

namespace tolv {

void run_command(cli::Cli cli, Streams&, const Env&) {
    std::string path = "tolv";
    for (const auto& name : cli.command_path) {
        path += " " + name;
    }
    throw Error(path + " is not implemented yet");
}

}  // namespace tolv
