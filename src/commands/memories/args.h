// Grammar of `memories`: one record per verb, each declaring its arguments on its fields: the verbs
// that read or write one memory (search, add, show, list, update), the ones that end or move memories,
// then `link` and `evolves`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"

namespace tolv::cli {

// The label options that search, add, list and update share: `--label`/`-l` takes one name as
// typed, `--labels` a comma-separated list of names.
struct MemoryLabelArgs {
    std::vector<std::string> literal;  // one name per `--label` value; commas are part of the name
    std::vector<std::string> lists;    // one unsplit comma-separated list per `--labels` value

    bool operator==(const MemoryLabelArgs&) const = default;
    static void declare(auto& f) {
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
};

// The label names the record stands for: every `literal` value unchanged and in order, then the
// comma pieces of each `lists` value trimmed of Unicode white space, empty pieces dropped. Repeats
// stay. The views point into `args`.
std::vector<std::string_view> collect_label_args(const MemoryLabelArgs& args);

struct MemSearchArgs {
    std::vector<std::string> query;  // one element per command-line word; the handler joins them
    std::uint32_t limit = 0;
    std::optional<std::string> time_range;
    MemoryLabelArgs labels;
    std::vector<std::string> metadata;
    std::optional<std::string> event_from;
    std::optional<std::string> event_to;
    std::optional<std::string> recorded_from;
    std::optional<std::string> recorded_to;
    bool include_history = false;
    std::optional<std::string> unit_type;
    std::string mode;
    bool explain = false;
    std::optional<double> importance_min;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemSearchArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemSearchArgs::query, "query")
            .one_or_more()
            .required()
            .help("Search query (multiple tokens are joined, matching Python nargs=\"+\")");
        f.option(&MemSearchArgs::limit, "limit").short_name('n').default_value("10");
        f.option(&MemSearchArgs::time_range, "time_range")
            .long_name("time")
            .short_name('t')
            .help("Time filter: today, week, month, year (or an ISO date)");
        f.record(&MemSearchArgs::labels);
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
        f.flag(&MemSearchArgs::explain, "explain")
            .help("Include bounded retrieval and ranking diagnostics in the output");
        f.option(&MemSearchArgs::importance_min, "importance_min")
            .hidden_alias("importance")
            .help("Minimum importance");
        add_space_options(f, space_resolved_help, "Space id override");
    }
};

struct MemAddArgs {
    std::optional<std::string> content;
    bool stdin = false;
    std::optional<std::string> memory_id;  // `--id`: upsert under this ID
    std::optional<std::string> title;
    double importance = 0.0;
    MemoryLabelArgs labels;
    std::string source;
    std::optional<std::string> agent_id;
    std::optional<std::string> source_app;
    std::optional<std::string> host_agent_id;
    std::optional<std::string> unit_type;
    std::optional<std::string> event_start;
    std::optional<std::string> event_end;
    std::optional<std::string> source_thread_id;
    std::optional<std::string> source_message_id;
    std::optional<std::string> source_message_range;  // START:END, expanded by the handler
    std::optional<std::string> temporal_context;
    std::optional<std::string> space;
    std::optional<std::string> space_id;
    bool contribute = false;

    bool operator==(const MemAddArgs&) const = default;
    static void declare(auto& f) {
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
        f.record(&MemAddArgs::labels);
        f.option(&MemAddArgs::source, "source").short_name('s').default_value("cli").help("Source tag (default: cli)");
        f.option(&MemAddArgs::agent_id, "agent_id")
            .help("Portable Vantorel AI Identity. Falls back to `TOLV_AGENT_ID`");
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
};

struct MemShowArgs {
    std::string id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemShowArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemShowArgs::id, "id").required().help("Memory id");
        add_space_options(f, space_resolved_help, "Space id override");
    }
};

struct MemListArgs {
    std::uint32_t limit = 0;  // 1 or more after a match
    std::optional<double> importance_min;
    std::optional<std::string> unit_type;
    MemoryLabelArgs labels;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemListArgs&) const = default;
    static void declare(auto& f) {
        f.option(&MemListArgs::limit, "limit").short_name('n').range(1, 4294967295LL).default_value("10");
        f.option(&MemListArgs::importance_min, "importance_min");
        f.option(&MemListArgs::unit_type, "unit_type");
        f.record(&MemListArgs::labels);
        add_space_options(f, space_resolved_help);
    }
};

// An absent field leaves that property of the memory unchanged.
struct MemUpdateArgs {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<double> importance;
    std::optional<std::string> unit_type;
    MemoryLabelArgs labels;  // replaces the memory's labels when any is given
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemUpdateArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemUpdateArgs::id, "id").required().help("Memory id");
        f.option(&MemUpdateArgs::title, "title").short_name('t');
        f.option(&MemUpdateArgs::content, "content").short_name('c');
        f.option(&MemUpdateArgs::importance, "importance").short_name('i');
        f.option(&MemUpdateArgs::unit_type, "unit_type");
        f.record(&MemUpdateArgs::labels);
        add_space_options(f, space_resolved_help);
    }
};

