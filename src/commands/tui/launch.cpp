// `tolv tui`: the words the terminal interface starts with, and the hand-over.
#include "commands/tui/tui.h"
#include "command_kit/secret_input.h"
#include "core/context.h"
#include "tui/start/tui_main.h"

namespace tolv {

// Order matters here: the override pair goes in front, so an override X with the words `--space a`
// gives `--api-url`, X, `--space`, `a`.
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

void tui_launch(const cli::Tui& words, Context& ctx) {
    // The callback holds `ctx` by reference, so it must not be called after this function returns;
    // the key is read only if the interface asks for it.
    tui::tui_main(tui_arguments(ctx.api_override(), words.passthrough), ctx,
                  [&ctx] { return read_secret_line(ctx.streams(), "the API key"); });
}

}  // namespace tolv
