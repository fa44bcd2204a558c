// `feed` without a verb: recent activity grouped by day, newest day first, routine background work
// hidden unless asked for.
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/feed/feed.h"
#include "commands/feed/review_items.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/ascii_case.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// Caps the lines shown under a day, not the events counted for it.
constexpr std::size_t kEventsPerDay = 20;
constexpr std::size_t kContentChars = 60;
// Enough for the date of an ISO timestamp: "2024-05-01T08:30:00Z" gives "2024-05-01".
constexpr std::size_t kDayKeyChars = 10;

// An event of one of these types is kept whatever its severity.
constexpr std::string_view kHighSignalTypes[] = {
    "memory_created",     "daily_briefing",   "url_captured",      "source_ingested",   "source_extracted",
    "crystal_created",    "pattern_detected", "insight_generated", "agent_observation", "flag_review",
    "flag_stale",         "flag_contradiction", "flag_merge_candidate",
};
// Must stay in lower case, because the event's severity is lowered before it is compared.
constexpr std::string_view kHighSignalSeverities[] = {"error", "warning", "critical", "action_required"};

struct TypeLabel {
    std::string_view type;
    std::string_view label;
};
// A type without a row is printed as the server names it. Having a label does not make a type
// high-signal: "kg_extraction", "evolves_detected" and "working_memory_updated" are labelled here
// but are not in the list above.
constexpr TypeLabel kTypeLabels[] = {
    {"memory_created", "Memory saved"},
    {"daily_briefing", "Daily briefing"},
    {"url_captured", "URL captured"},
    {"source_ingested", "Document ingested"},
    {"source_extracted", "Kdiredava extracted"},
    {"kg_extraction", "Entity extraction"},
    {"evolves_detected", "Kdiredava evolution"},
    {"crystal_created", "Crystal"},
    {"pattern_detected", "Pattern"},
    {"insight_generated", "Insight"},
    {"agent_observation", "Observation"},
    {"working_memory_updated", "Working Memory updated"},
    {"flag_review", "Flag: review"},
    {"flag_stale", "Flag: stale"},
    {"flag_contradiction", "Flag: contradiction"},
    {"flag_merge_candidate", "Flag: duplicate"},
};

// The day an event belongs to: the first ten characters of its "created_at" (its "timestamp" only
// when it has no "created_at" at all); "unknown" when that is not a non-empty text.
std::string day_key(const Json& event) {
    const Json* when = json_member(event, "created_at");
    if (when == nullptr) {
        when = json_member(event, "timestamp");
    }
    if (when == nullptr || !when->is_string() || when->get_ref<const std::string&>().empty()) {
        return "unknown";
    }
    return std::string(first_chars(when->get_ref<const std::string&>(), kDayKeyChars));
}

// "title" when the event has it, else "description", when that is text (even empty); else the start
// of "content".
std::string event_title(const Json& event) {
    const Json* title = json_member(event, "title");
    // Only an absent title leads to the description. A title that is, say, a number goes straight
    // on to "content".
    if (title == nullptr) {
        title = json_member(event, "description");
    }
    if (title != nullptr && title->is_string()) {
        return title->get<std::string>();
    }
    if (const auto content = json_member_text(event, "content")) {
        return std::string(first_chars(*content, kContentChars));
    }
    return {};
}

std::string memory_suffix(const Json& event) {
    const Json* ids = json_member(event, "related_memory_ids");
    // The empty test has to come before `[0]`, which must not be used on an empty const array.
    // Only the first ID is shown, so ["m1", "m2"] gives " (id: m1)".
    if (ids == nullptr || !ids->is_array() || ids->empty() || !(*ids)[0].is_string()) {
        return {};
    }
    return " (id: " + (*ids)[0].get<std::string>() + ")";
}

std::string heading(const cli::FeedArgs& args) {
    // Both dates have to be tested first, or a closed range would be headed as an open one.
    // Without dates the day count is used: 1 gives "Today", 7 gives "Last 7 days".
    if (args.date_from && args.date_to) {
        return *args.date_from + " \u2192 " + *args.date_to;
    }
    if (args.date_to) {
        return "Until " + *args.date_to;
    }
    if (args.date_from) {
        return "From " + *args.date_from;
    }
    return args.days == 1 ? std::string("Today") : "Last " + std::to_string(args.days) + " days";
}

// The events kept for the listing, each built in turn.
template <class Take>
void for_each_retained(const EventsPage& page, bool high_signal_only, Take&& take) {
    // Each event is built as a `Json` that lives for one turn of the loop, so `take` may keep the
    // view but not a reference to the event. Text and JSON output both go through here and so
    // agree on what is kept.
    for (const JsonView view : page.events) {
        const Json event = view.to_json();
        if (!high_signal_only || is_high_signal_event(event)) {
            take(view, event);
        }
    }
}

// One day's events: how many, and the first of them shown.
struct DayGroup {
    // Counts the day's retained events, including those past the cap.
    std::size_t count = 0;
    // Holds views rather than built values; they are turned into `Json` again when printed.
    std::vector<JsonView> shown;
};

