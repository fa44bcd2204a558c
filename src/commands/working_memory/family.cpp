// The `working-memory` family: the daily Working Memory document of one Space.
#include "cli/family.h"

#include "commands/working_memory/args.h"
#include "commands/working_memory/working_memory.h"

namespace tolv {
namespace {

constexpr std::string_view working_memory_aliases[] = {"wm"};

// The verbs' grammar. They are run by `working_memory_run`, which hands each the Space it resolved
// and the options of the whole subtree: their `run` fields stay empty.
const cli::Verb working_memory_verbs[] = {
    {"read", "Read working memory (default)", nullptr, nullptr},
    {"edit", "Edit working memory (set from -m)", cli::declare_record<cli::WmEditArgs>, nullptr},
    {"patch", "Update a single WM section without affecting the rest", cli::declare_record<cli::WmPatchArgs>, nullptr},
    {"history", "List archived dates", cli::declare_record<cli::WmHistoryArgs>, nullptr},
};

}  // namespace

extern const cli::Family working_memory_family;
const cli::Family working_memory_family{
    .name = "working-memory",
    .hidden_aliases = working_memory_aliases,
    .about = "Working Memory \u2014 daily focus surface",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_record_and_verbs<cli::WorkingMemoryOptions, working_memory_verbs>,
    .road = cli::Road::Client,
    .run = working_memory_run,
};

}  // namespace tolv
