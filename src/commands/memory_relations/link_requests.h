// What the `memories link` handlers send.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/memories/link.h"
#include "core/api/api_client.h"
#include "core/output/json_output.h"

namespace tolv {

inline constexpr unsigned kLinkTimeoutSeconds = 30;

// Every key always present: target_memory_id, relation_type, reason (null when absent), strength and
// confidence (null when not finite), bidirectional, status ("suggested" or "active"), source "cli",
// space_id (null without a Space).
Json link_create_body(const cli::MemLinkAddArgs& args, const std::optional<std::string>& space_id);

// Only the given options, in the order relation_type, reason, strength, confidence, status; {} for none.
Json link_update_body(const cli::MemLinkUpdateArgs& args);

// direction, status, limit, then types (with --type) and space_id (with a Space).
QueryPairs link_list_query(const cli::MemLinkListArgs& args, const std::optional<std::string>& space_id);

}  // namespace tolv
