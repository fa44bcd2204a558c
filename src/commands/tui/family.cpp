// The `tui` family: the pass-through words, handed over to the terminal interface.
#include "cli/family.h"

#include "commands/tui/tui.h"

namespace tolv {

extern const cli::Family tui_family;
const cli::Family tui_family{
    .name = "tui",
    .about = "Launch the built-in interactive TUI",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_record<cli::Tui>,
    .road = cli::Road::ClientLess,
    .run = cli::read_and_run<tui_launch>,
};

}  // namespace tolv
