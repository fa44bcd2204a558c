// The `entities` family: lifecycle operations on graph entities.
#include "cli/family.h"

#include "commands/entities/args.h"
#include "commands/entities/entities.h"

namespace tolv {
namespace {

// Listed under `hidden_aliases` in the family below.
constexpr std::string_view entities_aliases[] = {"e"};

// Both `declare_verbs_of` and `run_verb_of` take this table, so a row added here is declared and
// dispatched together.
const cli::Verb entities_verbs[] = {
    {"repair-timestamps", "Preview or remove raw message timestamp wrappers from the graph",
     cli::handler<entities_repair_timestamps>},
    {"delete", "Preview or delete an entity while preserving its memories", cli::handler<entities_delete>},
    {"merge", "Preview or merge one entity into another", cli::handler<entities_merge>},
};

}  // namespace

// A const object at namespace scope has internal linkage by default; this declaration makes it
// external, so the family table in another source file can link to it.
extern const cli::Family entities_family;
const cli::Family entities_family{
    .name = "entities",
    .hidden_aliases = entities_aliases,
    .about = "Kdiredava entity lifecycle operations",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<entities_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<entities_verbs>,
};

}  // namespace tolv
