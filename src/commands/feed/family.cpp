// The command family of this folder: registration and dispatch to the handlers.
#include "cli/family.h"
#include "cli/grammar/feed.h"
#include "commands/feed/feed.h"
#include "core/context.h"

namespace tolv {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr std::string_view feed_aliases[] = {"f"};

void feed_run(cli::ArgMatches& matches, Context& context) {
    const cli::FeedArgs record = cli::feed_from_arg_matches(matches);
    const ApiClient& c = context.client();
    const bool j = context.json();
    Streams& io = context.streams();
    const auto& feed = record;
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

}  // namespace

extern const cli::Family feed_family;
const cli::Family feed_family{"feed", feed_aliases, "Activity feed \u2014 what was saved, learned, or ingested", "", cli::SubcommandNeed::Optional, cli::feed_augment, cli::Road::Client, feed_run};

}  // namespace tolv
