// The `tui` family: the pass-through words and the hand-over to the terminal interface.
#include "cli/family.h"

#include "commands/tui/tui.h"
#include "core/context.h"
#include "tui/start/tui_main.h"

namespace tolv {

std::vector<std::string> tui_arguments(const std::optional<std::string>& api_override,
                                       const std::vector<std::string>& passthrough) {
    std::vector<std::string> args;
    if (api_override) {
        args.push_back("--api-url");
        args.push_back(*api_override);
    }
    args.insert(args.end(), passthrough.begin(), passthrough.end());
    return args;
}

namespace {

void run_tui(cli::ArgMatches& matches, Context& ctx) {
    const auto words = cli::read_record<cli::Tui>(matches);
    tui::tui_main(tui_arguments(ctx.api_override(), words.passthrough), ctx);
}

void declare(cli::Fields<cli::Tui>& f) {
    // Words the interface knows and `tui` does not (`--space`, `-V`) are values; the help flag and the
    // root's global options still count as options before the first pass-through word, and every
    // word after it is passed through.
    f.positional(&cli::Tui::passthrough, "passthrough")
        .one_or_more()
        .trailing_var_arg()
        .allow_hyphen_values()
        .help("Args passed through to the TUI");
}

}  // namespace

extern const cli::Family tui_family;
const cli::Family tui_family{
    .name = "tui",
    .about = "Launch the built-in interactive TUI",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_fields_of<declare>,
    .road = cli::Road::ClientLess,
    .run = run_tui,
};

}  // namespace tolv
