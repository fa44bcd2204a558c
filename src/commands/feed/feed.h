// The handlers of `feed`: the activity listing, the inbox, the review pages, the maintenance triggers
// and the settling of a review.
#pragma once

#include "commands/feed/args.h"
#include "core/output/json_output.h"

namespace tolv {

class Context;

void feed_events(const cli::FeedArgs& args, Context& context);
void feed_inbox(const cli::FeedInboxArgs& args, Context& context);
void feed_reviews(const cli::FeedReviewsArgs& args, Context& context);
void feed_catchup(const cli::FeedCatchupArgs& args, Context& context);
void feed_kg_repair(const cli::FeedKgRepairArgs& args, Context& context);
// With --json a failure prints {"success": false, "event_id", "error": "review_failed", "status",
// "detail"} before it ends the command as usual.
void feed_resolve(const cli::FeedResolveArgs& args, Context& context);

// Whether an event is worth showing by default: a high-signal type, or a severity of error, warning,
// critical or action_required (ASCII case ignored).
bool is_high_signal_event(const Json& event);
// The label shown for an event type; an unknown type is shown as it is.
std::string_view event_type_label(std::string_view event_type);

}  // namespace tolv
