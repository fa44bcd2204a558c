// Grammar of `labels`: delete and merge labels. Every verb previews its impact; only `--apply` with
// the plan id of that preview changes anything.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/fields.h"

namespace tolv::cli {

struct LabelDeleteArgs {
    std::string id;
    std::optional<std::string> apply;  // plan id of the preview to apply; absent: preview only

    bool operator==(const LabelDeleteArgs&) const = default;
};

struct LabelMergeArgs {
    std::string source_id;  // disappears
    std::string target_id;  // remains (--into)
    std::optional<std::string> apply;

    bool operator==(const LabelMergeArgs&) const = default;
};

void declare_labels_delete(Fields<LabelDeleteArgs>& f);
void declare_labels_merge(Fields<LabelMergeArgs>& f);

}  // namespace tolv::cli
