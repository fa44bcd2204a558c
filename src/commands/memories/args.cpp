// The verbs of `memories` that read or write one memory at a time: search, add, show, list, update,
// and the label options four of them share.
#include "commands/memories/args.h"

#include "cli/grammar/space_options.h"
#include "core/json/text_lists.h"

namespace tolv::cli {
namespace {

// The two options, declared where the embedding record has its field.
void declare_label_options(Fields<MemoryLabelArgs> f) {
    f.option(&MemoryLabelArgs::literal, "literal")
        .long_name("label")
        .short_name('l')
        .value_name("LABEL")
        .help("One label name (repeatable; commas are literal; replaces labels on update)");
    f.option(&MemoryLabelArgs::lists, "lists")
        .long_name("labels")
        .value_name("LABELS")
        .help("Comma-separated label names (repeatable; trims list segments)");
}

}  // namespace

std::vector<std::string_view> collect_label_args(const MemoryLabelArgs& args) {
    return tolv::collect_label_args(args.literal, args.lists);
}

void declare_memories_search(Fields<MemSearchArgs>& f) {
    f.positional(&MemSearchArgs::query, "query")
        .one_or_more()
        .required()
        .help("Search query (multiple tokens are joined, matching Python nargs=\"+\")");
    f.option(&MemSearchArgs::limit, "limit").short_name('n').default_value("10");
    f.option(&MemSearchArgs::time_range, "time_range")
        .long_name("time")
        .short_name('t')
        .help("Time filter: today, week, month, year (or an ISO date)");
    declare_label_options(f.nested(&MemSearchArgs::labels));
    f.option(&MemSearchArgs::metadata, "metadata")
        .visible_alias("meta")
        .help("Filter by metadata key=value (repeatable)");
    f.option(&MemSearchArgs::event_from, "event_from")
        .help("Only memories whose event date is on/after this (YYYY, YYYY-MM, YYYY-MM-DD)");
    f.option(&MemSearchArgs::event_to, "event_to")
        .help("Only memories whose event date is on/before this (YYYY, YYYY-MM, YYYY-MM-DD)");
    f.option(&MemSearchArgs::recorded_from, "recorded_from")
        .help(
            "Only memories recorded (saved to Orvane) on/after this date (YYYY-MM-DD). Python-parity "
            "`--recorded-from`; forwarded as `recorded_date_from`");
    f.option(&MemSearchArgs::recorded_to, "recorded_to")
        .help(
            "Only memories recorded on/before this date (YYYY-MM-DD). Python-parity `--recorded-to`; "
            "forwarded as `recorded_date_to`");
    f.flag(&MemSearchArgs::include_history, "include_history")
        .help(
            "Include superseded/deprecated memory versions. Python-parity `--include-history`; "
            "forwarded as `include_history`");
    f.option(&MemSearchArgs::unit_type, "unit_type")
        .help("Filter by unit type (fact/preference/decision/plan/procedure/learning/context/event)");
    f.option(&MemSearchArgs::mode, "mode").default_value("normal").help("Search mode (normal|deep)");
    f.flag(&MemSearchArgs::explain, "explain").help("Include bounded retrieval and ranking diagnostics in the output");
    f.option(&MemSearchArgs::importance_min, "importance_min").hidden_alias("importance").help("Minimum importance");
    add_space_options(f, space_resolved_help, "Space id override");
}

void declare_memories_add(Fields<MemAddArgs>& f) {
    f.positional(&MemAddArgs::content, "content").help("Memory content (omit when using --stdin)");
    f.flag(&MemAddArgs::stdin, "stdin").help("Read content from stdin (for piping)");
    f.option(&MemAddArgs::memory_id, "memory_id")
        .long_name("id")
        .help("Custom ID for upsert: update if exists, create if not");
    f.option(&MemAddArgs::title, "title").short_name('t').help("Title");
    f.option(&MemAddArgs::importance, "importance")
        .short_name('i')
        .default_value("0.5")
        .help("Importance (0.0-1.0 or 0-5 scale per backend)");
    declare_label_options(f.nested(&MemAddArgs::labels));
    f.option(&MemAddArgs::source, "source").short_name('s').default_value("cli").help("Source tag (default: cli)");
    f.option(&MemAddArgs::agent_id, "agent_id").help("Portable Vantorel AI Identity. Falls back to `TOLV_AGENT_ID`");
    f.option(&MemAddArgs::source_app, "source_app")
        .help("Runtime provenance recorded alongside the Memory. Defaults to --source");
    f.option(&MemAddArgs::host_agent_id, "host_agent_id")
        .help("Stable host-local identity alias. Falls back to `TOLV_HOST_AGENT_ID`");
    f.option(&MemAddArgs::unit_type, "unit_type").help("Unit type");
    f.option(&MemAddArgs::event_start, "event_start")
        .help(
            "When this event occurred (YYYY, YYYY-MM, or YYYY-MM-DD). Python-parity (`m add "
            "--event-start`); the C++ port dropped it, so the Hermes plugin's event_date was silently "
            "lost. The backend create payload accepts it");
    f.option(&MemAddArgs::event_end, "event_end")
        .help("When this event ended, for ranges (YYYY, YYYY-MM, or YYYY-MM-DD)");
    f.option(&MemAddArgs::source_thread_id, "source_thread_id")
        .long_name("source-thread")
        .help(
            "Thread id this memory was distilled from. Python-parity `--source-thread`; the backend "
            "records provenance and links COMPACTS_TO to it");
    f.option(&MemAddArgs::source_message_id, "source_message_id")
        .long_name("source-msg")
        .help(
            "Single source message id this memory came from. Python-parity `--source-msg`. The Orvane "
            "backend models provenance as thread + order indices, so a bare message id is preserved "
            "under `metadata.source_message_id` rather than dropped");
    f.option(&MemAddArgs::source_message_range, "source_message_range")
        .long_name("source-range")
        .help(
            "Source message index range START:END (e.g. 12:18). Python-parity `--source-range`; "
            "expanded to `source_message_indices` for the backend");
    f.option(&MemAddArgs::temporal_context, "temporal_context")
        .long_name("when")
        .help(
            "Temporal context: past, present, future, or timeless. Python-parity `--when`; forwarded "
            "as `temporal_context`");
    add_space_options(f, space_resolved_help, "Space id");
    f.flag(&MemAddArgs::contribute, "contribute")
        .help(
            "Mark this create as a team CONTRIBUTION (copy) from your personal Orvane into a team "
            "scope. Point the client at the TEAM backend (its base-URL + team member key); the marked "
            "row is authored by you on the team side and carries no pointer back into your personal "
            "workspace (one-directional provenance). Only the Vantorel Cloud team backend records the "
            "marker; a personal/local backend ignores it");
}

void declare_memories_show(Fields<MemShowArgs>& f) {
    f.positional(&MemShowArgs::id, "id").required().help("Memory id");
    add_space_options(f, space_resolved_help, "Space id override");
}

void declare_memories_list(Fields<MemListArgs>& f) {
    f.option(&MemListArgs::limit, "limit").short_name('n').range(1, 4294967295LL).default_value("10");
    f.option(&MemListArgs::importance_min, "importance_min");
    f.option(&MemListArgs::unit_type, "unit_type");
    declare_label_options(f.nested(&MemListArgs::labels));
    add_space_options(f, space_resolved_help);
}

void declare_memories_update(Fields<MemUpdateArgs>& f) {
    f.positional(&MemUpdateArgs::id, "id").required().help("Memory id");
    f.option(&MemUpdateArgs::title, "title").short_name('t');
    f.option(&MemUpdateArgs::content, "content").short_name('c');
    f.option(&MemUpdateArgs::importance, "importance").short_name('i');
    f.option(&MemUpdateArgs::unit_type, "unit_type");
    declare_label_options(f.nested(&MemUpdateArgs::labels));
    add_space_options(f, space_resolved_help);
}

}  // namespace tolv::cli
