// Entry points of the `feed` handlers. `feed_events` gets the options of `feed` itself; the others their
// subcommand's record. Each also gets the run's client, the --json flag and the run's streams.
#pragma once

#include "cli/grammar/feed.h"

namespace tolv {

class ApiClient;
struct Streams;

void feed_events(const cli::FeedArgs& args, const ApiClient& client, bool json, Streams& io);
void feed_inbox(const cli::FeedInboxArgs& args, const ApiClient& client, bool json, Streams& io);
void feed_reviews(const cli::FeedReviewsArgs& args, const ApiClient& client, bool json, Streams& io);
void feed_catchup(const cli::FeedCatchupArgs& args, const ApiClient& client, bool json, Streams& io);
void feed_kg_repair(const cli::FeedKgRepairArgs& args, const ApiClient& client, bool json, Streams& io);
void feed_resolve(const cli::FeedResolveArgs& args, const ApiClient& client, bool json, Streams& io);

}  // namespace tolv
