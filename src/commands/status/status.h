// `status`: the report and its summary of the feed's pending reviews.
#pragma once

#include <cstdint>
#include <string>

#include "cli/parser/parser.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

// What the feed probe learned of pending reviews.
struct FeedAttention {
    enum class Kind { Exact, Sampled, Unavailable } kind = Kind::Unavailable;
    std::uint64_t pending_reviews = 0;  // the feed's total (exact only)
    bool has_pending_reviews = false;
    bool count_is_exact = false;
};

// "1 pending review · tolv feed inbox", "{n} pending reviews · tolv feed inbox", or without a count
// when it is not exact.
std::string feed_attention_line(const FeedAttention& attention);
// {"has_pending_reviews", "pending_reviews", "count_is_exact", "command", "mcp", "zaz"}.
Json feed_attention_json(const FeedAttention& attention);

void status_show(cli::ArgMatches& matches, Context& ctx);

}  // namespace tolv
