// The `team` handlers.
#pragma once

#include <string>
#include <vector>

#include "commands/team/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

// `team whoami`: whom the run's key acts as; a server without team mode is told in one line.
void team_whoami(const cli::TeamWhoami& args, Context& context);

// The text lines of a member document, without line ends.
std::vector<std::string> member_lines(const Json& member);

}  // namespace tolv
