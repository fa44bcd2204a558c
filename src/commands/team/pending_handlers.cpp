/*
 * Defines a team_whoami that only passes "team whoami" to handler_not_built.
 */
#include "commands/team/team.h"

#include "commands/pending.h"

namespace tolv {

void team_whoami(const ApiClient&, bool, Streams&) {
    handler_not_built("team whoami");
}

}  // namespace tolv
