// The bodies that `memories evolves revise` sends to preview and to apply a history correction.
#pragma once

#include <string>
#include <string_view>

#include "cli/grammar/memories/evolves.h"
#include "core/output/json_output.h"

namespace tolv {

// The decision as the server spells it: every "-" written "_" (keep-both-linked -> keep_both_linked).
std::string wire_decision(std::string_view decision);

// {"memory_ids", "decision", "authoritative_memory_id", "keep_both_relation", "reason"}, every key always
// present (null for an absent option), the ids as typed.
Json evolves_revision_body(const cli::MemEvolvesReviseArgs& args);

// The revision body followed by "plan_id": `plan_id` trimmed of white space at both ends.
Json evolves_apply_body(const cli::MemEvolvesReviseArgs& args, std::string_view plan_id);

}  // namespace tolv
