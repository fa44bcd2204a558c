/*
 * Passes the command name to `handler_not_built` and reads none of its parameters.
 */
#include "commands/doctor/doctor.h"

#include "commands/pending.h"

namespace tolv {

void doctor(const std::optional<std::string>&, bool, Streams&, const Env&) {
    handler_not_built("doctor");
}

}  // namespace tolv
