/*
 * Declares the `delete` and `merge` subcommands of `labels` and turns a finished match back into a
 * LabelsCommand. The two halves meet only through the argument id strings, so an id changed in a
 * declaration must change in the reader too.
 */
#include "cli/grammar/labels.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

// Both subcommands share this option. It is not required, so leaving it out reads as an empty
// `apply`, which means preview only.
Arg apply_option() {
    return Arg::option("apply").long_name("apply").value_name("PLAN_ID").help(
        "Apply the exact preview plan. Omit to preview only");
}

Command delete_declaration() {
    Command del{"delete"};
    del.group("LabelDeleteArgs", {"id", "apply"});
    del.arg(Arg::positional("id").value_name("ID").required().help("Label id to delete"));
    del.arg(apply_option());
    del.about("Preview or delete a label while preserving tagged resources");
    return del;
}

Command merge_declaration() {
    Command merge{"merge"};
    merge.group("LabelMergeArgs", {"source_id", "target_id", "apply"});
    merge.arg(Arg::positional("source_id").value_name("SOURCE_ID").required().help("Label id that will be removed"));
    // Typed as `--into` but stored and read under the id "target_id": `merge a --into b` gives
    // source_id "a" and target_id "b".
    merge.arg(Arg::option("target_id")
                  .long_name("into")
                  .value_name("TARGET_LABEL_ID")
                  .required()
                  .help("Label id that will remain"));
    merge.arg(apply_option());
    merge.about("Preview or merge one label into another");
    return merge;
}

}  // namespace

void labels_augment(Command& command) {
    command.group("Labels", {});
    command.subcommand(delete_declaration());
    command.subcommand(merge_declaration());
}

LabelsCommand labels_from_arg_matches(ArgMatches& matches) {
    auto [name, sub] = required_subcommand(matches);
    if (name == "delete") {
        return LabelsCommand{LabelDeleteArgs{required_text(sub, "id"), sub.get_text("apply")}};
    }
    if (name == "merge") {
        return LabelsCommand{
            LabelMergeArgs{required_text(sub, "source_id"), required_text(sub, "target_id"), sub.get_text("apply")}};
    }
    // Reached only when a subcommand name has no branch above, for example one newly declared but
    // not yet read here.
    throw_unrecognized_subcommand(name);
}

}  // namespace tolv::cli
