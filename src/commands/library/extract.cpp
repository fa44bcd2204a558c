// `library extract`: queue the extraction of memories from one artifact and, with --wait, follow it
// through the server's processing status until it is over or the time is up.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "commands/library/library.h"
#include "commands/library/library_helpers.h"
#include "core/http/timeouts.h"
#include "core/json/json_string_lists.h"
#include "core/http/query_pairs.h"
#include "core/api/api_client.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/error.h"
#include "core/json/json_read.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"

namespace tolv {
namespace {

// Queueing returns a reply whose task ID and single-flight key identify the work, and the wait
// looks for that task in each status reply. While the task is running or queued the loop only
// sleeps; once it is not, a finished task record or the artifact itself decides the outcome.
// Request failures during the wait are mostly tolerated until the time limit. The final report is
// made after the wait, so a wait that ends in an error prints no report.
constexpr std::chrono::seconds kPollPause{2};

using Duration = std::chrono::steady_clock::duration;

// GET /sources/{id} (15 s), with the Space only when one is given.
ApiResult get_source(const ApiClient& client, const std::string& id, const std::optional<std::string>& space_id) {
    // The result is handed back unthrown, because the wait loop can carry on after a failed read.
    QueryPairs query;
    http::append_optional_pair(query, "space_id", space_id);
    return client.try_get_json(source_path(id, std::nullopt), query, timeouts::kQuickSeconds);
}

// A text member that is a string and not blank, used as it came.
std::optional<std::string> known_text(const Json& reply, std::string_view key) {
    const auto text = json_member_text(reply, key);
    // Blank text counts as absent, so a blank identifier is neither printed nor used to match
    // tasks.
    if (!text || is_blank(*text)) {
        return std::nullopt;
    }
    return std::string(*text);
}

// A JSON integer above 0; anything else counts as no memories.
std::int64_t memory_count(const Json& source) {
    // A negative count is raised to 0 as well, so -3 reads as no memories.
    return std::max<std::int64_t>(json_member_i64(source, "memory_count").value_or(0), 0);
}

// `seconds` as the wait's limit: not above 0 (NaN too) is 0, one cycle; a value the clock cannot hold
// (infinite among them) is the longest duration it can, so the wait ends only on a stop condition.
Duration wait_limit(double seconds) {
    if (!(seconds > 0)) {
        return Duration::zero();
    }
    // Converts seconds to clock ticks: on a clock that counts nanoseconds, 300 seconds are 300 *
    // 1000000000 / 1 ticks.
    const double ticks = seconds * static_cast<double>(Duration::period::den) / static_cast<double>(Duration::period::num);
    // Must be tested before the cast below, since converting a floating-point value that the
    // integer type cannot hold is undefined behaviour.
    if (!(ticks < static_cast<double>(Duration::max().count()))) {
        return Duration::max();
    }
    return Duration(static_cast<Duration::rep>(ticks));
}

// The ID and the Space are references, so the strings behind them must outlive the wait and the
// printing; the task ID and key are owned copies.
struct Awaited {
    const std::string& id;
    const std::optional<std::string>& space_id;
    std::optional<std::string> task_id;
    std::optional<std::string> key;
};

// Running and queued both count as active. A missing or null running entry only means that the
// queue has to be searched.
bool task_active(const Json& tasks, const Awaited& awaited) {
    const Json* running = json_member(tasks, "running");
    if (running != nullptr && !running->is_null() && extraction_task_matches(*running, awaited.task_id, awaited.key)) {
        return true;
    }
    for (const Json& queued : json_optional_array(tasks, "queued")) {
        if (extraction_task_matches(queued, awaited.task_id, awaited.key)) {
            return true;
        }
    }
    return false;
}

std::string compact_or_null(const std::optional<Json>& value) {
    return value ? compact_json_text(*value) : "null";
}

// Polls every 2 seconds until the task is over or the artifact shows memories; the result object,
// or the wait's error.
Json wait_for_extraction(const Awaited& awaited, double timeout_seconds, Context& context) {
    const ApiClient& client = context.client();
    // The time limit and the pauses use the same clock from the context. Its steady time is
    // unaffected by changes to the system time.
    Clock& clock = context.clock();
    const Duration limit = wait_limit(timeout_seconds);
    const auto start = clock.steady_now();
    // With a limit of zero this is true at the first test, which is what gives exactly one cycle.
    const auto limit_reached = [&] { return clock.steady_now() - start >= limit; };
    std::optional<Json> last_tasks;
    std::optional<Json> last_source;
    while (true) {
        // A failed status request is not an error by itself; the loop falls through to looking at
        // the artifact.
        ApiResult status = client.try_get_json("/agent/kdiredava-processing/status", {}, timeouts::kQuickSeconds);
        if (status.ok()) {
            const Json* tasks = json_member(status.value(), "tasks");
            // Kept for the timeout message. A good reply without tasks clears the earlier value,
            // while a failed request leaves it.
            last_tasks = tasks != nullptr ? std::optional<Json>(*tasks) : std::nullopt;
            // An active task skips the look at the artifact, so memories it already shows cannot
            // end the wait while the work goes on.
            if (tasks != nullptr && task_active(*tasks, awaited)) {
                // The limit is tested between polls, so the wait can run past it: with a limit of
                // 3 seconds and instant replies, polls happen at 0, 2 and 4 seconds and the last
                // one ends the wait.
                if (limit_reached()) {
                    throw Error("timed out waiting for source extraction task to finish");
                }
                clock.sleep_for(kPollPause);
                continue;
            }
            // Reached only when the task is no longer active, so a match here is treated as over:
            // either failed, which becomes the command's error, or finished.
            if (auto task = find_extraction_task(status.value(), awaited.task_id, awaited.key, awaited.id)) {
                if (auto failure = extraction_failure_message(*task)) {
                    throw Error(*failure);
                }
                ApiResult source = get_source(client, awaited.id, awaited.space_id);
                Json result = Json::object();
                const auto task_status = json_member_text(*task, "status");
                // The status text is copied into the result before the task object is moved away
                // on the next line; a task without one counts as "completed".
                result["status"] = task_status ? std::string(*task_status) : std::string("completed");
                result["task"] = std::move(*task);
                // The task's outcome is already known, so a failed read of the artifact only
                // leaves null here.
                result["source"] = source.ok() ? source.value() : Json(nullptr);
                return result;
            }
        }
        // Without a task record to go by, the artifact's own state has to show whether the
        // extraction is done.
        ApiResult source = get_source(client, awaited.id, awaited.space_id);
        if (!source.ok()) {
            if (limit_reached()) {
                // Before the limit a failed read just leads to another try. At the limit its error
                // is raised, with a note on what was being checked.
                with_context([] { return std::string("checking source extraction result"); },
                             [&] { return source.take(); });
            }
        } else {
            last_source = source.value();
            // Either sign is enough. This result has no "task" member, unlike the one built from a
            // task record.
            if (json_member_text(source.value(), "lifecycle_state") == "extracted" || memory_count(source.value()) > 0) {
                Json result = Json::object();
                result["status"] = "completed";
                result["source"] = source.value();
                return result;
            }
        }
        // The last replies go into the message so that the reader can see where the extraction
        // stood; one never received shows as "null".
        if (limit_reached()) {
            throw Error("timed out waiting for source extraction; last_source=" + compact_or_null(last_source) +
                        ", last_tasks=" + compact_or_null(last_tasks));
        }
        clock.sleep_for(kPollPause);
    }
}

void print_extraction(TextOut& out, const Json& reply, const Awaited& awaited, const std::optional<Json>& wait) {
    out << "Extraction " << json_str_or_empty(reply, "status") << ": " << awaited.id << '\n';
    if (awaited.task_id) {
        out << "  task_id: " << *awaited.task_id << '\n';
    }
    if (awaited.key) {
        out << "  key:     " << *awaited.key << '\n';
    }
    // Without a wait there is no outcome to show, so the output ends with the hint about --wait.
    if (!wait) {
        out << "  queued in the background; pass --wait to block until it finishes.\n";
        return;
    }
    out << "  wait:    " << json_str_or_empty(*wait, "status") << '\n';
    if (const Json* source = json_member(*wait, "source")) {
        out << "  state:   " << json_str_or_empty(*source, "lifecycle_state") << " (" << memory_count(*source)
            << " memories)\n";
    }
}

}  // namespace

void library_extract(const cli::LibraryExtractArgs& args, Context& context) {
    const ApiClient& client = context.client();
    // Resolved once, then used both for queueing and for every later read of the artifact, so they
    // refer to the same Space.
    const auto space_id = resolve_space(args.space, args.space_id, client);
    const Json reply =
        client.post_json(source_extract_path(args.id, space_id), Json::object(), timeouts::kStandardSeconds);
    // Refers to the argument's ID and the local Space ID, both of which live until this function
    // returns.
    const Awaited awaited{args.id, space_id, known_text(reply, "task_id"), known_text(reply, "single_flight_key")};
    std::optional<Json> wait;
    if (args.wait) {
        wait = wait_for_extraction(awaited, args.wait_timeout, context);
    }
    context.emit(
        [&] {
            Json object = Json::object();
            object["success"] = true;
            object["enqueue"] = reply;
            // The member is present either way: null means that no wait was asked for.
            object["wait"] = wait ? *wait : Json(nullptr);
            return object;
        },
        [&](TextOut& out) { print_extraction(out, reply, awaited, wait); });
}

}  // namespace tolv
