// `feed inbox`: the first page of pending Memory reviews, and, for the whole store, the Memory Health
// and kdiredava-graph repair state, each with the commands that act on it. It only reads.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/feed/feed.h"
#include "commands/feed/health.h"
#include "commands/feed/review_items.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/json/json_document.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::uint32_t kMaxPageSize = 20;

// What the inbox gathered: the first review page, and the two plans when they were asked for and
// answered.
struct Inbox {
    // Kept for as long as page is used: the events in page are JsonView items read from this
    // document's root.
    std::optional<JsonDocument> reply;
    EventsPage page;
    bool has_more = false;
    // The clamped limit rather than the typed one; it is also what review_limit and the hint for
    // more reviews show.
    std::uint32_t page_size = 0;
    bool scoped = false;
    bool no_health = false;
    // In text mode this is emptied once summary is made, so its absence does not mean that the
    // request failed; health_failed looks at summary for that reason.
    std::optional<JsonDocument> health;
    std::optional<MemoryHealthSummary> summary;
    std::optional<JsonDocument> kg_repair;
    std::optional<KgRepairCounts> counts;

    // The summaries stand for their plans, which are kept only to be printed for programs.
    bool health_failed() const { return !no_health && !scoped && !summary; }
    bool health_attention() const { return summary && summary->needs_attention(); }
    bool repair_attention() const { return counts && counts->dead_letter_count > 0; }
};

