/*
 * Defines a `tui_main` that ignores its arguments and just calls `handler_not_built`.
 */
#include "commands/tui/tui.h"

#include "commands/pending.h"

namespace tolv {

void tui_main(const std::vector<std::string>&, Streams&, const Env&) {
    handler_not_built("tui");
}

}  // namespace tolv
