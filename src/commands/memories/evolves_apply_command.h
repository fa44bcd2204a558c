// The command line that applies a previewed history correction, printed for the user to paste.
#pragma once

#include <string>
#include <string_view>

#include "cli/grammar/memories/evolves.h"

namespace tolv {

// "tolv memories evolves revise {id1} {id2} --decision {decision}[ --authoritative X][ --relation X]
// [ --reason 'X'] --apply-plan {plan_id}": the options as typed (the decision with its hyphens), each word
// quoted for a POSIX shell when it is not plain; the reason always in single quotes.
std::string evolves_apply_command(const cli::MemEvolvesReviseArgs& args, std::string_view plan_id);

}  // namespace tolv
