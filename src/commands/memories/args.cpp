// The verbs of `memories` that read or write one memory at a time: search, add, show, list, update,
// and the label options four of them share.
#include "commands/memories/args.h"

#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"
#include "core/json/text_lists.h"

namespace tolv::cli {
namespace {

// Declares the group "MemoryLabelArgs" and the two options where the embedding record has its field.
void declare_label_options(Command& command) {
    command.group("MemoryLabelArgs", {"literal", "lists"});
    command.arg(Arg::option("literal").long_name("label").short_name('l').value_name("LABEL").append().help(
        "One label name (repeatable; commas are literal; replaces labels on update)"));
    command.arg(Arg::option("lists").long_name("labels").value_name("LABELS").append().help(
        "Comma-separated label names (repeatable; trims list segments)"));
}

MemoryLabelArgs read_label_options(const ArgMatches& matches) {
    MemoryLabelArgs args;
    args.literal = matches.get_texts("literal");
    args.lists = matches.get_texts("lists");
    return args;
}

}  // namespace

std::vector<std::string_view> collect_label_args(const MemoryLabelArgs& args) {
    return tolv::collect_label_args(args.literal, args.lists);
}

void declare_memories_search(Command& search) {
    search.group("MemSearchArgs");
    search.arg(Arg::positional("query").one_or_more().append().required().help(
        "Search query (multiple tokens are joined, matching Python nargs=\"+\")"));
    search.arg(Arg::option("limit").long_name("limit").short_name('n').u32().default_value("10"));
    search.arg(Arg::option("time_range")
                   .long_name("time")
                   .short_name('t')
                   .help("Time filter: today, week, month, year (or an ISO date)"));
    declare_label_options(search);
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
    search.arg(Arg::option("mode").long_name("mode").default_value("normal").help("Search mode (normal|deep)"));
    search.arg(Arg::flag("explain").long_name("explain").help(
        "Include bounded retrieval and ranking diagnostics in the output"));
    search.arg(Arg::option("importance_min")
                   .long_name("importance-min")
                   .hidden_alias("importance")
                   .f64()
                   .help("Minimum importance"));
    add_space_options(search, space_resolved_help, "Space id override");
}

MemSearchArgs read_memories_search(const ArgMatches& matches) {
    MemSearchArgs args;
    args.query = matches.get_texts("query");
    args.limit = required_u32(matches, "limit");
    args.time_range = matches.get_text("time_range");
    args.labels = read_label_options(matches);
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

void declare_memories_add(Command& add) {
    add.group("MemAddArgs");
    add.arg(Arg::positional("content").help("Memory content (omit when using --stdin)"));
    add.arg(Arg::flag("stdin").long_name("stdin").help("Read content from stdin (for piping)"));
    add.arg(Arg::option("memory_id").long_name("id").help("Custom ID for upsert: update if exists, create if not"));
    add.arg(Arg::option("title").long_name("title").short_name('t').help("Title"));
    add.arg(Arg::option("importance")
                .long_name("importance")
                .short_name('i')
                .f64()
                .default_value("0.5")
                .help("Importance (0.0-1.0 or 0-5 scale per backend)"));
    declare_label_options(add);
    add.arg(Arg::option("source").long_name("source").short_name('s').default_value("cli").help(
        "Source tag (default: cli)"));
    add.arg(Arg::option("agent_id")
                .long_name("agent-id")
                .help("Portable Vantorel AI Identity. Falls back to `TOLV_AGENT_ID`"));
    add.arg(Arg::option("source_app")
                .long_name("source-app")
                .help("Runtime provenance recorded alongside the Memory. Defaults to --source"));
    add.arg(Arg::option("host_agent_id")
                .long_name("host-agent-id")
                .help("Stable host-local identity alias. Falls back to `TOLV_HOST_AGENT_ID`"));
    add.arg(Arg::option("unit_type").long_name("unit-type").help("Unit type"));
    add.arg(Arg::option("event_start")
                .long_name("event-start")
                .help("When this event occurred (YYYY, YYYY-MM, or YYYY-MM-DD). Python-parity (`m add "
                      "--event-start`); the C++ port dropped it, so the Hermes plugin's event_date was silently "
                      "lost. The backend create payload accepts it"));
    add.arg(Arg::option("event_end")
                .long_name("event-end")
                .help("When this event ended, for ranges (YYYY, YYYY-MM, or YYYY-MM-DD)"));
    add.arg(Arg::option("source_thread_id")
                .long_name("source-thread")
                .help("Thread id this memory was distilled from. Python-parity `--source-thread`; the backend "
                      "records provenance and links COMPACTS_TO to it"));
    add.arg(Arg::option("source_message_id")
                .long_name("source-msg")
                .help("Single source message id this memory came from. Python-parity `--source-msg`. The Orvane "
                      "backend models provenance as thread + order indices, so a bare message id is preserved "
                      "under `metadata.source_message_id` rather than dropped"));
    add.arg(Arg::option("source_message_range")
                .long_name("source-range")
                .help("Source message index range START:END (e.g. 12:18). Python-parity `--source-range`; "
                      "expanded to `source_message_indices` for the backend"));
    add.arg(Arg::option("temporal_context")
                .long_name("when")
                .help("Temporal context: past, present, future, or timeless. Python-parity `--when`; forwarded "
                      "as `temporal_context`"));
    add_space_options(add, space_resolved_help, "Space id");
    add.arg(Arg::flag("contribute")
                .long_name("contribute")
                .help("Mark this create as a team CONTRIBUTION (copy) from your personal Orvane into a team "
                      "scope. Point the client at the TEAM backend (its base-URL + team member key); the marked "
                      "row is authored by you on the team side and carries no pointer back into your personal "
                      "workspace (one-directional provenance). Only the Vantorel Cloud team backend records the "
                      "marker; a personal/local backend ignores it"));
}

MemAddArgs read_memories_add(const ArgMatches& matches) {
    MemAddArgs args;
    args.content = matches.get_text("content");
    args.stdin = required_flag(matches, "stdin");
    args.memory_id = matches.get_text("memory_id");
    args.title = matches.get_text("title");
    args.importance = required_float(matches, "importance");
    args.labels = read_label_options(matches);
    args.source = required_text(matches, "source");
    args.agent_id = matches.get_text("agent_id");
    args.source_app = matches.get_text("source_app");
    args.host_agent_id = matches.get_text("host_agent_id");
    args.unit_type = matches.get_text("unit_type");
    args.event_start = matches.get_text("event_start");
    args.event_end = matches.get_text("event_end");
    args.source_thread_id = matches.get_text("source_thread_id");
    args.source_message_id = matches.get_text("source_message_id");
    args.source_message_range = matches.get_text("source_message_range");
    args.temporal_context = matches.get_text("temporal_context");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    args.contribute = required_flag(matches, "contribute");
    return args;
}

void declare_memories_show(Command& show) {
    show.group("MemShowArgs", {"id", "space", "space_id"});
    show.arg(Arg::positional("id").required().help("Memory id"));
    add_space_options(show, space_resolved_help, "Space id override");
}

MemShowArgs read_memories_show(const ArgMatches& matches) {
    MemShowArgs args;
    args.id = required_text(matches, "id");
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_list(Command& list) {
    list.group("MemListArgs");
    list.arg(
        Arg::option("limit").long_name("limit").short_name('n').u32().range(1, 4294967295LL).default_value("10"));
    list.arg(Arg::option("importance_min").long_name("importance-min").f64());
    list.arg(Arg::option("unit_type").long_name("unit-type"));
    declare_label_options(list);
    add_space_options(list, space_resolved_help);
}

MemListArgs read_memories_list(const ArgMatches& matches) {
    MemListArgs args;
    args.limit = required_u32(matches, "limit");
    args.importance_min = matches.get_float("importance_min");
    args.unit_type = matches.get_text("unit_type");
    args.labels = read_label_options(matches);
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

void declare_memories_update(Command& update) {
    update.group("MemUpdateArgs");
    update.arg(Arg::positional("id").required().help("Memory id"));
    update.arg(Arg::option("title").long_name("title").short_name('t'));
    update.arg(Arg::option("content").long_name("content").short_name('c'));
    update.arg(Arg::option("importance").long_name("importance").short_name('i').f64());
    update.arg(Arg::option("unit_type").long_name("unit-type"));
    declare_label_options(update);
    add_space_options(update, space_resolved_help);
}

MemUpdateArgs read_memories_update(const ArgMatches& matches) {
    MemUpdateArgs args;
    args.id = required_text(matches, "id");
    args.title = matches.get_text("title");
    args.content = matches.get_text("content");
    args.importance = matches.get_float("importance");
    args.unit_type = matches.get_text("unit_type");
    args.labels = read_label_options(matches);
    args.space = matches.get_text("space");
    args.space_id = matches.get_text("space_id");
    return args;
}

}  // namespace tolv::cli
