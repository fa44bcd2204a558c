/*
 * Defines an `ask` overload that only calls `handler_not_built`.
 */
#include "commands/ask/ask.h"

#include "commands/pending.h"

namespace tolv {

void ask(const cli::AskArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("ask");
}

}  // namespace tolv
