/*
 * Declares the arguments of `memories add` and copies the matched values into a MemAddArgs. Values
 * are passed on largely as typed: dates, ranges and temporal words stay text, and combinations of
 * options are not checked against each other here. Label and Space options come from shared
 * helpers, so their ids are defined outside this function although the Space ids are read below by
 * name.
 */
#include "cli/grammar/memories/add.h"

#include "cli/grammar/defaults.h"
#include "cli/grammar/reading.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// The short names `-t`, `-i` and `-s` are taken here and `-l` comes from the shared label options,
// so a new short name has to avoid all four.
void mem_add_augment(Command& add) {
    add.group("MemAddArgs");
    // Not marked as required, because the text may come through `--stdin` instead. The record can
    // therefore hold neither or both, and the consumer has to settle which applies.
    add.arg(Arg::positional("content").help("Memory content (omit when using --stdin)"));
    add.arg(Arg::flag("stdin").long_name("stdin").help("Read content from stdin (for piping)"));
    // The id used for reading is "memory_id", not the typed `--id`.
    add.arg(Arg::option("memory_id").long_name("id").help("Custom ID for upsert: update if exists, create if not"));
    add.arg(Arg::option("title").long_name("title").short_name('t').help("Title"));
    // The default is text that goes through the same f64 parsing as a typed value, so the reader
    // can treat importance as present. The scale named in the help is not enforced by this
    // declaration.
    add.arg(Arg::option("importance")
                .long_name("importance")
                .short_name('i')
                .f64()
                .default_value(default_text(DefaultSlot::MemoriesAddImportance))
                .help("Importance (0.0-1.0 or 0-5 scale per backend)"));
    memory_label_args_augment(add);
    add.arg(Arg::option("source").long_name("source").short_name('s').default_value("cli").help(
        "Source tag (default: cli)"));
    add.arg(Arg::option("agent_id")
                .long_name("agent-id")
                .help("Portable Vantorel AI Identity. Falls back to `TOLV_AGENT_ID`"));
    // The fallback to `--source` is not applied at this level: when the option is not typed,
    // `source_app` stays empty in the record, which lets later code tell an explicit value from an
    // omitted one.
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
    // Kept as one piece of text: `--source-range 12:18` arrives in the record as "12:18", and
    // splitting it into indices is left to the handler.
    add.arg(Arg::option("source_message_range")
                .long_name("source-range")
                .help("Source message index range START:END (e.g. 12:18). Python-parity `--source-range`; "
                      "expanded to `source_message_indices` for the backend"));
    add.arg(Arg::option("temporal_context")
                .long_name("when")
                .help("Temporal context: past, present, future, or timeless. Python-parity `--when`; forwarded "
                      "as `temporal_context`"));
    // Supplies the options that are read back below under the ids "space" and "space_id".
    add_space_options(add, space_resolved_help, "Space id");
    add.arg(Arg::flag("contribute")
                .long_name("contribute")
                .help("Mark this create as a team CONTRIBUTION (copy) from your personal Orvane into a team "
                      "scope. Point the client at the TEAM backend (its base-URL + team member key); the marked "
                      "row is authored by you on the team side and carries no pointer back into your personal "
                      "workspace (one-directional provenance). Only the Vantorel Cloud team backend records the "
                      "marker; a personal/local backend ignores it"));
}

// Each id must match its declaration above. For example `memories add "note" --id m1 -i 0.8` gives
// content "note", memory_id "m1", importance 0.8 and source "cli", with both flags false and the
// other optional texts empty.
MemAddArgs mem_add_args_from_arg_matches(const ArgMatches& matches) {
    MemAddArgs args;
    args.content = matches.get_text("content");
    args.stdin = required_flag(matches, "stdin");
    args.memory_id = matches.get_text("memory_id");
    args.title = matches.get_text("title");
    // The required_ readers fit arguments that have a value even when not typed: flags, and
    // options with a default such as importance and source. Options without a default use
    // get_text, which leaves the field empty.
    args.importance = required_float(matches, "importance");
    args.labels = memory_label_args_from_arg_matches(matches);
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

}  // namespace tolv::cli
