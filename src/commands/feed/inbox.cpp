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
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

constexpr std::uint32_t kMaxPageSize = 20;

// What the inbox gathered: the first review page, and the two plans when they were asked for and
// answered.
struct Inbox {
    Json reply;
    EventsPage page;
    bool has_more = false;
    std::uint32_t page_size = 0;
    bool scoped = false;
    bool no_health = false;
    std::optional<Json> health;
    std::optional<MemoryHealthSummary> summary;
    std::optional<Json> kg_repair;
    std::optional<KgRepairCounts> counts;

    bool health_failed() const { return !no_health && !scoped && !health; }
    bool health_attention() const { return summary && summary->needs_attention(); }
    bool repair_attention() const { return counts && counts->dead_letter_count > 0; }
};

// A plan is optional enrichment: a server without it, or one that fails, leaves it out silently.
std::optional<Json> try_get_plan(Context& context, std::string_view path, const QueryPairs& query) {
    try {
        return context.client().get_json(path, query, timeouts::kStandardSeconds);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string_view health_status(const Inbox& inbox) {
    if (inbox.no_health) {
        return "skipped";
    }
    if (inbox.scoped) {
        return "skipped_scoped";
    }
    return inbox.health ? "available" : "unavailable";
}

Json inbox_json(const Inbox& inbox) {
    Json object = Json::object();
    Json reviews = Json::array();
    for (const Json& event : inbox.page.events) {
        reviews.push_back(event);
    }
    object["reviews"] = std::move(reviews);
    object["review_count"] = inbox.page.total;
    object["returned_review_count"] = inbox.page.events.size();
    object["review_limit"] = inbox.page_size;
    object["review_offset"] = 0;
    object["review_has_more"] = inbox.has_more;
    object["health"] = inbox.health ? *inbox.health : Json();
    object["health_status"] = health_status(inbox);
    Json health_attention;
    if (inbox.summary) {
        health_attention = Json::object();
        health_attention["relation_backlog"] = inbox.summary->relation_backlog;
        health_attention["cleanup_candidates"] = inbox.summary->cleanup_candidates;
        health_attention["catchup_active"] = inbox.summary->catchup_active;
        health_attention["catchup_target_days"] =
            inbox.summary->catchup_target_days ? Json(*inbox.summary->catchup_target_days) : Json();
    }
    object["health_attention"] = std::move(health_attention);
    object["kg_repair"] = inbox.kg_repair ? *inbox.kg_repair : Json();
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
    object["kg_repair_attention"] = std::move(repair_attention);
    // Unsigned: a total at the top of the signed range still gains its two extra items exactly.
    object["attention_count"] = static_cast<std::uint64_t>(inbox.page.total) + (inbox.health_attention() ? 1U : 0U) +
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
    object["commands"] = std::move(commands);
    Json zaz = Json::object();
    zaz["pending_reviews"] = "/feed/pending";
    object["zaz"] = std::move(zaz);
    Json tools = Json::object();
    tools["list_reviews"] = "list_timeline_reviews";
    tools["resolve_review"] = "resolve_timeline_review";
    tools["memory_health_catchup"] = "trigger_memory_catchup";
    tools["kg_repair"] = "extract_kdiredava_graph { repair_dead_letters: true }";
    object["mcp_tools"] = std::move(tools);
    return object;
}

void print_reviews(TextOut& out, const Inbox& inbox, const cli::FeedInboxArgs& args) {
    const std::size_t count = inbox.page.events.size();
    const std::int64_t total = inbox.page.total;
    if (count == 0) {
        if (total > 0) {
            out << "Memory reviews: none on this page; " << total << " pending in total.\n\n";
        } else {
            out << "Memory reviews: none pending.\n\n";
        }
        return;
    }
    if (total > static_cast<std::int64_t>(count)) {
        out << "Memory reviews (showing " << count << " of " << total << ")\n\n";
    } else {
        out << "Memory reviews (" << total << ")\n\n";
    }
    for (const Json& event : inbox.page.events) {
        print_review_item(out, event);
    }
    if (inbox.has_more) {
        out << "More reviews: tolv feed reviews -n " << inbox.page_size << " --offset " << count
            << space_option_suffix(args.space, args.space_id) << "\n\n";
    }
}

void print_next(TextOut& out, const Inbox& inbox) {
    out << "Next:\n";
    if (!inbox.page.events.empty()) {
        out << "  inspect reviews: tolv feed reviews\n"
            << "  preview graph:   tolv feed resolve <event_id> --action <graph_action> --preview\n"
            << "  confirm graph:   tolv feed resolve <event_id> --action <action> --plan-id <reviewed_plan_id>\n"
            << "  raw evidence:    tolv fs ls /feed/pending\n";
    }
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
    if (inbox.repair_attention() || !inbox.page.events.empty() || health_block) {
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
    const auto space_id = resolve_space(args.space, args.space_id, context.client());
    inbox.scoped = space_id.has_value();
    inbox.no_health = args.no_health;
    inbox.page_size = std::clamp<std::uint32_t>(args.limit, 1, kMaxPageSize);
    inbox.reply = get_pending_reviews(context, inbox.page_size, 0, space_id);
    inbox.page = read_events_page(inbox.reply);
    inbox.has_more = reviews_follow(inbox.reply, inbox.page, 0);
    if (!inbox.no_health && !inbox.scoped) {
        inbox.health = try_get_plan(context, "/agent/trigger/memory-cleanup/plan", {{"limit", "1"}, {"scan_limit", "500"}});
        if (inbox.health) {
            inbox.summary = memory_health_from_plan(*inbox.health);
        }
        inbox.kg_repair = try_get_plan(context, "/agent/trigger/kg-extraction/plan",
                                       {{"repair_dead_letters", "true"}, {"scan_limit", "500"}, {"batch_size", "5"}});
        if (inbox.kg_repair) {
            inbox.counts = kg_repair_counts_from_plan(*inbox.kg_repair);
        }
    }
    context.emit([&] { return inbox_json(inbox); }, [&](TextOut& out) { print_inbox(out, inbox, args); });
}

}  // namespace tolv
