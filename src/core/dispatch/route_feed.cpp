/*
 * Runs the feed command: without a subcommand it shows the events, otherwise it calls the handler
 * of the subcommand held.
 */
#include "commands/feed/feed.h"
#include "core/dispatch/dispatch_context.h"
#include "core/dispatch/overloaded.h"
#include "core/dispatch/routes.h"

namespace tolv {

void route_feed(cli::Commands& command, DispatchContext& context) {
    const ApiClient& c = context.client();
    const bool j = context.json;
    Streams& io = context.io;
    const auto& feed = std::get<cli::FeedArgs>(command);
    // The bare form passes the whole `FeedArgs`, whose own options apply to the event list. The
    // early return also guards the dereference of the optional below.
    if (!feed.command) {
        feed_events(feed, c, j, io);
        return;
    }
    std::visit(Overloaded{
                   [&](const cli::FeedInboxArgs& a) { feed_inbox(a, c, j, io); },
                   [&](const cli::FeedReviewsArgs& a) { feed_reviews(a, c, j, io); },
                   [&](const cli::FeedCatchupArgs& a) { feed_catchup(a, c, j, io); },
                   [&](const cli::FeedKgRepairArgs& a) { feed_kg_repair(a, c, j, io); },
                   [&](const cli::FeedResolveArgs& a) { feed_resolve(a, c, j, io); },
               },
               *feed.command);
}

}  // namespace tolv
