// Grammar of `feed` (alias `f`): the activity feed's own options and the records of its five verbs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/grammar/fields.h"
#include "cli/grammar/space_options.h"
#include "cli/grammar/value_sets.h"

namespace tolv::cli {

// The options of `feed` itself, which lists the activity when no verb is given. They are not global:
// they stand before a verb's name.
struct FeedArgs {
    // The initialisers in this record equal the default_value texts in declare below, so a record
    // made in code starts with the same values as the command line's defaults.
    std::uint32_t days = 7;
    std::optional<std::string> event_type;
    bool all_events = false;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::uint32_t limit = 100;
    // An unset optional means that the option was not given, which differs from an option given
    // with empty text.
    std::optional<std::string> space;
    std::optional<std::string> space_id;  // the empty text is a value

    // Defaulted, so a member added later joins the comparison by itself.
    bool operator==(const FeedArgs&) const = default;
    // A template through auto, so the grammar object's type is open: whatever is passed must offer
    // option and flag with the chained setters used here, and be accepted by add_space_options.
    static void declare(auto& f) {
        f.option(&FeedArgs::days, "days")
            .default_value("7")
            .help("How many days back to look (default: 7; use 1 for today)");
        f.option(&FeedArgs::event_type, "event_type").long_name("type").help("Filter to a single event type");
        f.flag(&FeedArgs::all_events, "all_events")
            .long_name("all")
            .help("Include background/low-signal events (default: high-signal only)");
        f.option(&FeedArgs::date_from, "date_from")
            .long_name("from")
            .value_name("DATE")
            .help("Start date (YYYY-MM-DD)");
        f.option(&FeedArgs::date_to, "date_to")
            .long_name("to")
            .value_name("DATE")
            .help("End date (YYYY-MM-DD, inclusive)");
        f.option(&FeedArgs::limit, "limit")
            .short_name('n')
            .default_value("100")
            .help("Max events to fetch (default: 100)");
        // `--space-id` has no help text: it shows as its bare usage.
        add_space_options(f, space_resolved_help);
    }
};

// The record of the inbox verb. The limit is kept as typed; feed_inbox later clamps it to the
// range 1 to 20, so -n 50 asks for 20 reviews and -n 0 for one.
struct FeedInboxArgs {
    std::uint32_t limit = 20;
    bool no_health = false;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const FeedInboxArgs&) const = default;
    static void declare(auto& f) {
        // Aliases belong to the command rather than to a field, so they go through f.command();
        // this declare therefore needs a grammar object that offers it as well.
        f.command().hidden_alias("todo").hidden_alias("todos");
        f.option(&FeedInboxArgs::limit, "limit")
            .short_name('n')
            .default_value("20")
            .help("Max pending reviews to fetch for the first page");
        f.flag(&FeedInboxArgs::no_health, "no_health").help("Skip the Memory Health summary");
        add_space_options(f, "Space NAME for pending reviews. Global Memory Health is hidden in scoped inboxes");
    }
};

struct FeedReviewsArgs {
    std::uint32_t limit = 20;
    // Counts reviews, not pages: with a limit of 20 the third page starts at offset 40.
    std::uint32_t offset = 0;
    std::optional<std::string> space;
    std::optional<std::string> space_id;

    bool operator==(const FeedReviewsArgs&) const = default;
    static void declare(auto& f) {
        f.option(&FeedReviewsArgs::limit, "limit")
            .short_name('n')
            .default_value("20")
            .help("Max pending reviews to fetch for this page");
        f.option(&FeedReviewsArgs::offset, "offset")
            .default_value("0")
            .help("Zero-based offset for reading the next bounded page");
        add_space_options(f, "Space NAME (resolved by the backend using strict/shared/all policy)");
    }
};

// The horizon stays text because its choices mix numbers and words; the choices list in declare
// must keep the default 7 among its entries.
struct FeedCatchupArgs {
    std::string horizon = "7";  // "today", "3", "7" or "off"

    bool operator==(const FeedCatchupArgs&) const = default;
    static void declare(auto& f) {
        f.option(&FeedCatchupArgs::horizon, "horizon")
            .choices({"today", "3", "7", "off"})
            .default_value("7")
            .help(
                "Global catch-up horizon: today drains in bounded bursts; 3/7 spread over daily waves; off "
                "cancels");
    }
};

// With run left false the verb only previews, so queuing work takes an explicit --run. scan_limit
// and batch_size default to 500 and 5, the same figures feed_inbox sends for its repair plan, so a
// change here alone lets the two drift apart.
struct FeedKgRepairArgs {
    bool run = false;
    std::uint32_t scan_limit = 500;
    std::uint32_t batch_size = 5;

    bool operator==(const FeedKgRepairArgs&) const = default;
    static void declare(auto& f) {
        f.command().hidden_alias("kg-reindex");
        f.flag(&FeedKgRepairArgs::run, "run")
            .help("Queue one bounded repair wave. Without this flag the command only previews");
        f.option(&FeedKgRepairArgs::scan_limit, "scan_limit")
            .default_value("500")
            .help("How many recent memories to scan for KG dead-letter state");
        f.option(&FeedKgRepairArgs::batch_size, "batch_size")
            .default_value("5")
            .help("Max dead-letter memories to repair in this wave");
    }
};

struct FeedResolveArgs {
    std::string event_id;
    // A starting value only: the option is required, so the command line must name an action and
    // Dismiss is not a default a user can fall back on.
    FeedResolveAction action = FeedResolveAction::Dismiss;
    std::optional<std::string> note;
    std::vector<std::string> memory_ids;  // every --memory-id in command-line order
    // preview and plan_id exclude each other on the command line, through conflicts_with in
    // declare; the record itself permits both.
    bool preview = false;
    std::optional<std::string> plan_id;

    bool operator==(const FeedResolveArgs&) const = default;
    static void declare(auto& f) {
        f.positional(&FeedResolveArgs::event_id, "event_id")
            .required()
            .help("Timeline review event ID from `tolv feed reviews`");
        f.option(&FeedResolveArgs::action, "action")
            .required()
            .help("Resolution to apply. The server rejects actions invalid for the event");
        f.option(&FeedResolveArgs::note, "note").help("Optional decision note; required for custom-note-only");
        // The member is plural because it gathers repeated options; the user types the singular
        // --memory-id once for each ID.
        f.option(&FeedResolveArgs::memory_ids, "memory_ids")
            .long_name("memory-id")
            .value_name("MEMORY_ID")
            .help("Optional evidence IDs copied from the review. They must belong to it");
        f.flag(&FeedResolveArgs::preview, "preview")
            .conflicts_with("plan_id")
            .help("Explicitly preview a graph decision without applying it (the default for graph actions)");
        f.option(&FeedResolveArgs::plan_id, "plan_id")
            .hidden_alias("apply-plan")
            .help("Confirm the exact displayed graph plan. Never fetches a replacement preview");
    }
};

// `inbox` and `kg-repair` also answer to hidden aliases.

}  // namespace tolv::cli
