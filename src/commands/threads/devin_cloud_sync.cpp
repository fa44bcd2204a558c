// The Devin Cloud branch of `threads sync`: the sessions read from the Devin API (sync/devin_api.h),
// then previewed or pushed one by one into the memory server's threads.
#include "commands/threads/devin_cloud_sync.h"

#include <nlohmann/json.hpp>

#include "core/context.h"
#include "core/error.h"
#include "core/memory_reserve.h"
#include "core/output/quoted_literal.h"
#include "core/space/resolve_space.h"
#include "sync/devin_api.h"
#include "command_kit/provenance.h"
#include "sync/session_push.h"
#include "sync/sync_report.h"

namespace tolv {
namespace {

// Each session read from the Devin API becomes one SessionOutcome: unreadable, previewed, pushed,
// or failed in the push. sync_one makes that choice and records an Error from the push instead of
// letting it out, so one bad session does not stop those after it. thread_sync_devin collects the
// outcomes into a single report, and the failed count is acted on only after the output.
constexpr std::size_t kPreviewLines = 20;
// Shared by the previewed sessions and the report; the idempotency scope in sync_one spells out
// its own value and does not follow this one.
constexpr std::string_view kStorage = "devin-cloud-v3";

// Takes the session by value because its parts are moved out, into the outcome or into the push.
SessionOutcome sync_one(const cli::ThreadSyncArgs& args, Context& context, DevinCloudSession session,
                        const std::optional<std::string>& space_id) {
    if (auto* error = std::get_if<sessions::SessionError>(&session.imported)) {
        return {UnreadSession{false, std::move(session.session_id), std::move(error->message), std::nullopt}, {}};
    }
    sessions::ImportedSession& imported = std::get<sessions::ImportedSession>(session.imported);
    // Built before the push, which takes imported by move: the catch below still needs the title,
    // thread id and message count.
    ReadSession ready{.session_id = session.session_id,
                      .thread_id = imported.thread_id,
                      .title = imported.title,
                      .source = "devin",
                      .message_count = imported.messages.size(),
                      .workspace = std::nullopt,
                      .storage = kStorage,
                      .error = std::nullopt};
    if (!args.apply) {
        return {std::move(ready), {}};
    }
    const Json history = history_sync_metadata(args.distill);
    const Json provenance = agent_provenance_metadata(args.agent_id, "devin", args.host_agent_id, context.env());
    // Holds pointers to history and provenance, so both must live until the push returns. The same
    // provenance serves as thread metadata and as merge metadata.
    SessionPushOptions options{
        .project = imported.project,
        .workspace = imported.workspace,
        .thread_metadata = &provenance,
        .merge_metadata = &provenance,
        .session_id = session.session_id,
        .space_id = space_id,
        .sync_metadata = &history,
        .idempotency_scope = "devin:cloud-v3",
    };
    try {
        return {push_session_to_thread(context.client(), std::move(imported), options), {}};
    } catch (const Error& error) {
        // The failed session keeps its description: one of 12 messages is reported with its title,
        // a message_count of 12 and this error text. Exceptions of types other than Error are not
        // caught here and end the whole run.
        ready.error = error.chain();  // with its causes, as `threads sync` keeps them
        return {std::move(ready), {}};
    }
}

void print_text(Context& context, const SyncReport& report) {
    TextOut& out = context.out();
    if (report.apply) {
        // The first number includes the failed sessions: five results with two failures print as 5
        // synced, 2 failed.
        out << "Synced " << report.results.size() << " Devin Cloud session(s); " << report.counts.failed
            << " failed.\n";
        return;
    }
    out << "Preview \u2014 " << report.results.size()
        << " Devin Cloud session(s). No changes made; re-run with --apply to import.\n";
    // The heading gives the full count, but the list stops at the limit: of 25 sessions, the first
    // 20 get a line.
    for (std::size_t i = 0; i < report.results.size() && i < kPreviewLines; ++i) {
        // A preview's lines are read sessions, or failed ones that print as none.
        const auto* read = std::get_if<ReadSession>(&report.results[i].detail);
        // A title with a line break in it is shown escaped, as the local sessions' preview shows it.
        out << "  " << (read != nullptr ? read->thread_id : "") << " (" << (read != nullptr ? read->message_count : 0)
            << " messages) " << (read != nullptr ? one_line_field(read->title) : "") << '\n';
    }
}

}  // namespace

void thread_sync_devin(const cli::ThreadSyncArgs& args, Context& context, const DevinCloudConfig& config,
                       const std::optional<std::string>& session_id) {
    // Checked before the Devin API or the memory server is contacted.
    if (args.project || !args.session_dirs.empty()) {
        throw Error("Devin Cloud sync does not accept --project or --session-dir; unset DEVIN_API_KEY for local sync");
    }
    std::vector<DevinCloudSession> sessions =
        read_devin_cloud_sessions(context.web_transport(), config, session_id, args.limit);
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, context.client());

    std::vector<SessionOutcome> results;
    results.reserve(sessions.size());
    for (DevinCloudSession& session : sessions) {
        // Asked before each session, so a stop made here falls between two sessions, not in the
        // middle of a push.
        stop_if_memory_ran_out();
        results.push_back(sync_one(args, context, std::move(session), space_id));
    }
    // The loop has moved the contents out; this destroys what is left of the sessions before the
    // report is built.
    sessions = {};

    const SyncReport report =
        make_sync_report("devin", std::nullopt, kStorage, args.apply, args.distill, std::move(results));
    if (finish_sync_report(context, report, space_id, args.hook_stdin)) {
        print_text(context, report);
    }
    // Comes last so that the report is out before failed sessions can make the command fail.
    fail_incomplete_sync(report.counts.failed);
}

}  // namespace tolv
