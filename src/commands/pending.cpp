/*
 * Throws an Error built from the command path, so control never returns to the caller.
 */
#include "commands/pending.h"

#include <string>

#include "core/error.h"

namespace tolv {

void handler_not_built(std::string_view command_path) {
    throw Error("tolv " + std::string(command_path) + " is not available in this build yet");
}

}  // namespace tolv
