// The parts of requests that several `memories` verbs share: the path of one memory or link named on
// the command line, and the filter pairs that search and list write alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/memories/args.h"
#include "core/api/api_client.h"

namespace tolv {

class Context;

// "/memories/" followed by `id` written with `encode_path_segment` (not trimmed), then `suffix`
// (e.g. "/archive"). A blank id is refused before any request, since it would address the listing
// instead: "Invalid Input: No memory ID provided" (the invalid_input object with --json), exit code 1.
std::string checked_memory_path(std::string_view id, std::string_view suffix, Context& context);

// "/memories/relations/" followed by `relation_id` the same way; a blank id is refused with "No
// relation ID provided".
std::string checked_relation_path(std::string_view relation_id, Context& context);

// The value of an importance_min pair: the shortest decimal text that reads back as the same float,
// without exponent and without a fraction for whole numbers ("0.5", "1"). None when the option is
// absent, 0, negative or NaN: the server's default already takes everything then.
std::optional<std::string> importance_min_value(std::optional<double> importance_min);

// One "labels" pair per label of `collect_label_args`, in its order.
void append_label_pairs(QueryPairs& pairs, const cli::MemoryLabelArgs& labels);

}  // namespace tolv
