/*
 * Gives the feed commands handlers that ignore their arguments and pass the command's name to
 * handler_not_built. They take an ApiClient, a bool and Streams, so feed_catchup, feed_kg_repair
 * and feed_resolve here are separate overloads from those taking a Context.
 */
#include "commands/feed/feed.h"

#include "commands/pending.h"

namespace tolv {

void feed_events(const cli::FeedArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("feed");
}

void feed_inbox(const cli::FeedInboxArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("feed inbox");
}

void feed_reviews(const cli::FeedReviewsArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("feed reviews");
}

void feed_catchup(const cli::FeedCatchupArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("feed catchup");
}

void feed_kg_repair(const cli::FeedKgRepairArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("feed kg-repair");
}

void feed_resolve(const cli::FeedResolveArgs&, const ApiClient&, bool, Streams&) {
    handler_not_built("feed resolve");
}

}  // namespace tolv
