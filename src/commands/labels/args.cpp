#include "commands/labels/args.h"

#include "cli/grammar/reading.h"

namespace tolv::cli {
namespace {

Arg apply_option() {
    return Arg::option("apply").long_name("apply").value_name("PLAN_ID").help(
        "Apply the exact preview plan. Omit to preview only");
}

}  // namespace

void declare_labels_delete(Command& del) {
    del.group("LabelDeleteArgs", {"id", "apply"});
    del.arg(Arg::positional("id").value_name("ID").required().help("Label id to delete"));
    del.arg(apply_option());
}

LabelDeleteArgs read_labels_delete(const ArgMatches& matches) {
    return LabelDeleteArgs{required_text(matches, "id"), matches.get_text("apply")};
}

void declare_labels_merge(Command& merge) {
    merge.group("LabelMergeArgs", {"source_id", "target_id", "apply"});
    merge.arg(Arg::positional("source_id").value_name("SOURCE_ID").required().help("Label id that will be removed"));
    merge.arg(Arg::option("target_id")
                  .long_name("into")
                  .value_name("TARGET_LABEL_ID")
                  .required()
                  .help("Label id that will remain"));
    merge.arg(apply_option());
}

LabelMergeArgs read_labels_merge(const ArgMatches& matches) {
    return LabelMergeArgs{required_text(matches, "source_id"), required_text(matches, "target_id"),
                          matches.get_text("apply")};
}

}  // namespace tolv::cli
