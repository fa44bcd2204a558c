// Grammar of `labels`: delete and merge labels. Every subcommand previews its impact; only
// `--apply` with the plan id of that preview changes anything.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cli/parser/parser.h"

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

// `labels` always needs its subcommand.
struct LabelsCommand {
    std::variant<LabelDeleteArgs, LabelMergeArgs> command;

    bool operator==(const LabelsCommand&) const = default;
};

// Adds the subcommands delete and merge.
void labels_augment(Command& command);
// Reads the chosen subcommand; raises ReadError (cli/grammar/reading.h).
LabelsCommand labels_from_arg_matches(ArgMatches& matches);

}  // namespace tolv::cli
