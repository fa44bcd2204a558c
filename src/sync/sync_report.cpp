/*
 * Turns the outcomes of a sync, one variant value per session, into counts, JSON and short failure
 * lines, and tells the server when an applied sync is over. `make_sync_report` takes the outcomes
 * over and counts them once through `SessionOutcome::action`; `SyncReport::to_json` and
 * `analysis_requested` then read those stored counts, so the report has to be made before either
 * is called. `finish_sync_report` comes last: it makes the server call first and builds the JSON
 * after it, because the server's reply becomes a member of that document.
 */
#include "sync/sync_report.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http/body_text.h"
#include "core/http/timeouts.h"
#include "core/json/bounded_json.h"
#include "core/memory_reserve.h"
#include "sessions/common/listing.h"

namespace tolv {
namespace {

// Inherits the call operator of each lambda, so that `std::visit` picks the branch by overload
// resolution. An alternative of the variant that no branch accepts is a compile error, not a
// silent gap.
template <class... Visit>
struct Overloaded : Visit... {
    using Visit::operator()...;
};
// Deduces the base types from the lambdas in the braces, since a closure type has no name to write
// out.
template <class... Visit>
Overloaded(Visit...) -> Overloaded<Visit...>;

// The members are printed in the order they are assigned here, so moving a line changes the
// output.
Json read_session_json(const ReadSession& read, const std::optional<std::string>& file) {
    // A local session whose push failed fills all nine places: the six common members, file,
    // workspace and error. A cloud one has storage in place of file and workspace and needs at
    // most eight.
    Json result = Json::object();
    // Room first: a preview holds one of these per session, and a growing object copies its members.
    result.get_ref<Json::object_t&>().reserve(9);
    result["action"] = push_action_text(read.error ? PushAction::Failed : PushAction::Ready);
    result["session_id"] = read.session_id;
    result["thread_id"] = read.thread_id;
    result["title"] = read.title;
    result["source"] = read.source;
    result["message_count"] = read.message_count;
    // The workspace hangs on the file: without a file it is left out even when set, and with one
    // it is written as null when unset.
    if (file) {
        result["file"] = *file;
        result["workspace"] = read.workspace ? Json(*read.workspace) : Json(nullptr);
    }
    if (read.storage) {
        result["storage"] = *read.storage;
    }
    if (read.error) {
        result["error"] = *read.error;
    }
    return result;
}

Json unread_session_json(const UnreadSession& unread, const std::optional<std::string>& file) {
    Json result = Json::object();
    result["action"] = push_action_text(unread.skipped ? PushAction::Skipped : PushAction::Failed);
    result["session_id"] = unread.session_id;
    if (file) {
        result["file"] = *file;
    }
    // One stored message serves both cases and only its key differs. A hint is written for a skip
    // alone; one set on a failure does not reach the output.
    if (unread.skipped) {
        result["reason"] = unread.message;
        result["hint"] = unread.hint ? Json(*unread.hint) : Json(nullptr);
    } else {
        result["error"] = unread.message;
    }
    return result;
}

// The sum of the counts; a sum past the range stays at its end (they come from the server's replies).
void add_saturating(std::int64_t& sum, std::int64_t value) {
    // The builtin stores the wrapped sum even when it reports an overflow, so `sum` has to be
    // overwritten. The sign of `value` tells which end was passed: the maximum plus 5 wraps to a
    // negative number and is put back to the maximum. A later negative value can still bring the
    // sum down again, so the result depends on the order of the additions.
    if (__builtin_add_overflow(sum, value, &sum)) {
        sum = value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
}

// Gets only the outcomes, not the report, and therefore takes its own counts from them. An empty
// result stands both for "nothing to tell" and for a call that failed; the caller treats the two
// alike.
std::optional<Json> report_history_sync_completed(const ApiClient& client, std::string_view app,
                                                  const std::optional<std::string>& space_id,
                                                  std::span<const SessionOutcome> results) {
    // Created threads first, then those that took messages: the order the sum is taken in.
    std::size_t created = 0;
    std::size_t updated = 0;
    std::int64_t messages = 0;
    for (const SessionOutcome& result : results) {
        // A created thread whose message count is missing still counts as a thread and adds 0
        // messages.
        if (const PushOutcome* push = result.pushed(); push != nullptr && push->action == PushAction::Created) {
            ++created;
            add_saturating(messages, push->message_count.value_or(0));
        }
    }
    for (const SessionOutcome& result : results) {
        if (const PushOutcome* push = result.pushed(); push != nullptr && push->added_messages()) {
            ++updated;
            add_saturating(messages, push->messages_added.value_or(0));
        }
    }
    // A sync that brought only failures or unchanged threads sends nothing, since the failed count
    // is not looked at here.
    if (created == 0 && updated == 0) {
        return std::nullopt;
    }
    Json body = Json::object();
    body["client"] = app;
    // With 2 created and 1 updated this is 3, beside the two separate counts below.
    body["imported_count"] = created + updated;
    body["imported_message_count"] = messages;
    body["created_count"] = created;
    body["updated_count"] = updated;
    body["failed_count"] = count_sessions(results).failed;
    if (space_id) {
        body["space_id"] = *space_id;
    }
    // An object or nothing: the event is shown only as the server gave it.
    ApiResult reply = client.try_post_json("/threads/history-sync/completed", body, timeouts::kAsideSeconds,
                                           ReplyHolds::Data, ReplyRead::Object);
    if (!reply.ok()) {
        return std::nullopt;
    }
    return reply.take();
}

}  // namespace

// The action of a session that was not pushed is worked out from its detail each time, not stored.
// The presence of `error` decides for a read session, so even an empty error text makes it failed.
PushAction SessionOutcome::action() const {
    return std::visit(
        Overloaded{
            [](const ReadSession& read) { return read.error ? PushAction::Failed : PushAction::Ready; },
            [](const UnreadSession& unread) { return unread.skipped ? PushAction::Skipped : PushAction::Failed; },
            [](const PushOutcome& push) { return push.action; },
            [](const CheckpointedOutcome& checkpointed) { return checkpointed.push.action; },
        },
        detail);
}

// The pointer leads into this outcome's own `detail`: it holds as long as the outcome lives and
// its `detail` is not replaced.
const PushOutcome* SessionOutcome::pushed() const {
    if (const auto* push = std::get_if<PushOutcome>(&detail)) {
        return push;
    }
    if (const auto* checkpointed = std::get_if<CheckpointedOutcome>(&detail)) {
        return &checkpointed->push;
    }
    return nullptr;
}

// The generic branch takes both kinds of push, as the two exact branches win for the other
// alternatives. A new alternative with a `to_json` of its own would land there without a compile
// error.
Json SessionOutcome::to_json() const {
    return std::visit(Overloaded{
                          [&](const ReadSession& read) { return read_session_json(read, file); },
                          [&](const UnreadSession& unread) { return unread_session_json(unread, file); },
                          [&](const auto& pushed) {
                              Json result = pushed.to_json();
                              if (file) {
                                  result["file"] = *file;
                              }
                              return result;
                          },
                      },
                      detail);
}

// A path may hold bytes that are not UTF-8, which JSON text cannot carry, so it is decoded lossily
// before it is stored as the file.
SessionOutcome unread_session(const sessions::DiscoveredSession& entry, const sessions::SessionError& error) {
    return {UnreadSession{error.skipped, entry.session_id, error.message, error.hint},
            http::decode_utf8_lossy(entry.path)};
}

// The six counts need not add up to the number of results, because ready sessions are counted
// nowhere: two ready sessions and one skipped give `skipped` 1 and 0 for the rest.
SessionCounts count_sessions(std::span<const SessionOutcome> results) {
    SessionCounts counts;
    for (const SessionOutcome& result : results) {
        switch (result.action()) {
            case PushAction::Created:
                ++counts.created;
                break;
            case PushAction::Appended:
                ++counts.appended;
                break;
            case PushAction::Reconciled:
                ++counts.reconciled;
                break;
            case PushAction::Unchanged:
                ++counts.unchanged;
                break;
            case PushAction::Skipped:
                ++counts.skipped;
                break;
            case PushAction::Failed:
                ++counts.failed;
                break;
            case PushAction::Ready:
                break;
        }
    }
    return counts;
}

// Keeps the order of the results and stops once the limit is reached. With a limit of 2 and
// failures at the first, fourth and sixth result, the lines of the first and fourth come back and
// the loop ends at the fifth. A limit of 0 gives no lines.
std::vector<std::string> failed_session_lines(std::span<const SessionOutcome> results, std::size_t max_lines) {
    std::vector<std::string> lines;
    for (const SessionOutcome& result : results) {
        if (lines.size() >= max_lines) {
            break;
        }
        // Both views point into `result` and are copied into the line before the loop moves on.
        std::string_view session_id;
        std::string_view error;
        if (const auto* read = std::get_if<ReadSession>(&result.detail); read != nullptr && read->error) {
            session_id = read->session_id;
            error = *read->error;
        } else if (const auto* unread = std::get_if<UnreadSession>(&result.detail);
                   unread != nullptr && !unread->skipped) {
            session_id = unread->session_id;
            error = unread->message;
        } else {
            continue;
        }
        lines.push_back("  ! " + (result.file ? *result.file : std::string(session_id)) + ": " + std::string(error));
    }
    return lines;
}

// A preview does not ask for it even with `distill` set, and neither does an applied sync that
// left its threads as they were.
bool SyncReport::analysis_requested() const {
    return apply && distill && counts.synced() > 0;
}

// Reads `counts` as stored and does not count again: a report filled in without `count_sessions`
// would show zeros beside its results.
Json SyncReport::to_json() const {
    Json report = Json::object();
    // A line per session: the largest value a sync makes.
    const JsonReleasedOnError released(report);
    // Skipped sessions leave the status at "success"; one failed session is enough to change it.
    report["status"] = counts.failed > 0 ? "partial_failure" : "success";
    report["client"] = client;
    if (storage) {
        report["storage"] = *storage;
    }
    report["apply"] = apply;
    report["distill"] = distill;
    report["analysis_requested"] = analysis_requested();
    if (project_path) {
        report["project_path"] = *project_path;
    }
    report["count"] = results.size();
    report["created"] = counts.created;
    report["appended"] = counts.appended;
    report["reconciled"] = counts.reconciled;
    // The branches differ in order as well as in members, because the order of assignment is the
    // order of printing.
    if (storage) {
        report["unchanged"] = counts.unchanged;
        report["failed"] = counts.failed;
    } else {
        report["failed"] = counts.failed;
        report["skipped"] = counts.skipped;
        report["unchanged"] = counts.unchanged;
    }
    // `lines` refers to a value stored inside `report`. Adding another member to `report` could
    // move its members and leave the reference dangling, so the results come last. The array gets
    // its full room first, and the rows are not moved about while it fills.
    Json& lines = report["results"] = Json::array();
    lines.get_ref<Json::array_t&>().reserve(results.size());
    for (const SessionOutcome& result : results) {
        lines.push_back(result.to_json());
    }
    return report;
}

// `storage` is kept as a view, so the text behind it has to outlive the report.
SyncReport make_sync_report(std::string client, std::optional<std::string> project_path,
                            std::optional<std::string_view> storage, bool apply, bool distill,
                            std::vector<SessionOutcome> results) {
    // Comes before the results are taken over and counted.
    stop_if_memory_ran_out();
    // The results are moved in, so the count below has to run over `report.results`; the parameter
    // no longer holds them.
    SyncReport report{std::move(client), std::move(project_path), storage, apply, distill, std::move(results), {}};
    report.counts = count_sessions(report.results);
    return report;
}

bool finish_sync_report(Context& context, const SyncReport& report, const std::optional<std::string>& space_id,
                        bool hook) {
    std::optional<Json> event;
    // Stands before the test for a hook: an applied sync run by a hook still tells the server, it
    // just prints nothing.
    if (report.apply) {
        event = report_history_sync_completed(context.client(), report.client, space_id, report.results);
    }
    if (hook) {
        return false;
    }
    if (context.json()) {
        // The guard inside `to_json` ends with that call, so the finished document gets one of its
        // own here. Without an event the "timeline_event" member is left out, not written as null.
        Json document = report.to_json();
        const JsonReleasedOnError released(document);
        if (event) {
            document["timeline_event"] = std::move(*event);
        }
        context.print_json(document);
        // Memory may have run out while it was printed, the reserve serving what the printing needed:
        // the library's destruction of the thousands of lines would then want room that is gone.
        release_json(document);
        return false;
    }
    return true;
}

// A separate step, because `finish_sync_report` does not itself turn failed sessions into an
// error.
void fail_incomplete_sync(std::size_t failed) {
    if (failed > 0) {
        throw Error("thread sync incomplete: " + std::to_string(failed) + " session(s) failed");
    }
}

}  // namespace tolv
