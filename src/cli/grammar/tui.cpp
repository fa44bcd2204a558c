#include "cli/grammar/tui.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {

void tui_augment(Command& command) {
    command.group("Tui", {"passthrough"});
    // Words the interface knows and `tui` does not (`--space`, `-V`) are values; the help flag and the
    // root's global options still count as options before the first pass-through word, and every
    // word after it is passed through.
    command.arg(Arg::positional("passthrough")
                    .value_name("PASSTHROUGH")
                    .one_or_more()
                    .trailing_var_arg()
                    .allow_hyphen_values()
                    .help("Args passed through to the TUI"));
}

Tui tui_from_arg_matches(ArgMatches& matches) {
    return Tui{matches.get_texts("passthrough")};
}

}  // namespace tolv::cli