// Confirmation and preview flags of the verbs below are acted on by the handlers.
struct MemDeleteArgs {
    std::vector<std::string> id;  // one or more, in command-line order
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemDeleteArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemDeleteArgs::id, "id").one_or_more().required().help("Memory id(s) to delete");
        f.flag(&MemDeleteArgs::force, "force").short_name('f').help("Skip the confirmation prompt");
        f.flag(&MemDeleteArgs::dry_run, "dry_run").help("Preview what would be deleted without making changes");
        add_space_options(f, space_resolved_help);
    }
};

struct MemArchiveArgs {
    std::string id;
    std::optional<std::string> reason;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemArchiveArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemArchiveArgs::id, "id").required().help("Memory id");
        f.option(&MemArchiveArgs::reason, "reason").help("Why this memory should be archived");
        add_space_options(f, space_resolved_help);
    }
};

// The Space ID stands before the flag and the Space name last, as in help.
struct MemForgetArgs {
    std::string id;
    std::optional<std::string> reason;
    std::optional<std::string> space_id;
    bool force = false;  // the handler refuses to forget without it
    std::optional<std::string> space;

    bool operator==(const MemForgetArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemForgetArgs::id, "id").required().help("Memory id");
        f.option(&MemForgetArgs::reason, "reason").help("Why this memory should be forgotten");
        f.arg(&MemForgetArgs::space_id, space_id_option());
        f.flag(&MemForgetArgs::force, "force")
            .short_name('f')
            .help("Required: forgetting hides from recall AND explicit by-id reads");
        f.arg(&MemForgetArgs::space, space_option(space_resolved_help));
    }
};

struct MemDeprecateArgs {
    std::string id;
    std::optional<std::string> reason;
    std::optional<std::string> replacement_memory_id;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemDeprecateArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemDeprecateArgs::id, "id").required();
        f.option(&MemDeprecateArgs::reason, "reason").help("Why this memory is no longer current");
        f.option(&MemDeprecateArgs::replacement_memory_id, "replacement_memory_id")
            .long_name("replacement")
            .help("Newer memory that should replace this one");
        add_space_options(f);
    }
};

struct MemSupersedeArgs {
    std::string old_id;  // the memory that is replaced
    std::string new_id;  // the memory that replaces it
    std::optional<std::string> reason;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemSupersedeArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemSupersedeArgs::old_id, "old_id").required();
        f.positional(&MemSupersedeArgs::new_id, "new_id").required();
        f.option(&MemSupersedeArgs::reason, "reason").help("Why the newer memory replaces the older one");
        add_space_options(f);
    }
};

// To another Space, by IDs or a whole source Space.
struct MemMoveArgs {
    std::vector<std::string> id;
    std::optional<std::string> target_space;  // exactly one of the two targets after a match
    std::optional<std::string> target_space_id;
    std::optional<std::string> all_in_space;
    std::optional<std::string> all_in_space_id;
    std::vector<std::string> exclude_memory_ids;
    bool force = false;
    bool dry_run = false;
    std::optional<std::string> space;  // the source Space
    std::optional<std::string> space_id;

    bool operator==(const MemMoveArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemMoveArgs::id, "id").one_or_more().help("Memory ID(s) to move");
        add_bulk_move_options(f, "memory", "exclude_memory_ids", &MemMoveArgs::exclude_memory_ids);
    }
};

// `reclassify-types`: review weak unit types.
struct MemReclassifyArgs {
    bool apply = false;
    std::uint32_t limit = 0;
    std::uint32_t scan_limit = 0;
    bool full_scan = false;
    double min_confidence = 0.0;
    std::vector<std::string> unit_types;  // empty: the handler's own choice of types
    std::vector<std::string> target_unit_types;
    bool wait = false;
    double wait_timeout = 0.0;  // seconds
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemReclassifyArgs&) const = default;
    static void declare(auto& f) {
        f.flag(&MemReclassifyArgs::apply, "apply")
            .help("Apply high-confidence metadata-only type fixes. Default is dry-run");
        f.option(&MemReclassifyArgs::limit, "limit")
            .default_value("50")
            .help("Maximum candidate memories to review (default: 50)");
        f.option(&MemReclassifyArgs::scan_limit, "scan_limit")
            .default_value("250")
            .help("Maximum weakly typed memories to scan (default: 250)");
        f.flag(&MemReclassifyArgs::full_scan, "full_scan")
            .help("Use the maximum bounded scan window (limit=500, scan-limit=5000)");
        f.option(&MemReclassifyArgs::min_confidence, "min_confidence")
            .default_value("0.78")
            .help("Minimum classifier confidence before apply (default: 0.78)");
        f.option(&MemReclassifyArgs::unit_types, "unit_types")
            .long_name("unit-type")
            .help("Current unit_type to scan (repeatable). Defaults to fact, decision, learning");
        f.option(&MemReclassifyArgs::target_unit_types, "target_unit_types")
            .long_name("target-type")
            .help("Classifier target unit_type to preview/apply (repeatable)");
        f.flag(&MemReclassifyArgs::wait, "wait")
            .help("Wait for the background review result and print its Feed summary");
        f.option(&MemReclassifyArgs::wait_timeout, "wait_timeout")
            .default_value("120")
            .help("Seconds to wait for --wait before returning (default: 120)");
        add_space_options(f);
    }
};

