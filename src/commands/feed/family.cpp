// The `feed` family: the activity feed (what was saved, learned or ingested) and its five verbs.
#include "cli/family.h"
#include "cli/grammar/reading.h"
#include "commands/feed/args.h"
#include "commands/feed/feed.h"

namespace tolv {
namespace {

using cli::read_and_run;

constexpr std::string_view feed_aliases[] = {"f"};

const cli::Verb verbs[] = {
    {"inbox", "Show the bounded Feed inbox without opening the app", cli::declare_feed_inbox, read_and_run<feed_inbox>},
    {"reviews", "List one page of unresolved Memory reviews, newest first", cli::declare_feed_reviews,
     read_and_run<feed_reviews>},
    {"catchup", "Start or stop the global Memory Health catch-up lane", cli::declare_feed_catchup,
     read_and_run<feed_catchup>},
    {"kg-repair", "Preview or run a bounded Kdiredava Graph dead-letter repair wave", cli::declare_feed_kg_repair,
     read_and_run<feed_kg_repair>},
    {"resolve", "Preview a graph decision, or apply its exact --plan-id. Notes apply directly",
     cli::declare_feed_resolve, read_and_run<feed_resolve>},
};

void declare(cli::Command& command) {
    cli::declare_verbs(command, verbs);
    cli::declare_fields_of<cli::declare_feed>(command);
}

void run(cli::ArgMatches& matches, Context& context) {
    // Without a verb: the activity listing itself, with the options of `feed`.
    if (cli::chosen_verb(matches, verbs) == nullptr) {
        read_and_run<feed_events>(matches, context);
        return;
    }
    cli::run_verb(matches, verbs, context);
}

}  // namespace

extern const cli::Family feed_family;
const cli::Family feed_family{"feed", feed_aliases, "Activity feed \u2014 what was saved, learned, or ingested", "", cli::SubcommandNeed::Optional, declare, cli::Road::Client, run};

}  // namespace tolv
