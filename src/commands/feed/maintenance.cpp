// The two global maintenance verbs of `feed`: the Memory Health catch-up lane (start, reschedule or
// stop) and one bounded wave of kdiredava-graph dead-letter repair. Neither takes a Space, and neither
// waits for the work it starts: progress shows in `feed inbox` or at the server's status address.
#include <nlohmann/json.hpp>
#include <string>

#include "commands/feed/feed.h"
#include "commands/feed/health.h"
#include "commands/feed/review_items.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/timeouts.h"
#include "core/http/url_parts.h"
#include "core/json/json_read.h"

namespace tolv {
namespace {

// Used by both the preview and the --run path of feed_kg_repair, so a plan with a
// dead_letter_count of zero or less reads the same in either.
constexpr std::string_view kNothingToRepair = "No Kdiredava Graph dead-letter memories need repair right now.\n";

// Only a boolean true at catch_up.active counts as running. A missing member, null or the text
// "true" prints the stopped message.
void print_catchup(TextOut& out, const Json& reply) {
    const Json* active = json_member_at(reply, {"catch_up", "active"});
    if (active == nullptr || !active->is_boolean() || !active->get<bool>()) {
        out << "Memory Health catch-up stopped. Orvane will continue the gentle default maintenance cadence.\n";
        return;
    }
    const auto status = json_member_text(reply, "status");
    const Json* target = json_member_at(reply, {"catch_up", "target_days"});
    // A missing or unreadable target_days leaves this empty and the line below shows 3. That
    // number is for display only; nothing sends it to the server.
    const auto days = target != nullptr ? json_as_i64(*target) : std::nullopt;
    out << "Memory Health catch-up " << (status ? *status : std::string_view("planned"))
        << "; target: " << days.value_or(3) << " day(s).\nCheck progress: tolv feed inbox\n";
}

// A missing key becomes an explicit null, so the JSON object built in feed_kg_repair has the same
// keys whatever the server left out.
Json copied_or_null(const Json& reply, std::string_view key) {
    const Json* value = json_member(reply, key);
    return value != nullptr ? *value : Json();
}

// The queueing reply in text; a status_url is shown only when it is text, and never with the user
// info (a password) it may carry.
void print_queued(TextOut& out, const Json& trigger, std::string_view status, std::int64_t selected) {
    const auto text = json_member_text(trigger, "status_url");
    const auto status_url = text ? std::optional(http::mask_url_user_info(*text)) : std::nullopt;
    // The selected count is left out here: it comes from the plan this run fetched and says
    // nothing about the wave that was already there.
    if (status == "already_queued") {
        out << "A bounded Kdiredava Graph repair wave is already queued or running.\n";
        if (status_url) {
            out << "Check repair status: " << *status_url << '\n';
        }
    } else if (status == "queued") {
        out << "Queued a bounded Kdiredava Graph repair wave for up to " << selected << " dead-letter memories.\n";
        if (status_url) {
            out << "Check repair status: " << *status_url << '\n';
        } else {
            out << "Check progress: tolv feed inbox\n";
        }
    } else {
        // Any other status lands here, including the "unknown" that feed_kg_repair puts in for a
        // missing one. The same statuses make that function exit with 1.
        out << "Kdiredava Graph repair was not queued: " << status << '\n';
        if (const auto detail = json_member_text(trigger, "detail")) {
            out << *detail << '\n';
        }
    }
}

}  // namespace

// The horizon goes out as given, and the wording comes from the reply alone: print_catchup looks
// at what the server says is active, not at what was asked for. JSON output is the reply
// unchanged.
void feed_catchup(const cli::FeedCatchupArgs& args, Context& context) {
    Json body = Json::object();
    body["horizon"] = args.horizon;
    const Json reply = context.client().post_json("/agent/trigger/memory-catchup", body, timeouts::kStandardSeconds);
    context.emit([&] { return reply; }, [&](TextOut& out) { print_catchup(out, reply); });
}

// Every run fetches the plan first and then ends in one of three ways: a preview without --run, a
// report that nothing can be selected, or the POST that queues a wave. Only the last asks the
// server to change anything, so both early returns must stay ahead of it.
void feed_kg_repair(const cli::FeedKgRepairArgs& args, Context& context) {
    // The same two strings go into the plan query and the POST address. If they differed, the
    // counts shown to the user would describe another wave than the one requested.
    const std::string scan_limit = std::to_string(args.scan_limit);
    const std::string batch_size = std::to_string(args.batch_size);
    const Json plan = context.client().get_json(
        "/agent/trigger/kg-extraction/plan",
        {{"repair_dead_letters", "true"}, {"scan_limit", scan_limit}, {"batch_size", batch_size}},
        timeouts::kStandardSeconds);
    const KgRepairCounts counts = kg_repair_counts_from_plan(plan);
    if (!args.run) {
        context.emit([&] { return plan; },
                     [&](TextOut& out) {
                         if (counts.dead_letter_count <= 0) {
                             out << kNothingToRepair;
                             return;
                         }
                         print_kg_repair(out, counts);
                         out << "This was a preview only. Queue one bounded repair wave with:\n"
                                "  tolv feed kg-repair --run\n";
                     });
        return;
    }
    // The two counts answer different questions. With 12 dead letters and 0 selected the text says
    // 12 were found but none are selectable; with 0 and 0 it says nothing needs repair. Both
    // return normally, and the JSON form keeps the plan so that a script can tell them apart.
    if (counts.selected_count <= 0) {
        context.emit(
            [&] {
                Json object = Json::object();
                object["queued"] = false;
                object["reason"] = "no_selectable_dead_letters";
                object["plan"] = plan;
                return object;
            },
            [&](TextOut& out) {
                if (counts.dead_letter_count <= 0) {
                    out << kNothingToRepair;
                } else {
                    out << "Found " << counts.dead_letter_count
                        << " Kdiredava Graph dead-letter memories, but none are selectable in this bounded repair "
                           "wave.\n";
                }
            });
        return;
    }
    const Json trigger = context.client().post_json(
        "/agent/trigger/kg-extraction?backfill=true&repair_dead_letters=true&scan_limit=" + scan_limit +
            "&batch_size=" + batch_size,
        Json::object(), timeouts::kStandardSeconds);
    // Without a text status the value is "unknown", which matches neither accepted status and so
    // ends in the exit below.
    const std::string status{json_member_text(trigger, "status").value_or("unknown")};
    context.emit(
        [&] {
            Json object = Json::object();
            // True only for a wave this call queued. For "already_queued" it is false although the
            // command still succeeds, so a script has to read status as well.
            object["queued"] = status == "queued";
            object["status"] = status;
            object["job_id"] = copied_or_null(trigger, "job_id");
            object["status_url"] = copied_or_null(trigger, "status_url");
            object["plan"] = plan;
            object["trigger"] = trigger;
            return object;
        },
        [&](TextOut& out) { print_queued(out, trigger, status, counts.selected_count); });
    // A wave the server did not take leaves the dead letters where they were: nothing asked for was done.
    if (status != "queued" && status != "already_queued") {
        // Thrown after emit, so the status and any detail are reported before the command ends
        // with 1.
        throw Exit{1};
    }
}

}  // namespace tolv
