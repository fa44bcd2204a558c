#include "tui/start/tui_main.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/error.h"
#include "tui/app/clipboard.h"
#include "tui/app/event_loop.h"
#include "tui/client/tui_client.h"
#include "tui/start/tui_config.h"
#include "tui/term/posix_terminal.h"

namespace tolv::tui {
namespace {

bool has_any(const std::vector<std::string>& args, std::string_view short_name, std::string_view long_name) {
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& arg) { return arg == short_name || arg == long_name; });
}

}  // namespace

void tui_main(const std::vector<std::string>& args, Context& ctx, const StdinKeyReader& read_key) {
    // Nothing is read before the two switches, so neither the environment nor the file can fail them.
    if (has_any(args, "-V", "--version")) {
        ctx.out() << kTuiVersionLine << '\n';
        return;
    }
    if (has_any(args, "-h", "--help")) {
        ctx.out() << kTuiVersionLine << "\n\nUSAGE:\n    " << kTuiUsageLine << "\n\n" << kTuiKeyOnStdinLine << '\n';
        return;
    }
    // A key given as "-" is read here, at the terminal with its echo off, before the interface takes it.
    TuiConfig config = load_tui_config(args, ctx.env(), read_key);
    const std::string label = connection_label(config.base_url);
    TuiClient client = build_tui_client(config, ctx.web_transport());
    if (config.space_name) {
        const Json roster = client.send_json(client.prepare("GET", "/spaces"));
        config.space_id = resolve_space_name(roster, *config.space_name);
        // Every later request carries the Space found.
        client = build_tui_client(config, ctx.web_transport());
    }
    // From here on the terminal is the interface's; the guard also puts it back on an ending signal.
    PosixTerminal terminal;
    TerminalGuard guard;
    TerminalBackend backend(terminal);
    std::exception_ptr loop_failure;
    try {
        run_event_loop(std::move(client), label, backend, backend, [&ctx](std::string_view text) {
            return copy_to_clipboard(text, ctx.env(), ctx.fs(), ctx.runner());
        });
    } catch (const Error&) {
        loop_failure = std::current_exception();
    }
    // The loop's failure is reported on a terminal that is usable again.
    if (const auto failed = guard.restore()) {
        throw Error(*failed);
    }
    if (loop_failure) {
        std::rethrow_exception(loop_failure);
    }
}

}  // namespace tolv::tui
