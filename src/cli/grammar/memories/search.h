// `memories search`: the query words, hit limit, filters, mode and Space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/grammar/label_args.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

struct MemSearchArgs {
    std::vector<std::string> query;  // one element per command-line word; the handler joins them
    std::uint32_t limit = 0;
    std::optional<std::string> time_range;
    MemoryLabelArgs labels;
    std::vector<std::string> metadata;
    std::optional<std::string> event_from;
    std::optional<std::string> event_to;
    std::optional<std::string> recorded_from;
    std::optional<std::string> recorded_to;
    bool include_history = false;
    std::optional<std::string> unit_type;
    std::string mode;
    bool explain = false;
    std::optional<double> importance_min;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemSearchArgs&) const = default;
};

void mem_search_augment(Command& search);
MemSearchArgs mem_search_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