// A plan is optional enrichment: a server without it, or one that fails, leaves it out silently.
std::optional<JsonDocument> try_get_plan(Context& context, std::string_view path, const QueryPairs& query) {
    // Only Error is turned into nullopt; an exception of another kind still leaves the function
    // and ends the gathering.
    try {
        return context.client().get_document(path, query, timeouts::kStandardSeconds);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// What the two summaries read of their plans.
Json memory_health_fields(const JsonView& plan) {
    // These paths must cover everything memory_health_from_plan reads: a path added there but not
    // here would read as absent and fall to its default without any error.
    return plan.picked_scalars({{"governance", "relation_review_backlog_count"},
                                {"catch_up", "remaining"},
                                {"catch_up", "active"},
                                {"catch_up", "target_days"},
                                {"plan", "candidate_count"}});
}

// Lists the counts twice, below plan and at the top level, because kg_repair_counts_from_plan
// accepts either shape. A new count needs both paths here.
Json kg_repair_fields(const JsonView& plan) {
    return plan.picked_scalars({{"plan", "dead_letter_count"},
                                {"plan", "selected_count"},
                                {"plan", "repair_counts", "model_incompatible"},
                                {"plan", "repair_counts", "provider_stream_decode"},
                                {"plan", "repair_counts", "provider_transient"},
                                {"plan", "repair_counts", "manual_review"},
                                {"dead_letter_count"},
                                {"selected_count"},
                                {"repair_counts", "model_incompatible"},
                                {"repair_counts", "provider_stream_decode"},
                                {"repair_counts", "provider_transient"},
                                {"repair_counts", "manual_review"}});
}

// The order decides when both apply: --no-health together with a Space reports skipped, not
// skipped_scoped. Only after both tests does a missing summary mean that no health plan was
// obtained.
std::string_view health_status(const Inbox& inbox) {
    if (inbox.no_health) {
        return "skipped";
    }
    if (inbox.scoped) {
        return "skipped_scoped";
    }
    return inbox.summary ? "available" : "unavailable";
}

// The inbox for programs, written as it is made: the reviews and the plans printed from their replies.
void write_inbox_json(JsonWriter& writer, const Inbox& inbox) {
    writer.begin_object();
    writer.key("reviews");
    writer.begin_array();
    for (const JsonView event : inbox.page.events) {
        write_json_view(writer, event);
    }
    writer.end();
    // The total and the page's own count differ when the page holds only part of the reviews: 45
    // pending with 20 returned writes review_count 45 and returned_review_count 20.
    writer.key("review_count");
    writer.value(Json(inbox.page.total));
    writer.key("returned_review_count");
    writer.value(Json(inbox.page.count));
    writer.key("review_limit");
    writer.value(Json(inbox.page_size));
    writer.key("review_offset");
    // A constant, since feed_inbox fetches its page from offset 0.
    writer.value(Json(0));
    writer.key("review_has_more");
    writer.value(Json(inbox.has_more));
    writer.key("health");
    if (inbox.health) {
        write_json_view(writer, inbox.health->root());
    } else {
        writer.value(Json());
    }
    writer.key("health_status");
    writer.string(health_status(inbox));
    // Stays null unless a summary was made, so programs can tell an unknown health state from one
    // with zero counts.
    Json health_attention;
    if (inbox.summary) {
        health_attention = Json::object();
        health_attention["relation_backlog"] = inbox.summary->relation_backlog;
        health_attention["cleanup_candidates"] = inbox.summary->cleanup_candidates;
        health_attention["catchup_active"] = inbox.summary->catchup_active;
        // An unknown target is written as null; the text output shows 3 instead when a running
        // catch-up has a backlog.
        health_attention["catchup_target_days"] =
            inbox.summary->catchup_target_days ? Json(*inbox.summary->catchup_target_days) : Json();
    }
    writer.key("health_attention");
    writer.value(health_attention);
    writer.key("kg_repair");
    if (inbox.kg_repair) {
        write_json_view(writer, inbox.kg_repair->root());
    } else {
        writer.value(Json());
    }
    Json repair_attention;
    if (inbox.counts) {
        repair_attention = Json::object();
        repair_attention["dead_letter_count"] = inbox.counts->dead_letter_count;
        repair_attention["selected_count"] = inbox.counts->selected_count;
        repair_attention["model_incompatible"] = inbox.counts->model_incompatible;
        repair_attention["provider_stream_decode"] = inbox.counts->provider_stream_decode;
        repair_attention["provider_transient"] = inbox.counts->provider_transient;
        repair_attention["manual_review"] = inbox.counts->manual_review;
    }
    writer.key("kg_repair_attention");
    writer.value(repair_attention);
    // attention_count adds one for health and one for repair, however large their counts are: 4
    // pending reviews, a backlog of 30 and no dead letters give 5.
    Json rest = Json::object();
    // Unsigned: a total at the top of the signed range still gains its two extra items exactly.
    rest["attention_count"] = static_cast<std::uint64_t>(inbox.page.total) + (inbox.health_attention() ? 1U : 0U) +
                              (inbox.repair_attention() ? 1U : 0U);
    Json commands = Json::object();
    commands["show_inbox"] = "tolv feed inbox";
    commands["list_reviews"] = "tolv feed reviews";
    commands["preview_review"] = "tolv feed resolve <event_id> --action <graph_action> --preview";
    commands["resolve_review"] = "tolv feed resolve <event_id> --action <graph_action> --plan-id <reviewed_plan_id>";
    commands["start_memory_health_catchup"] = "tolv feed catchup --horizon 3";
    commands["stop_memory_health_catchup"] = "tolv feed catchup --horizon off";
    commands["preview_kg_repair"] = "tolv feed kg-repair";
    commands["run_kg_repair"] = "tolv feed kg-repair --run";
    rest["commands"] = std::move(commands);
    Json zaz = Json::object();
    zaz["pending_reviews"] = "/feed/pending";
    rest["zaz"] = std::move(zaz);
    Json tools = Json::object();
    tools["list_reviews"] = "list_timeline_reviews";
    tools["resolve_review"] = "resolve_timeline_review";
    tools["memory_health_catchup"] = "trigger_memory_catchup";
    tools["kg_repair"] = "extract_kdiredava_graph { repair_dead_letters: true }";
    rest["mcp_tools"] = std::move(tools);
    for (const auto& [key, value] : rest.items()) {
        writer.key(key);
        writer.value(value);
    }
    writer.end();
}

void print_reviews(TextOut& out, const Inbox& inbox, const cli::FeedInboxArgs& args) {
    const std::size_t count = inbox.page.count;
    const std::int64_t total = inbox.page.total;
    // An empty page does not prove that nothing is pending, so the total is checked before saying
    // so.
    if (count == 0) {
        if (total > 0) {
            out << "Memory reviews: none on this page; " << total << " pending in total.\n\n";
        } else {
            out << "Memory reviews: none pending.\n\n";
        }
        return;
    }
    // count is unsigned, so it is cast to the signed type of total; otherwise total would be
    // converted and a negative one would compare as huge.
    if (total > static_cast<std::int64_t>(count)) {
        out << "Memory reviews (showing " << count << " of " << total << ")\n\n";
    } else {
        out << "Memory reviews (" << total << ")\n\n";
    }
    for (const JsonView event : inbox.page.events) {
        print_review_item(out, event.to_json());
    }
    if (inbox.has_more) {
        // The page started at 0, so the number of items shown is the offset of the first one not
        // shown: after 20 items, --offset 20. The space suffix keeps the next page in the same
        // Space.
        out << "More reviews: tolv feed reviews -n " << inbox.page_size << " --offset " << count
            << space_option_suffix(args.space, args.space_id) << "\n\n";
    }
}

void print_next(TextOut& out, const Inbox& inbox) {
    out << "Next:\n";
    if (inbox.page.count > 0) {
        out << "  inspect reviews: tolv feed reviews\n"
            << "  preview graph:   tolv feed resolve <event_id> --action <graph_action> --preview\n"
            << "  confirm graph:   tolv feed resolve <event_id> --action <action> --plan-id <reviewed_plan_id>\n"
            << "  raw evidence:    tolv fs ls /feed/pending\n";
    }
    // Cleanup candidates alone do not bring up these two lines, unlike needs_attention, which
    // counts them.
    if (inbox.summary && (inbox.summary->relation_backlog > 0 || inbox.summary->catchup_active)) {
        out << "  catch up health: tolv feed catchup --horizon 3\n"
            << "  stop catch-up:   tolv feed catchup --horizon off\n";
    }
    if (inbox.repair_attention()) {
        out << "  preview KG repair: tolv feed kg-repair\n"
            << "  run KG repair:     tolv feed kg-repair --run\n";
    }
}

void print_inbox(TextOut& out, const Inbox& inbox, const cli::FeedInboxArgs& args) {
    out << "\nFeed Inbox\n\n";
    print_reviews(out, inbox, args);
    // Records that the full health block was printed, which is one of the three grounds for the
    // list of next commands below.
    bool health_block = false;
    if (inbox.summary) {
        if (inbox.summary->needs_attention()) {
            print_memory_health(out, *inbox.summary);
            health_block = true;
        } else {
            out << "Memory Health: no catch-up needed.\n\n";
        }
    } else if (inbox.scoped && !inbox.no_health) {
        out << "Memory Health: global catch-up controls are hidden in a scoped inbox. Run `tolv feed inbox` "
               "without a Space (no --space/--space-id, TOLV_SPACE and TOLV_SPACE_ID unset) for the global "
               "status.\n\n";
    } else if (inbox.health_failed()) {
        out << "Memory Health: unavailable from this server.\n\n";
    }
    if (inbox.repair_attention()) {
        print_kg_repair(out, *inbox.counts);
    }
    // Something to act on gets commands, a failed health request gets a warning that the state is
    // unknown, and only otherwise may the inbox be called empty. A scoped, empty inbox without
    // --no-health prints nothing here, as the note on hidden global controls already stands above.
    if (inbox.repair_attention() || inbox.page.count > 0 || health_block) {
        print_next(out, inbox);
    } else if (inbox.health_failed()) {
        out << "No pending Memory reviews. Memory Health status is unknown; try `tolv feed inbox --no-health` if "
               "you only need review items.\n";
    } else if (!inbox.scoped || inbox.no_health) {
        out << "No Feed inbox items. Orvane will keep running gentle background maintenance.\n";
    }
}

}  // namespace

void feed_inbox(const cli::FeedInboxArgs& args, Context& context) {
    Inbox inbox;
    // Comes first because the result both narrows the review request and decides whether the
    // global plans are requested at all. Like the review request, it is outside try_get_plan, so
    // an error here is not swallowed.
    const auto space_id = resolve_space(args.space, args.space_id, context.client());
    inbox.scoped = space_id.has_value();
    inbox.no_health = args.no_health;
    // A limit of 0 becomes 1 and a limit of 50 becomes 20, without a message.
    inbox.page_size = std::clamp<std::uint32_t>(args.limit, 1, kMaxPageSize);
    inbox.reply.emplace(get_pending_reviews(context, inbox.page_size, 0, space_id));
    inbox.page = read_events_page(inbox.reply->root());
    inbox.has_more = reviews_follow(inbox.reply->root(), inbox.page, 0);
    // Both plans describe the whole store, so a scoped inbox leaves them out; skipping also saves
    // the two requests.
    if (!inbox.no_health && !inbox.scoped) {
        inbox.health = try_get_plan(context, "/agent/trigger/memory-cleanup/plan", {{"limit", "1"}, {"scan_limit", "500"}});
        if (inbox.health) {
            inbox.summary = memory_health_from_plan(memory_health_fields(inbox.health->root()));
            // Printed whole only for programs.
            if (!context.json()) {
                inbox.health.reset();
            }
        }
        // Requested independently of the health plan, so one may fail while the other is still
        // shown. The figures 500 and 5 equal the defaults of `feed kg-repair`, so both ask about a
        // scan and a wave of the same size.
        inbox.kg_repair = try_get_plan(context, "/agent/trigger/kg-extraction/plan",
                                       {{"repair_dead_letters", "true"}, {"scan_limit", "500"}, {"batch_size", "5"}});
        if (inbox.kg_repair) {
            inbox.counts = kg_repair_counts_from_plan(kg_repair_fields(inbox.kg_repair->root()));
            if (!context.json()) {
                inbox.kg_repair.reset();
            }
        }
    }
    // Output starts only after the requests are done, so an error from the review request leaves
    // no half-written inbox.
    if (context.json()) {
        context.write_json([&](JsonWriter& writer) { write_inbox_json(writer, inbox); });
    } else {
        print_inbox(context.out(), inbox, args);
    }
}

}  // namespace tolv
