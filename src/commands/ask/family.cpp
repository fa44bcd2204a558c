// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/ask.h"
#include "commands/ask/ask.h"
#include "core/context.h"

namespace tolv {
namespace {

void ask_run(cli::ArgMatches& matches, Context& context) {
    const cli::AskArgs record = cli::ask_from_arg_matches(matches);
    ask(record, context.client(), context.json(), context.streams());
}

}  // namespace

extern const cli::Family ask_family;
const cli::Family ask_family{"ask", {}, "Ask a grounded question across Memories, conversations, Library, and graph", "", cli::SubcommandNeed::None, cli::ask_augment, cli::Road::Client, ask_run};

}  // namespace tolv
