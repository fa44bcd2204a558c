// The `feed` family: the activity feed (what was saved, learned or ingested) and its five verbs.
#include "cli/family.h"
#include "cli/grammar/named_subcommands.h"
#include "commands/feed/args.h"

namespace tolv {
namespace {

constexpr std::string_view feed_aliases[] = {"f"};

// The run of a verb declared by name only whose handler is not built yet.
template <class Args>
constexpr auto not_built = cli::read_then_not_built<Args, cli::read_no_arguments<Args>>;

const cli::Verb verbs[] = {
    {"inbox", "", nullptr, not_built<cli::FeedInboxArgs>},
    {"reviews", "", nullptr, not_built<cli::FeedReviewsArgs>},
    {"catchup", "", nullptr, not_built<cli::FeedCatchupArgs>},
    {"kg-repair", "", nullptr, not_built<cli::FeedKgRepairArgs>},
    {"resolve", "", nullptr, not_built<cli::FeedResolveArgs>},
};

void declare(cli::Command& command) {
    cli::declare_verbs(command, verbs);
    cli::declare_feed(command);
}

void run(cli::ArgMatches& matches, Context& context) {
    // Without a verb: the activity listing itself, with the options of `feed`.
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        cli::read_then_not_built<cli::FeedArgs, cli::read_feed>(matches, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family feed_family;
const cli::Family feed_family{"feed", feed_aliases, "Activity feed \u2014 what was saved, learned, or ingested", "", cli::SubcommandNeed::Optional, declare, cli::Road::Client, run};

}  // namespace tolv
