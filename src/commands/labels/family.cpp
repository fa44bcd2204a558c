// The `labels` family: its verbs in help order and the registration of the family.
#include "cli/family.h"
#include "commands/labels/args.h"
#include "commands/labels/labels.h"
#include "core/context.h"

namespace tolv {
namespace {

using cli::read_and_run;

const cli::Verb verbs[] = {
    {"delete", "Preview or delete a label while preserving tagged resources", cli::declare_labels_delete,
     read_and_run<labels_delete>},
    {"merge", "Preview or merge one label into another", cli::declare_labels_merge, read_and_run<labels_merge>},
};

}  // namespace

extern const cli::Family labels_family;
const cli::Family labels_family{"labels",
                                {},
                                "Label lifecycle operations with preview-bound apply guards",
                                "",
                                cli::SubcommandNeed::Required,
                                cli::declare_verbs_of<verbs>,
                                cli::Road::Client,
                                cli::run_verb_of<verbs>};

}  // namespace tolv
