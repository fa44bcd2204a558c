// The filter pairs that `memories search` and `memories list` write alike.
#pragma once

#include <optional>
#include <string>

#include "cli/grammar/label_args.h"
#include "core/api/api_client.h"

namespace tolv {

// The value of an importance_min pair: the shortest decimal text that reads back as the same float,
// without exponent and without a fraction for whole numbers ("0.5", "1"). None when the option is
// absent, 0, negative or NaN: the server's default already takes everything then.
std::optional<std::string> importance_min_value(std::optional<double> importance_min);

// One "labels" pair per label of `collect_label_args`, in its order.
void append_label_pairs(QueryPairs& pairs, const cli::MemoryLabelArgs& labels);

}  // namespace tolv
