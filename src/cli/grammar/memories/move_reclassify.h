// `memories move` (to another Space, by IDs or a whole source Space) and `memories
// reclassify-types` (review weak unit types).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/parser.h"

namespace tolv::cli {

struct MemMoveArgs {
    std::vector<std::string> id;
    std::optional<std::string> target_space;  // exactly one of the two targets after a match
    std::optional<std::string> target_space_id;
    std::optional<std::string> all_in_space;
    std::optional<std::string> all_in_space_id;
    std::vector<std::string> exclude_memory_ids;
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;  // the source Space
    std::optional<std::string> space_id;

    bool operator==(const MemMoveArgs&) const = default;
};

struct MemReclassifyArgs {
    bool apply = false;
    std::uint32_t limit = 0;
    std::uint32_t scan_limit = 0;
    bool full_scan = false;
    double min_confidence = 0.0;
    std::vector<std::string> unit_types;  // empty: the handler's own choice of types
    std::vector<std::string> target_unit_types;
    bool wait = false;
    double wait_timeout = 0.0;  // seconds
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemReclassifyArgs&) const = default;
};

void mem_move_augment(Command& move);
void mem_reclassify_augment(Command& reclassify);

MemMoveArgs mem_move_args_from_arg_matches(const ArgMatches& matches);
MemReclassifyArgs reclassify_args_from_arg_matches(const ArgMatches& matches);

}  // namespace tolv::cli
