// The dispatcher: runs the parsed command's handler.
#pragma once

#include "cli/commands.h"

namespace tolv {

class Env;
struct Streams;

// Runs the command; throws `Error` on failure and `Exit` when a handler or the dispatcher ended the
// run with its own message.
void run_command(cli::Cli cli, Streams& io, const Env& env);

}  // namespace tolv
