#include "commands/feed/args.h"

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

}  // namespace tolv::cli
