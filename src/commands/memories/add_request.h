// The body of POST /memories for `memories add`, up to the Space: the keys in the order the server
// documents, each only when its option was given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar/memories/add.h"
#include "core/output/json_output.h"

namespace tolv {

class Env;

// The moments a memory can speak of, in the order of the `--when` message.
inline constexpr std::string_view kTemporalContexts[] = {"past", "present", "future", "timeless"};

// content, importance, source, the provenance members, id, title, labels, unit_type, event_start,
// event_end, source_thread_id, source_message_indices, metadata and temporal_context. Throws `Error`
// for an invalid `--source-range` and then for an invalid `--when`. `labels` are the collected label
// values; `env` supplies the provenance variables.
Json memory_create_request(const cli::MemAddArgs& args, const std::string& content,
                           const std::vector<std::string_view>& labels, const Env& env);

}  // namespace tolv
