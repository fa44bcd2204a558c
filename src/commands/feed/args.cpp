#include "commands/feed/args.h"

#include <iterator>

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void declare_feed(Command& command) {
    command.group("FeedArgs",
                  {"days", "event_type", "all_events", "date_from", "date_to", "limit", "space", "space_id"});
    command.arg(Arg::option("days")
                    .long_name("days")
                    .value_name("DAYS")
                    .u32()
                    .default_value("7")
                    .help("How many days back to look (default: 7; use 1 for today)"));
    command.arg(
        Arg::option("event_type").long_name("type").value_name("EVENT_TYPE").help("Filter to a single event type"));
    command.arg(Arg::flag("all_events")
                    .long_name("all")
                    .help("Include background/low-signal events (default: high-signal only)"));
    command.arg(Arg::option("date_from").long_name("from").value_name("DATE").help("Start date (YYYY-MM-DD)"));
    command.arg(Arg::option("date_to").long_name("to").value_name("DATE").help("End date (YYYY-MM-DD, inclusive)"));
    command.arg(Arg::option("limit")
                    .long_name("limit")
                    .short_name('n')
                    .value_name("LIMIT")
                    .u32()
                    .default_value("100")
                    .help("Max events to fetch (default: 100)"));
    // `--space-id` has no help text: it shows as its bare usage.
    add_space_options(command, space_resolved_help);
}

FeedArgs read_feed(const ArgMatches& matches) {
    FeedArgs args;
    args.days = required_u32(matches, "days");
    args.event_type = matches.get_text("event_type");
    args.all_events = required_flag(matches, "all_events");
    args.date_from = matches.get_text("date_from");
    args.date_to = matches.get_text("date_to");
    args.limit = required_u32(matches, "limit");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

namespace {

constexpr std::string_view resolve_action_names[] = {
    "keep-newer-as-latest", "keep-older-as-latest", "keep-both-linked", "no-change-needed", "dismiss",
    "custom-note-only",
};

}  // namespace

std::string_view feed_resolve_action_name(FeedResolveAction action) {
    return resolve_action_names[static_cast<std::size_t>(action)];
}

void declare_feed_inbox(Command& command) {
    command.hidden_alias("todo").hidden_alias("todos");
    command.group("FeedInboxArgs", {"limit", "no_health", "space", "space_id"});
    command.arg(Arg::option("limit")
                    .long_name("limit")
                    .short_name('n')
                    .value_name("LIMIT")
                    .u32()
                    .default_value("20")
                    .help("Max pending reviews to fetch for the first page"));
    command.arg(Arg::flag("no_health").long_name("no-health").help("Skip the Memory Health summary"));
    add_space_options(command, "Space NAME for pending reviews. Global Memory Health is hidden in scoped inboxes");
}

void declare_feed_reviews(Command& command) {
    command.group("FeedReviewsArgs", {"limit", "offset", "space", "space_id"});
    command.arg(Arg::option("limit")
                    .long_name("limit")
                    .short_name('n')
                    .value_name("LIMIT")
                    .u32()
                    .default_value("20")
                    .help("Max pending reviews to fetch for this page"));
    command.arg(Arg::option("offset")
                    .long_name("offset")
                    .value_name("OFFSET")
                    .u32()
                    .default_value("0")
                    .help("Zero-based offset for reading the next bounded page"));
    add_space_options(command, "Space NAME (resolved by the backend using strict/shared/all policy)");
}

void declare_feed_catchup(Command& command) {
    command.group("FeedCatchupArgs", {"horizon"});
    command.arg(Arg::option("horizon")
                    .long_name("horizon")
                    .value_name("HORIZON")
                    .choices({"today", "3", "7", "off"})
                    .default_value("7")
                    .help("Global catch-up horizon: today drains in bounded bursts; 3/7 spread over daily waves; off "
                          "cancels"));
}

void declare_feed_kg_repair(Command& command) {
    command.hidden_alias("kg-reindex");
    command.group("FeedKgRepairArgs", {"run", "scan_limit", "batch_size"});
    command.arg(
        Arg::flag("run").long_name("run").help("Queue one bounded repair wave. Without this flag the command only previews"));
    command.arg(Arg::option("scan_limit")
                    .long_name("scan-limit")
                    .value_name("SCAN_LIMIT")
                    .u32()
                    .default_value("500")
                    .help("How many recent memories to scan for KG dead-letter state"));
    command.arg(Arg::option("batch_size")
                    .long_name("batch-size")
                    .value_name("BATCH_SIZE")
                    .u32()
                    .default_value("5")
                    .help("Max dead-letter memories to repair in this wave"));
}

void declare_feed_resolve(Command& command) {
    command.group("FeedResolveArgs", {"event_id", "action", "note", "memory_ids", "preview", "plan_id"});
    command.arg(Arg::positional("event_id")
                    .value_name("EVENT_ID")
                    .required()
                    .help("Timeline review event ID from `tolv feed reviews`"));
    command.arg(Arg::option("action")
                    .long_name("action")
                    .value_name("ACTION")
                    .choices(std::vector<std::string>(std::begin(resolve_action_names), std::end(resolve_action_names)))
                    .required()
                    .help("Resolution to apply. The server rejects actions invalid for the event"));
    command.arg(Arg::option("note").long_name("note").value_name("NOTE").help(
        "Optional decision note; required for custom-note-only"));
    command.arg(Arg::option("memory_ids")
                    .long_name("memory-id")
                    .value_name("MEMORY_ID")
                    .append()
                    .help("Optional evidence IDs copied from the review. They must belong to it"));
    command.arg(Arg::flag("preview")
                    .long_name("preview")
                    .conflicts_with("plan_id")
                    .help("Explicitly preview a graph decision without applying it (the default for graph actions)"));
    command.arg(Arg::option("plan_id")
                    .long_name("plan-id")
                    .hidden_alias("apply-plan")
                    .value_name("PLAN_ID")
                    .help("Confirm the exact displayed graph plan. Never fetches a replacement preview"));
}

FeedInboxArgs read_feed_inbox(const ArgMatches& matches) {
    FeedInboxArgs args;
    args.limit = required_u32(matches, "limit");
    args.no_health = required_flag(matches, "no_health");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

FeedReviewsArgs read_feed_reviews(const ArgMatches& matches) {
    FeedReviewsArgs args;
    args.limit = required_u32(matches, "limit");
    args.offset = required_u32(matches, "offset");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

FeedCatchupArgs read_feed_catchup(const ArgMatches& matches) {
    return {required_text(matches, "horizon")};
}

FeedKgRepairArgs read_feed_kg_repair(const ArgMatches& matches) {
    FeedKgRepairArgs args;
    args.run = required_flag(matches, "run");
    args.scan_limit = required_u32(matches, "scan_limit");
    args.batch_size = required_u32(matches, "batch_size");
    return args;
}

FeedResolveArgs read_feed_resolve(const ArgMatches& matches) {
    FeedResolveArgs args;
    args.event_id = required_text(matches, "event_id");
    const std::string action = required_text(matches, "action");
    for (std::size_t index = 0; index < std::size(resolve_action_names); ++index) {
        if (resolve_action_names[index] == action) {
            args.action = static_cast<FeedResolveAction>(index);
        }
    }
    args.note = matches.get_text("note");
    args.memory_ids = matches.get_texts("memory_ids");
    args.preview = required_flag(matches, "preview");
    args.plan_id = matches.get_text("plan_id");
    return args;
}

}  // namespace tolv::cli
