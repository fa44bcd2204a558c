// The `feed` family: the activity feed (what was saved, learned or ingested) and its five verbs.
#include "cli/family.h"

#include "cli/grammar/reading.h"
#include "commands/feed/args.h"
#include "commands/feed/feed.h"

namespace tolv {
namespace {

constexpr std::string_view feed_aliases[] = {"f"};

// Both declare and run of feed_family take this table as a template argument, so a row added here
// is declared and dispatched without a second list.
const cli::Verb feed_verbs[] = {
    {"inbox", "Show the bounded Feed inbox without opening the app", cli::handler<feed_inbox>},
    {"reviews", "List one page of unresolved Memory reviews, newest first", cli::handler<feed_reviews>},
    {"catchup", "Start or stop the global Memory Health catch-up lane", cli::handler<feed_catchup>},
    {"kg-repair", "Preview or run a bounded Kdiredava Graph dead-letter repair wave", cli::handler<feed_kg_repair>},
    {"resolve", "Preview a graph decision, or apply its exact --plan-id. Notes apply directly",
     cli::handler<feed_resolve>},
};

}  // namespace

// A const at namespace scope has internal linkage by default; this declaration gives the
// definition below external linkage, so other sources can link to it.
extern const cli::Family feed_family;
// The verb is optional: run_verb_or falls back to feed_events when none is given.
const cli::Family feed_family{
    .name = "feed",
    .hidden_aliases = feed_aliases,
    .about = "Activity feed \u2014 what was saved, learned, or ingested",
    .need = cli::SubcommandNeed::Optional,
    .declare = cli::declare_record_and_verbs<cli::FeedArgs, feed_verbs>,
    .road = cli::Road::Client,
    .run = cli::run_verb_or<feed_verbs, cli::read_and_run<feed_events>>,
};

}  // namespace tolv
