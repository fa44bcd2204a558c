// The `resources` handlers: each gets its record and the run's context.
#pragma once

#include "commands/resources/args.h"

namespace tolv {

class Context;

void resources_get(const cli::ResourceGetArgs& args, Context& context);

}  // namespace tolv
