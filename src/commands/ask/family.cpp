// The `ask` family: one grounded question across Memories, conversations, Library and graph.
#include "cli/family.h"
#include "commands/ask/args.h"

namespace tolv {

extern const cli::Family ask_family;
const cli::Family ask_family{"ask", {}, "Ask a grounded question across Memories, conversations, Library, and graph", "", cli::SubcommandNeed::None, cli::declare_ask, cli::Road::Client, cli::read_then_not_built<cli::AskArgs, cli::read_ask>};

}  // namespace tolv
