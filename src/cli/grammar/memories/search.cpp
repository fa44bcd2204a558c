/*
 * Declares the arguments of `memories search` and reads them back into a MemSearchArgs.
 * mem_search_augment runs on the command before parsing, and mem_search_args_from_arg_matches runs
 * on the result; the two meet in the string ids, not in the long option names. Label and Space
 * arguments come from shared helpers, so their declarations lie outside the list here. Dates, mode
 * and metadata pairs pass through as plain text, without their form being checked.
 */
#include "cli/grammar/memories/search.h"

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

void mem_search_augment(Command& search) {
    search.group("MemSearchArgs");
    // Several words may follow, and they stay separate in the record: `search red fox` gives
    // {"red", "fox"}, while a quoted "red fox" gives one element.
    search.arg(Arg::positional("query").one_or_more().append().required().help(
        "Search query (multiple tokens are joined, matching Python nargs=\"+\")"));
    search.arg(Arg::option("limit").long_name("limit").short_name('n').u32().default_value(
        default_text(DefaultSlot::MemoriesSearchLimit)));
    search.arg(Arg::option("time_range")
                   .long_name("time")
                   .short_name('t')
                   .help("Time filter: today, week, month, year (or an ISO date)"));
    // Pairs with memory_label_args_from_arg_matches in the reader; dropping one of the two calls
    // breaks the labels field.
    memory_label_args_augment(search);
    // Repeats accumulate, and both spellings feed the same id: `--metadata a=1 --meta b=2` is read
    // as {"a=1", "b=2"}.
    search.arg(Arg::option("metadata")
                   .long_name("metadata")
                   .visible_alias("meta")
                   .append()
                   .help("Filter by metadata key=value (repeatable)"));
    search.arg(Arg::option("event_from")
                   .long_name("event-from")
                   .help("Only memories whose event date is on/after this (YYYY, YYYY-MM, YYYY-MM-DD)"));
    search.arg(Arg::option("event_to")
                   .long_name("event-to")
                   .help("Only memories whose event date is on/before this (YYYY, YYYY-MM, YYYY-MM-DD)"));
    search.arg(Arg::option("recorded_from")
                   .long_name("recorded-from")
                   .help("Only memories recorded (saved to Orvane) on/after this date (YYYY-MM-DD). Python-parity "
                         "`--recorded-from`; forwarded as `recorded_date_from`"));
    search.arg(Arg::option("recorded_to")
                   .long_name("recorded-to")
                   .help("Only memories recorded on/before this date (YYYY-MM-DD). Python-parity `--recorded-to`; "
                         "forwarded as `recorded_date_to`"));
    search.arg(Arg::flag("include_history")
                   .long_name("include-history")
                   .help("Include superseded/deprecated memory versions. Python-parity `--include-history`; "
                         "forwarded as `include_history`"));
    search.arg(Arg::option("unit_type")
                   .long_name("unit-type")
                   .help("Filter by unit type (fact/preference/decision/plan/procedure/learning/context/event)"));
    // The help names two modes, but no choices are declared, so another word reaches the record
    // unchanged. The default is what lets the reader use required_text.
    search.arg(Arg::option("mode").long_name("mode").default_value("normal").help("Search mode (normal|deep)"));
    search.arg(Arg::flag("explain").long_name("explain").help(
        "Include bounded retrieval and ranking diagnostics in the output"));
    // There is no default, so an absent minimum stays an empty optional and differs from
    // `--importance-min 0`, which holds 0.0.
    search.arg(Arg::option("importance_min")
                   .long_name("importance-min")
                   .hidden_alias("importance")
                   .f64()
                   .help("Minimum importance"));
    add_space_options(search, space_resolved_help, "Space id override");
}

MemSearchArgs mem_search_args_from_arg_matches(const ArgMatches& matches) {
    MemSearchArgs args;
    args.query = matches.get_texts("query");
    // Relies on the declared default and the u32 kind: the first makes a value present, the second
    // makes the narrowing to 32 bits lossless.
    args.limit = required_u32(matches, "limit");
    args.time_range = matches.get_text("time_range");
    args.labels = memory_label_args_from_arg_matches(matches);
    args.metadata = matches.get_texts("metadata");
    args.event_from = matches.get_text("event_from");
    args.event_to = matches.get_text("event_to");
    args.recorded_from = matches.get_text("recorded_from");
    args.recorded_to = matches.get_text("recorded_to");
    args.include_history = required_flag(matches, "include_history");
    args.unit_type = matches.get_text("unit_type");
    args.mode = required_text(matches, "mode");
    args.explain = required_flag(matches, "explain");
    args.importance_min = matches.get_float("importance_min");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
