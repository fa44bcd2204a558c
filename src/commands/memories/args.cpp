// The label names of the label options four `memories` verbs share.
#include "commands/memories/args.h"

#include "core/json/text_lists.h"

namespace tolv::cli {

std::vector<std::string_view> collect_label_args(const MemoryLabelArgs& args) {
    return tolv::collect_label_args(args.literal, args.lists);
}

}  // namespace tolv::cli
