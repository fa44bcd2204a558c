// The `communities` handlers: list, show one, and trigger detection again.
#pragma once

#include <cstdint>

#include "commands/communities/args.h"

namespace tolv {

class Context;

void communities_list(std::uint32_t limit, Context& context);
void communities_show(const cli::CommunitiesShowArgs& args, Context& context);
void communities_detect(const cli::CommunitiesDetectArgs& args, Context& context);

}  // namespace tolv
