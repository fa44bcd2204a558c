// Entry point of `connect`. It runs before any client exists and builds what it needs from its
// arguments and the environment.
#pragma once

#include "cli/grammar/connect.h"

namespace tolv {

class Env;
struct Streams;

void connect(const cli::ConnectArgs& args, bool json, Streams& io, const Env& env);

}  // namespace tolv
