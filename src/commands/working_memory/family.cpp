// The `working-memory` family: the daily Working Memory document of one Space.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/working_memory/args.h"
#include "commands/working_memory/working_memory.h"
#include "core/context.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::string_view working_memory_aliases[] = {"wm"};

// The verbs' grammar. They are run by `run` below, which hands each the Space it resolved and the
// options of the whole subtree: their `run` fields stay empty.
const cli::Verb verbs[] = {
    {"read", "Read working memory (default)", nullptr, nullptr},
    {"edit", "Edit working memory (set from -m)", cli::declare_record<cli::WmEditArgs>, nullptr},
    {"patch", "Update a single WM section without affecting the rest", cli::declare_record<cli::WmPatchArgs>, nullptr},
    {"history", "List archived dates", cli::declare_record<cli::WmHistoryArgs>, nullptr},
};

struct InSpace {
    const cli::WorkingMemoryOptions& options;
    const WmSpace& space_id;
};

template <class Args, void (*Handle)(const Args&, const WmSpace&, Context&)>
void run_in_space(cli::ArgMatches& sub, const InSpace& in, Context& context) {
    Handle(cli::read_record<Args>(sub), in.space_id, context);
}

void read_in_space(cli::ArgMatches& sub, const InSpace& in, Context& context) {
    (void)cli::read_record<cli::WmRead>(sub);
    wm_read(in.options.date, in.space_id, context);
}

struct SpaceVerb {
    std::string_view name;
    void (*run)(cli::ArgMatches& sub, const InSpace& in, Context& context);
};

const SpaceVerb space_verbs[] = {
    {"read", read_in_space},
    {"edit", run_in_space<cli::WmEditArgs, wm_edit>},
    {"patch", run_in_space<cli::WmPatchArgs, wm_patch>},
    {"history", run_in_space<cli::WmHistoryArgs, wm_history>},
};

void run(cli::ArgMatches& matches, Context& context) {
    const cli::WorkingMemoryOptions options = cli::read_record<cli::WorkingMemoryOptions>(matches);
    const cli::Verb* verb = cli::chosen_verb(matches, verbs);
    // Every verb works in one Space, resolved once before any Working Memory request; a refusal of the
    // selection ends the command here.
    const WmSpace space_id = resolve_space(options.space, options.space_id, context.client());
    const InSpace in{options, space_id};
    if (verb == nullptr) {
        // Without a verb the document is read, as `read` reads it.
        wm_read(options.date, space_id, context);
        return;
    }
    auto [name, sub] = cli::required_subcommand(matches);
    for (const auto& space_verb : space_verbs) {
        if (space_verb.name == name) {
            space_verb.run(sub, in, context);
            return;
        }
    }
}

}  // namespace

extern const cli::Family working_memory_family;
const cli::Family working_memory_family{
    .name = "working-memory",
    .hidden_aliases = working_memory_aliases,
    .about = "Working Memory \u2014 daily focus surface",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_record_and_verbs<cli::WorkingMemoryOptions, verbs>,
    .road = cli::Road::Client,
    .run = run,
};

}  // namespace tolv
