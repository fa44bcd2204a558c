// `memories show`, `list` and `update`: read one memory, list recent ones, change one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/grammar/label_args.h"
#include "cli/parser/parser.h"

namespace tolv::cli {

struct MemShowArgs {
    std::string id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemShowArgs&) const = default;
};

struct MemListArgs {
    std::uint32_t limit = 0;  // 1 or more after a match
    std::optional<double> importance_min;
    std::optional<std::string> unit_type;
    MemoryLabelArgs labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemListArgs&) const = default;
};

// An absent field leaves that property of the memory unchanged.
struct MemUpdateArgs {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<double> importance;
    std::optional<std::string> unit_type;
    MemoryLabelArgs labels;  // replaces the memory's labels when any is given
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemUpdateArgs&) const = default;
};

void mem_show_augment(Command& show);
void mem_list_augment(Command& list);
void mem_update_augment(Command& update);

MemShowArgs mem_show_args_from_arg_matches(const ArgMatches& matches);
MemListArgs mem_list_args_from_arg_matches(const ArgMatches& matches);
MemUpdateArgs mem_update_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
