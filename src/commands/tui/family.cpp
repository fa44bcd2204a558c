// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/tui.h"
#include "commands/serve/run_serve.h"
#include "commands/tui/tui.h"
#include "commands/tui/tui_arguments.h"
#include "core/context.h"

namespace tolv {
namespace {

void tui_run(cli::ArgMatches& matches, Context& context) {
    const cli::Tui record = cli::tui_from_arg_matches(matches);
    tui_main(tui_arguments(context.api_override(), record.passthrough), context.streams(), context.env());
}

}  // namespace

extern const cli::Family tui_family;
const cli::Family tui_family{"tui", {}, "Launch the built-in interactive TUI", "", cli::SubcommandNeed::None, cli::tui_augment, cli::Road::ClientLess, tui_run};

}  // namespace tolv
