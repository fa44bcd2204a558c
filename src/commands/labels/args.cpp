/*
 * Fills in the command-line grammar for deleting and merging labels, binding each argument to a
 * struct member. Both commands take their --apply option from one helper, so its placeholder and
 * help text cannot drift apart.
 */
#include "commands/labels/args.h"

#include "cli/grammar/fields.h"

namespace tolv::cli {
namespace {

Arg apply_option() {
    return named_option("apply").value_name("PLAN_ID").help("Apply the exact preview plan. Omit to preview only");
}

}  // namespace

void declare_labels_delete(Fields<LabelDeleteArgs>& f) {
    f.positional(&LabelDeleteArgs::id, "id").required().help("Label id to delete");
    f.arg(&LabelDeleteArgs::apply, apply_option());
}

void declare_labels_merge(Fields<LabelMergeArgs>& f) {
    f.positional(&LabelMergeArgs::source_id, "source_id").required().help("Label id that will be removed");
    // The user types --into; the field keeps its own name, target_id.
    f.option(&LabelMergeArgs::target_id, "target_id")
        .long_name("into")
        .value_name("TARGET_LABEL_ID")
        .required()
        .help("Label id that will remain");
    f.arg(&LabelMergeArgs::apply, apply_option());
}

}  // namespace tolv::cli
