// The `entities` family: lifecycle operations on graph entities.
#include "cli/family.h"
#include "commands/entities/args.h"
#include "commands/entities/entities.h"

namespace tolv {
namespace {

constexpr std::string_view entities_aliases[] = {"e"};

const cli::Verb verbs[] = {
    {"repair-timestamps", "Preview or remove raw message timestamp wrappers from the graph",
     cli::declare_entity_timestamp_repair, cli::read_and_run<entities_repair_timestamps>},
    {"delete", "Preview or delete an entity while preserving its memories", cli::declare_entity_delete,
     cli::read_and_run<entities_delete>},
    {"merge", "Preview or merge one entity into another", cli::declare_entity_merge, cli::read_and_run<entities_merge>},
};

}  // namespace

extern const cli::Family entities_family;
const cli::Family entities_family{"entities", entities_aliases, "Kdiredava entity lifecycle operations", "", cli::SubcommandNeed::Required, cli::declare_verbs_of<verbs>, cli::Road::Client, cli::run_verb_of<verbs>};

}  // namespace tolv
