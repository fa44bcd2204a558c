// The handler of `context`: ensure the agent's profile (best effort), then fetch and print the bundle.
#pragma once

#include "commands/context/args.h"

namespace tolv {

class Context;

void context_bundle(const cli::CtxArgs& args, Context& ctx);

}  // namespace tolv
