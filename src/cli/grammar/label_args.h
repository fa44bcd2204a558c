// The label options that `memories search`, `add`, `list` and `update` share: `--label`/`-l` takes
// one name as typed, `--labels` a comma-separated list of names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct MemoryLabelArgs {
    std::vector<std::string> literal;  // one name per `--label` value; commas are part of the name
    std::vector<std::string> lists;    // one unsplit comma-separated list per `--labels` value

    bool operator==(const MemoryLabelArgs&) const = default;
};

// Declares the group "MemoryLabelArgs" and the two options at the embedding record's field.
void memory_label_args_augment(Command& command);
MemoryLabelArgs memory_label_args_from_arg_matches(const ArgMatches& matches);

// The label names the record stands for: every `literal` value unchanged and in order, then the
// comma pieces of each `lists` value trimmed of Unicode white space, empty pieces dropped. Repeats
// stay. The views point into `args`.
std::vector<std::string_view> collect_label_args(const MemoryLabelArgs& args);

}  // namespace tolv::cli