// `link add|list|update|delete`: explicit semantic links between two memories.
struct MemLinkAddArgs {
    std::string source_id;
    std::string target_id;
    std::string relation_type;
    std::optional<std::string> reason;
    double strength = 0.0;
    double confidence = 0.0;
    bool bidirectional = false;
    bool suggested = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemLinkAddArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemLinkAddArgs::source_id, "source_id").required();
        f.positional(&MemLinkAddArgs::target_id, "target_id").required();
        f.option(&MemLinkAddArgs::relation_type, "relation_type").long_name("type").required();
        f.option(&MemLinkAddArgs::reason, "reason");
        f.option(&MemLinkAddArgs::strength, "strength").default_value("1");
        f.option(&MemLinkAddArgs::confidence, "confidence").default_value("1");
        f.flag(&MemLinkAddArgs::bidirectional, "bidirectional");
        f.flag(&MemLinkAddArgs::suggested, "suggested").help("Create as a suggested link instead of an active link");
        add_space_options(f);
    }
};

struct MemLinkListArgs {
    std::string memory_id;
    std::string direction;  // "out", "in" or "both"
    std::optional<std::string> relation_type;
    std::string status;  // any text
    std::uint32_t limit = 0;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const MemLinkListArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemLinkListArgs::memory_id, "memory_id").required();
        f.option(&MemLinkListArgs::direction, "direction").choices({"out", "in", "both"}).default_value("both");
        f.option(&MemLinkListArgs::relation_type, "relation_type").long_name("type");
        f.option(&MemLinkListArgs::status, "status").default_value("active");
        f.option(&MemLinkListArgs::limit, "limit").short_name('n').default_value("50");
        add_space_options(f);
    }
};

// An absent field leaves that property of the link unchanged.
struct MemLinkUpdateArgs {
    std::string relation_id;
    std::optional<std::string> relation_type;
    std::optional<std::string> reason;
    std::optional<double> strength;
    std::optional<double> confidence;
    std::optional<std::string> status;  // "active", "suggested", "dismissed" or "deleted"

    bool operator==(const MemLinkUpdateArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemLinkUpdateArgs::relation_id, "relation_id").required();
        f.option(&MemLinkUpdateArgs::relation_type, "relation_type").long_name("type");
        f.option(&MemLinkUpdateArgs::reason, "reason");
        f.option(&MemLinkUpdateArgs::strength, "strength");
        f.option(&MemLinkUpdateArgs::confidence, "confidence");
        f.option(&MemLinkUpdateArgs::status, "status").choices({"active", "suggested", "dismissed", "deleted"});
    }
};

struct MemLinkDeleteArgs {
    std::string relation_id;

    bool operator==(const MemLinkDeleteArgs&) const = default;
    static void declare(auto& f) { f.positional(&MemLinkDeleteArgs::relation_id, "relation_id").required(); }
};

// `evolves revise`: preview a correction of one EVOLVES history relationship, then apply the previewed
// plan.
struct MemEvolvesReviseArgs {
    std::vector<std::string> memory_ids;  // exactly two after a match, in the order given
    std::string decision;                 // "keep-memory", "keep-both-linked" or "mark-unrelated"
    std::optional<std::string> authoritative;
    std::optional<std::string> relation;  // "confirms" or "challenges"
    std::optional<std::string> reason;
    std::optional<std::string> plan_id;  // `--apply-plan`

    bool operator==(const MemEvolvesReviseArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&MemEvolvesReviseArgs::memory_ids, "memory_ids")
            .num_args(2)
            .required()
            .help("Exactly two Memory IDs in the relationship");
        f.option(&MemEvolvesReviseArgs::decision, "decision")
            .choices({"keep-memory", "keep-both-linked", "mark-unrelated"})
            .required()
            .help("Desired state: keep-memory, keep-both-linked, or mark-unrelated");
        f.option(&MemEvolvesReviseArgs::authoritative, "authoritative")
            .help("Memory ID to keep current (required for --decision keep-memory)");
        f.option(&MemEvolvesReviseArgs::relation, "relation")
            .choices({"confirms", "challenges"})
            .help("How two current memories relate: confirms or challenges");
        f.option(&MemEvolvesReviseArgs::reason, "reason")
            .help("Human-readable reason stored on the reviewed relationship");
        f.option(&MemEvolvesReviseArgs::plan_id, "plan_id")
            .long_name("apply-plan")
            .help("Apply a previously previewed plan. Without this flag, no data changes");
    }
};

}  // namespace tolv::cli
