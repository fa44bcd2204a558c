// `tasks`: one GET of the overview, the reply unchanged with --json, else one titled table per
// non-empty lane.
#include "commands/tasks/tasks.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "core/api/api_client.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/json/json_document.h"
#include "core/json/json_read.h"
#include "core/output/timestamp.h"
#include "core/output/unicode_text.h"
#include "core/output/table.h"
#include "core/output/text_out.h"

namespace tolv {
namespace {

// Between a quick look and an ordinary request (core/http/timeouts.h): the overview gathers every
// lane of work in flight.
constexpr unsigned kTimeoutSeconds = 20;
// Limits title and detail together, since task_title_cell joins them before it cuts.
constexpr std::size_t kTitleLimit = 64;

// `key` names the lane's array in the reply; `label` is the heading printed above its table.
struct Lane {
    std::string_view key;
    std::string_view label;
};

// Both counts and print_lanes walk this one list, so its order is the order of the tables, and a
// lane added here is counted and shown alike.
constexpr Lane kLanes[] = {
    {"running", "Running"},
    {"queued", "Queued"},
    {"scheduled_once", "Scheduled once"},
    {"recurring", "Recurring"},
};

// A text member trimmed of white space; none when it is not a text or is blank.
std::optional<std::string_view> trimmed_text(const Json& value, std::string_view key) {
    const auto text = json_member_text(value, key);
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_white_space(*text);
    // Blank counts as absent, so a status of two spaces lets task_when_cell go on to the times
    // instead of showing an empty cell.
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

// The cast drops the fraction, so 1.9 s after the epoch gives 1; a clock set before 1970 gives 0,
// never a negative time.
std::int64_t unix_seconds(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return seconds < 0 ? 0 : seconds;
}

void print_lanes(TextOut& out, const JsonView& reply, std::int64_t now) {
    // The total is checked first because the loop below skips empty lanes and would print nothing
    // at all for an idle server.
    if (count_in_flight(reply) == 0) {
        const auto running = reply.find("agent_running");
        // Only an explicit false says that background work is stopped; a missing or non-boolean
        // "agent_running" gives the plain idle line.
        const bool stopped = running && running->is_boolean() && !running->boolean();
        out << (stopped ? "Background work is not running on this server.\n" : "Nothing in flight.\n");
        return;
    }
    // Tracks the first table printed, not the first lane: with only Queued and Recurring filled,
    // the separating line comes before Recurring alone.
    bool first = true;
    for (const Lane& lane : kLanes) {
        const auto entries = reply.elements(lane.key);
        if (entries.empty()) {
            continue;
        }
        if (!first) {
            out << '\n';
        }
        first = false;
        out << lane.label << '\n';
        Table table = new_table(out, {"WHEN", "TASK", "LANE", "LAST"});
        // Every row is built with the same `now`, so the relative times of one report agree with
        // each other.
        table.set_rows([&](const auto& add) {
            for_each_json_element(entries, [&](const Json& entry) {
                add({dim_cell(task_when_cell(entry, now)), plain_cell(task_title_cell(entry)),
                     dim_cell(std::string(trimmed_text(entry, "lane").value_or(""))), dim_cell(task_last_cell(entry, now))});
            });
        });
        out << table << '\n';
    }
}

}  // namespace

// Adds up the lane sizes: 2 running, 1 recurring and no "queued" member give 3.
std::size_t count_in_flight(const Json& reply) {
    std::size_t count = 0;
    for (const Lane& lane : kLanes) {
        count += json_optional_array(reply, lane.key).size();
    }
    return count;
}

// The same sum taken on a view, which is what print_lanes holds; a change to how lanes are counted
// belongs in both overloads.
std::size_t count_in_flight(const JsonView& reply) {
    std::size_t count = 0;
    for (const Lane& lane : kLanes) {
        count += reply.elements(lane.key).count();
    }
    return count;
}

std::string task_when_cell(const Json& entry, std::int64_t now) {
    const auto status = trimmed_text(entry, "status");
    // "active" tells the reader nothing about time, so only that status, or none, lets the times
    // below decide the cell. A "paused" entry shows "paused" even when it has a next run.
    if (status && *status != "active") {
        return std::string(*status);
    }
    if (const auto started = trimmed_text(entry, "started_at")) {
        return format_relative_time(started, now);
    }
    // Without "next_run_at" an empty optional is handed on, and format_relative_time chooses the
    // text for it.
    return format_relative_time(trimmed_text(entry, "next_run_at"), now);
}

std::string task_title_cell(const Json& entry) {
    // A missing or blank title becomes "-", and a detail is still added after it.
    std::string text(trimmed_text(entry, "title").value_or("-"));
    if (const auto detail = trimmed_text(entry, "detail")) {
        text += " \u2014 ";
        text += *detail;
    }
    // Cutting comes after joining, so the title has priority: one of 64 characters or more leaves
    // no room for the detail.
    return one_line_truncate(text, kTitleLimit);
}

std::string task_last_cell(const Json& entry, std::int64_t now) {
    const Json* last = json_member(entry, "last_result");
    // No last result gives a bare "-"; a result without a status still shows its time after a "-".
    if (last == nullptr) {
        return "-";
    }
    return std::string(trimmed_text(*last, "status").value_or("-")) + " \u00b7 " +
           format_relative_time(trimmed_text(*last, "at"), now);
}

void tasks_overview(Context& context) {
    // The document stays in a local because the text callback below reads its root again while
    // printing.
    const JsonDocument reply = context.client().get_document("/agent/tasks/overview", {}, kTimeoutSeconds);
    context.emit_reply(reply.root(),
                       [&](TextOut& out) { print_lanes(out, reply.root(), unix_seconds(context.clock().now())); });
}

}  // namespace tolv
