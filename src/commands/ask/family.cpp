// The `ask` family: one grounded question across Memories, conversations, Library and graph.
#include "cli/family.h"

#include "commands/ask/args.h"
#include "commands/ask/ask.h"

namespace tolv {

extern const cli::Family ask_family;
const cli::Family ask_family{
    .name = "ask",
    .about = "Ask a grounded question across Memories, conversations, Library, and graph",
    .need = cli::SubcommandNeed::None,
    .declare = cli::declare_record<cli::AskArgs>,
    .road = cli::Road::Client,
    .run = cli::read_and_run<ask>,
};

}  // namespace tolv
