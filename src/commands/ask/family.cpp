// The `ask` family: one grounded question across Memories, conversations, Library and graph.
#include "cli/family.h"
#include "commands/ask/args.h"
#include "commands/ask/ask.h"

namespace tolv {

extern const cli::Family ask_family;
const cli::Family ask_family{"ask",
                             {},
                             "Ask a grounded question across Memories, conversations, Library, and graph",
                             "",
                             cli::SubcommandNeed::None,
                             cli::declare_fields_of<cli::declare_ask>,
                             cli::Road::Client,
                             cli::read_and_run<ask>};

}  // namespace tolv
