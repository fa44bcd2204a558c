/*
 * Spells out the command line of `feed` and its verbs, tying each option to the record member that
 * receives its value, and holds the text of the resolve actions. Verbs without aliases get a ready
 * field set; inbox and kg-repair take the Command itself, since hidden aliases belong to the
 * command and not to a field, and build the field set from it. Numeric defaults are written as
 * text and match the initialisers of the record members, so a default changes in both places. The
 * action names are a table indexed by the enumerator's value.
 */
#include "commands/feed/args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_feed(Fields<FeedArgs>& f) {
    // The text matches FeedArgs::days = 7, so a record built without parsing holds the same value.
    f.option(&FeedArgs::days, "days")
        .default_value("7")
        .help("How many days back to look (default: 7; use 1 for today)");
    // The member is called event_type, while the user types --type.
    f.option(&FeedArgs::event_type, "event_type").long_name("type").help("Filter to a single event type");
    f.flag(&FeedArgs::all_events, "all_events")
        .long_name("all")
        .help("Include background/low-signal events (default: high-signal only)");
    f.option(&FeedArgs::date_from, "date_from").long_name("from").value_name("DATE").help("Start date (YYYY-MM-DD)");
    f.option(&FeedArgs::date_to, "date_to").long_name("to").value_name("DATE").help("End date (YYYY-MM-DD, inclusive)");
    f.option(&FeedArgs::limit, "limit").short_name('n').default_value("100").help("Max events to fetch (default: 100)");
    // `--space-id` has no help text: it shows as its bare usage.
    add_space_options(f, space_resolved_help);
}

namespace {

// Entries stand in the order of FeedResolveAction's enumerators, because feed_resolve_action_name
// looks them up by number; a reordering on one side alone would give an action another action's
// name.
constexpr std::string_view resolve_action_names[] = {
    "keep-newer-as-latest", "keep-older-as-latest", "keep-both-linked", "no-change-needed", "dismiss",
    "custom-note-only",
};

}  // namespace

// The argument only selects the overload by its type; its value is unused. The table is static, so
// the returned span stays valid.
std::span<const std::string_view> value_names(FeedResolveAction) {
    return resolve_action_names;
}

// There is no range check: the enumerator's value must lie from 0 to 5. Value 4, for example,
// yields dismiss.
std::string_view feed_resolve_action_name(FeedResolveAction action) {
    return resolve_action_names[static_cast<std::size_t>(action)];
}

void declare_feed_inbox(Command& command) {
    command.hidden_alias("todo").hidden_alias("todos");
    Fields<FeedInboxArgs> f{command};
    f.option(&FeedInboxArgs::limit, "limit")
        .short_name('n')
        .default_value("20")
        .help("Max pending reviews to fetch for the first page");
    f.flag(&FeedInboxArgs::no_health, "no_health").help("Skip the Memory Health summary");
    add_space_options(f, "Space NAME for pending reviews. Global Memory Health is hidden in scoped inboxes");
}

void declare_feed_reviews(Fields<FeedReviewsArgs>& f) {
    f.option(&FeedReviewsArgs::limit, "limit")
        .short_name('n')
        .default_value("20")
        .help("Max pending reviews to fetch for this page");
    f.option(&FeedReviewsArgs::offset, "offset")
        .default_value("0")
        .help("Zero-based offset for reading the next bounded page");
    add_space_options(f, "Space NAME (resolved by the backend using strict/shared/all policy)");
}

void declare_feed_catchup(Fields<FeedCatchupArgs>& f) {
    f.option(&FeedCatchupArgs::horizon, "horizon")
        .choices({"today", "3", "7", "off"})
        .default_value("7")
        .help(
            "Global catch-up horizon: today drains in bounded bursts; 3/7 spread over daily waves; off "
            "cancels");
}

void declare_feed_kg_repair(Command& command) {
    command.hidden_alias("kg-reindex");
    Fields<FeedKgRepairArgs> f{command};
    f.flag(&FeedKgRepairArgs::run, "run")
        .help("Queue one bounded repair wave. Without this flag the command only previews");
    f.option(&FeedKgRepairArgs::scan_limit, "scan_limit")
        .default_value("500")
        .help("How many recent memories to scan for KG dead-letter state");
    f.option(&FeedKgRepairArgs::batch_size, "batch_size")
        .default_value("5")
        .help("Max dead-letter memories to repair in this wave");
}

void declare_feed_resolve(Fields<FeedResolveArgs>& f) {
    f.positional(&FeedResolveArgs::event_id, "event_id")
        .required()
        .help("Timeline review event ID from `tolv feed reviews`");
    f.option(&FeedResolveArgs::action, "action")
        .required()
        .help("Resolution to apply. The server rejects actions invalid for the event");
    f.option(&FeedResolveArgs::note, "note").help("Optional decision note; required for custom-note-only");
    f.option(&FeedResolveArgs::memory_ids, "memory_ids")
        .long_name("memory-id")
        .value_name("MEMORY_ID")
        .help("Optional evidence IDs copied from the review. They must belong to it");
    // The conflict names the option's id, plan_id, and not a spelling such as --apply-plan, so a
    // change of that id must be made here too.
    f.flag(&FeedResolveArgs::preview, "preview")
        .conflicts_with("plan_id")
        .help("Explicitly preview a graph decision without applying it (the default for graph actions)");
    f.option(&FeedResolveArgs::plan_id, "plan_id")
        .hidden_alias("apply-plan")
        .help("Confirm the exact displayed graph plan. Never fetches a replacement preview");
}

}  // namespace tolv::cli
