// The `labels` family: its verbs in help order and the registration of the family.
#include "cli/family.h"

#include "commands/labels/args.h"
#include "commands/labels/labels.h"
#include "core/context.h"

namespace tolv {
namespace {

const cli::Verb labels_verbs[] = {
    {"delete", "Preview or delete a label while preserving tagged resources", cli::handler<labels_delete>},
    {"merge", "Preview or merge one label into another", cli::handler<labels_merge>},
};

}  // namespace

extern const cli::Family labels_family;
const cli::Family labels_family{
    .name = "labels",
    .about = "Label lifecycle operations with preview-bound apply guards",
    .need = cli::SubcommandNeed::Required,
    .declare = cli::declare_verbs_of<labels_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_of<labels_verbs>,
};

}  // namespace tolv