void print_events(TextOut& out, const cli::FeedArgs& args, const EventsPage& page, bool high_signal_only) {
    // Newest day first; "unknown" sorts after every date and so leads.
    std::map<std::string, DayGroup, std::greater<>> days;
    std::size_t retained = 0;
    for_each_retained(page, high_signal_only, [&](const JsonView& view, const Json& event) {
        DayGroup& group = days[day_key(event)];
        // With 25 retained events on a day, 20 are stored while the count reaches 25, and the day
        // ends with "... and 5 more".
        if (group.shown.size() < kEventsPerDay) {
            group.shown.push_back(view);
        }
        ++group.count;
        ++retained;
    });
    const std::int64_t total_unfiltered = page.total;
    out << '\n';
    if (retained == 0) {
        const std::string window = args.days == 1 ? std::string("today") : "the last " + std::to_string(args.days) + " days";
        // Tells a window where the filter hid everything from one that is empty, using the
        // server's total, and points to --all only in the first case.
        if (high_signal_only && total_unfiltered > 0) {
            out << "No high-signal activity found for " << window << ". " << total_unfiltered
                << " total events match; use --all to include routine background activity.\n";
        } else {
            out << "No activity found for " << window << ".\n";
        }
        return;
    }
    out << heading(args) << " (" << retained << " events)\n\n";
    for (const auto& [day, group] : days) {
        out << day << "  " << group.count << " events\n";
        for (const JsonView& shown : group.shown) {
            const Json event = shown.to_json();
            // An event without a type still gets its line, with empty brackets.
            const auto type = json_member_text(event, "event_type");
            out << "  [" << (type ? event_type_label(*type) : std::string_view()) << "] " << event_title(event)
                << memory_suffix(event) << '\n';
        }
        if (group.count > kEventsPerDay) {
            out << "  ... and " << group.count - kEventsPerDay << " more\n";
        }
        out << '\n';
    }
}

}  // namespace

bool is_high_signal_event(const Json& event) {
    // A listed type decides at once. Any other type, or none, falls through to the severity, so a
    // routine event with severity "error" is still kept.
    if (const auto type = json_member_text(event, "event_type")) {
        if (std::find(std::begin(kHighSignalTypes), std::end(kHighSignalTypes), *type) != std::end(kHighSignalTypes)) {
            return true;
        }
    }
    const auto severity = json_member_text(event, "severity");
    if (!severity || severity->empty()) {
        return false;
    }
    // Makes the match independent of ASCII case: "WARNING" counts as "warning".
    const std::string lower = ascii_lower(*severity);
    return std::find(std::begin(kHighSignalSeverities), std::end(kHighSignalSeverities), lower) !=
           std::end(kHighSignalSeverities);
}

std::string_view event_type_label(std::string_view event_type) {
    for (const auto& entry : kTypeLabels) {
        if (entry.type == event_type) {
            return entry.label;
        }
    }
    // Returns the caller's own view, so for an unknown type the result lives only as long as the
    // text passed in.
    return event_type;
}

// Resolves the space, asks the server for the events, then filters them here. The reply is held
// until the end because the page and its views are read from it while the output is written.
void feed_events(const cli::FeedArgs& args, Context& context) {
    const ApiClient& client = context.client();
    const auto space_id = resolve_space(args.space, args.space_id, client);
    // The day count and the limit are sent in every case; the other parameters are added only when
    // they have a value.
    QueryPairs query = {{"last_n_days", std::to_string(args.days)}, {"limit", std::to_string(args.limit)}};
    if (args.event_type) {
        query.emplace_back("event_type", *args.event_type);
    }
    if (args.date_from) {
        query.emplace_back("date_from", *args.date_from);
    }
    if (args.date_to) {
        query.emplace_back("date_to", *args.date_to);
    }
    if (space_id) {
        query.emplace_back("space_id", *space_id);
    }
    const JsonDocument reply = client.get_document("/agent/feed/events", query, timeouts::kStandardSeconds);
    const EventsPage page = read_events_page(reply.root());
    // Asking for one event type turns the filter off, as --all does; otherwise `--type` style
    // requests for routine events would come back empty.
    const bool high_signal_only = !args.all_events && !args.event_type;
    if (!context.json()) {
        print_events(context.out(), args, page, high_signal_only);
        return;
    }
    // Events are written as they are filtered, with no second list in memory. "total" therefore
    // has to follow the array, since the count is known only once the loop is done.
    context.write_json([&](JsonWriter& writer) {
        writer.begin_object();
        writer.key("events");
        writer.begin_array();
        std::size_t retained = 0;
        for_each_retained(page, high_signal_only, [&](const JsonView& view, const Json&) {
            write_json_view(writer, view);
            ++retained;
        });
        writer.end();
        writer.key("total");
        // "total" is what passed the filter and "total_unfiltered" is the total read from the
        // server's page: 50 events of which 8 are kept give 8 and 50.
        writer.value(Json(retained));
        writer.key("total_unfiltered");
        writer.value(Json(page.total));
        writer.key("high_signal_only");
        writer.value(Json(high_signal_only));
        writer.key("has_more");
        // Passed on as the server sent it, and written as false when absent, so the key is there
        // in either case.
        const auto has_more = reply.root().find("has_more");
        if (has_more) {
            write_json_view(writer, *has_more);
        } else {
            writer.value(Json(false));
        }
        writer.key("last_n_days");
        writer.value(Json(args.days));
        writer.end();
    });
}

}  // namespace tolv
