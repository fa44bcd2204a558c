// Grammar of `labels`: delete and merge labels. Every verb previews its impact; only `--apply` with
// the plan id of that preview changes anything.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

inline Arg apply_option() {
    return named_option("apply").value_name("PLAN_ID").help("Apply the exact preview plan. Omit to preview only");
}

struct LabelDeleteArgs {
    std::string id;
    std::optional<std::string> apply;  // plan id of the preview to apply; absent: preview only

    bool operator==(const LabelDeleteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&LabelDeleteArgs::id, "id").required().help("Label id to delete");
        f.arg(&LabelDeleteArgs::apply, apply_option());
    }
};

struct LabelMergeArgs {
    std::string source_id;  // disappears
    std::string target_id;  // remains (--into)
    std::optional<std::string> apply;

    bool operator==(const LabelMergeArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&LabelMergeArgs::source_id, "source_id").required().help("Label id that will be removed");
        f.option(&LabelMergeArgs::target_id, "target_id")
            .long_name("into")
            .value_name("TARGET_LABEL_ID")
            .required()
            .help("Label id that will remain");
        f.arg(&LabelMergeArgs::apply, apply_option());
    }
};

}  // namespace tolv::cli
