// `threads save`: the newest (or every, or one chosen) session of one agent application for a
// project, read and pushed into its thread one after the other; one result per session, reported at
// the end as a line or a summary, or as the JSON report.
#include <nlohmann/json.hpp>

#include "commands/threads/capture_launch.h"
#include "commands/threads/session_commands.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/space/resolve_space.h"
#include "sessions/common/listing.h"
#include "sessions/common/paths.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "sessions/session_sources.h"
#include "sync/checkpoint_push.h"
#include "command_kit/provenance.h"
#include "sync/session_push.h"
#include "sync/sync_report.h"

namespace tolv {
namespace {

// The report's first keys; its failure forms add to them.
Json save_report(std::string_view status, std::string_view client, const std::string& project_path,
                 const std::string& mode, std::span<const SessionOutcome> results) {
    // The caller picks the status and may add keys to the returned object. With no results yet,
    // "results" is still present as an empty array.
    Json report = Json::object();
    report["status"] = status;
    report["client"] = client;
    report["project_path"] = project_path;
    report["persist_mode"] = mode;
    // Refers to the array inside the report, so no other key may be added to the report until the
    // loop is done: an insertion could move the array.
    Json& lines = report["results"] = Json::array();
    for (const SessionOutcome& result : results) {
        lines.push_back(result.to_json());
    }
    return report;
}

// Ends the command with status 1 in both modes. JSON mode prints the object as given and ignores
// message and hint, so a caller has to put those into the object itself.
[[noreturn]] void save_failed(Context& context, Json report_or_object, const std::string& message,
                              const std::optional<std::string>& hint) {
    if (context.json()) {
        context.print_json(report_or_object);
    } else {
        context.err() << "Save Failed: " << message << '\n';
        if (hint) {
            context.err() << "  " << *hint << '\n';
        }
    }
    throw Exit{1};
}

// The line of a save of one session.
void print_saved(TextOut& out, const SessionOutcome& result) {
    if (const auto* unread = std::get_if<UnreadSession>(&result.detail)) {
        // Save refuses a session its reader could not read: a line not pushed was skipped.
        out << "Save Skipped: " << unread->message << '\n';
        if (unread->hint) {
            out << "  " << *unread->hint << '\n';
        }
        return;
    }
    // The unread case has returned above, so the outcome is one that went through a push; the
    // pointer is dereferenced on that ground.
    const PushOutcome& push = *result.pushed();
    switch (push.action) {
        case PushAction::Created:
            out << "Created: " << push.thread_id << " (" << push.message_count.value_or(0) << " messages)\n";
            break;
        case PushAction::Unchanged:
            out << "Unchanged: " << push.thread_id << " (all " << push.message_count.value_or(0)
                << " messages already synced)\n";
            break;
        case PushAction::Skipped:
            // Another process holds the session's checkpoint.
            out << "Save Skipped: capture_in_progress\n";
            break;
        // Whatever is not created, unchanged or skipped prints as an update. A count the push did
        // not report shows as 0.
        default:
            out << "Updated: " << push.thread_id << " (+" << push.messages_added.value_or(0) << " messages)\n";
    }
}

// Only a single result gets its own line. Several are summed up, and so is an empty listing, which
// prints "ok Processed 0 sessions".
void print_save_text(Context& context, const std::vector<SessionOutcome>& results) {
    TextOut& out = context.out();
    if (results.size() == 1) {
        print_saved(out, results.front());
        return;
    }
    const SessionCounts counts = count_sessions(results);
    out << "ok Processed " << results.size() << " sessions: " << counts.created << " created, " << counts.appended
        << " updated, " << counts.unchanged << " unchanged, " << counts.skipped << " skipped\n";
}

using Listing = sessions::SessionResult<std::vector<sessions::DiscoveredSession>>;

// One exact transcript file replaces the listing.
Listing list_sessions_to_save(const sessions::SessionIo& io, const std::string& client, const std::string& project_path,
                              const cli::ThreadSaveArgs& args) {
    // Without a file, the project, mode and session id choose the sessions. With one, project and
    // mode have no part in the choice, and a session id not given is passed as an empty string.
    if (!args.session_file) {
        return sessions::discover_sessions(
            io, client, {.project = project_path, .mode = args.mode, .session_id = args.session_id, .session_dirs = {}});
    }
    auto entry = sessions::session_entry_from_file(io.fs, *args.session_file, args.session_id.value_or(""));
    if (auto* error = std::get_if<sessions::SessionError>(&entry)) {
        return std::move(*error);
    }
    // Wrapped as a list of one, so the caller's loop needs no special case for a chosen file.
    return std::vector{std::move(std::get<sessions::DiscoveredSession>(entry))};
}

}  // namespace

// Settles the space, the application and the project path first, so that a bad argument stops the
// command before any session is listed or pushed. Each listed session then takes one of two
// routes: the checkpointed push, which is given the transcript path, or a full parse followed by a
// push of the parsed session.
void threads_save(const cli::ThreadSaveArgs& args, Context& context) {
    const ApiClient& api = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, api);
    const std::string client = checked_session_client(context, args.source_app, SessionCommand::Save);
    // Dereferenced without a test: it relies on checked_session_client having let through only
    // names that have a source.
    const sessions::SessionSource& source = *sessions::find_session_source(client);
    if (args.checkpointed) {
        if (!source.checkpointed) {
            throw Error("checkpointed automatic capture is not yet available for " + client +
                        "; use the normal save path");
        }
    }
    const std::string project_path = normalize_project_path(args.project, context.env(), context.fs());
    require_existing_path(context, project_path);
    const std::string project_name(sessions::last_path_component(project_path));
    // io is a reference obtained from this object, so it has to live until the last session is
    // read.
    SessionReading reading(context);
    const sessions::SessionIo& io = reading.io();

    auto found = list_sessions_to_save(io, client, project_path, args);
    // A failed listing ends the command with nothing pushed. Its report has an empty result list
    // and a hint key that is null when there is no hint.
    if (auto* error = std::get_if<sessions::SessionError>(&found)) {
        Json report = save_report("error", client, project_path, args.mode, {});
        report["error"] = error->message;
        report["hint"] = error->hint ? Json(*error->hint) : Json(nullptr);
        save_failed(context, std::move(report), error->message, error->hint);
    }
    const auto listing = std::move(std::get<std::vector<sessions::DiscoveredSession>>(found));

    std::vector<SessionOutcome> results;
    // One session at a time in listing order. A fatal error stops the loop, but sessions pushed
    // before it stay pushed.
    for (std::size_t index = 0; index < listing.size(); ++index) {
        const sessions::DiscoveredSession& entry = listing[index];
        if (args.checkpointed) {
            const Json provenance = agent_provenance_metadata(args.agent_id, client, args.host_agent_id, context.env());
            // Two versions are kept: provenance alone, and a copy that may also hold the summary.
            // The summary goes only with the first listed session; with three sessions, the second
            // and third get plain provenance in both.
            Json metadata = provenance;
            if (index == 0 && args.summary) {
                metadata["user_summary"] = *args.summary;
            }
            // The request holds pointers to metadata and provenance, which are locals of this
            // iteration and outlive the call.
            CheckpointedOutcome pushed =
                push_session_checkpointed(context, io,
                                          {.project_name = project_name,
                                           .project_path = project_path,
                                           .transcript_path = entry.path,
                                           .session_id = entry.session_id,
                                           .session_metadata = &metadata,
                                           .provenance = &provenance,
                                           .space_id = space_id,
                                           .history_metadata = nullptr,
                                           .batch_size = args.checkpoint_batch_size,
                                           .wait_for_lease = is_capture_job_run(context.env())});
            results.push_back({std::move(pushed), path_file_text(entry.path)});
            continue;
        }
        auto imported = sessions::import_session_file(
            io, client, {.path = entry.path, .truncate = args.truncate, .session_id = entry.session_id}, args.full);
        if (auto* error = std::get_if<sessions::SessionError>(&imported)) {
            // An error marked skipped costs only this session: it is recorded as unread and the
            // loop goes on. Any other parse error ends the whole save.
            if (error->skipped) {
                results.push_back(unread_session(entry, *error));
                continue;
            }
            const std::string message =
                "Failed to parse session file " + path_file_text(entry.path) + ": " + error->message;
            // Passes the results gathered so far, so the JSON report still tells which sessions
            // were handled before the failure.
            Json report = save_report("error", client, project_path, args.mode, results);
            report["error"] = message;
            save_failed(context, std::move(report), message, std::nullopt);
        }
        sessions::ImportedSession& session = std::get<sessions::ImportedSession>(imported);
        // A source that also reads child sessions can yield a session with a source name of its
        // own, which then goes into the provenance. Has to be taken before the session is moved
        // into the push.
        const std::string source_app = source.reads_child_sessions ? session.source : client;
        const Json provenance = agent_provenance_metadata(args.agent_id, source_app, args.host_agent_id, context.env());
        Json metadata = provenance;
        if (index == 0 && args.summary) {
            metadata["user_summary"] = *args.summary;
        }
        // thread_metadata may carry the summary, merge_metadata never does. Both are pointers to
        // locals of this iteration.
        SessionPushOptions options{
            .project = project_name,
            .workspace = session.workspace ? *session.workspace : project_path,
            .thread_metadata = &metadata,
            .merge_metadata = &provenance,
            .session_id = entry.session_id,
            .space_id = space_id,
            .sync_metadata = nullptr,
            .idempotency_scope = std::nullopt,
        };
        // Declared outside the try block so the outcome can be stored after it. It is set whenever
        // that point is reached, because the catch block ends in save_failed, which does not
        // return.
        std::optional<PushOutcome> pushed;
        try {
            pushed = push_session_to_thread(api, std::move(session), options);
        } catch (const Error& error) {
            // Unlike the parse failure above, this object holds just the status and the error,
            // without the results of earlier sessions.
            Json object = Json::object();
            object["status"] = "error";
            object["error"] = error.messages().front();
            save_failed(context, std::move(object), error.messages().front(), std::nullopt);
        }
        results.push_back({std::move(*pushed), path_file_text(entry.path)});
    }

    // Must stay after the loop: every fatal path throws before it, so a capture job is
    // acknowledged only once all listed sessions were pushed or skipped.
    acknowledge_capture_job_run(context, args.capture_job, client, args.session_id, space_id);
    if (context.json()) {
        // The status is "success" even when sessions were skipped; the entries in results tell
        // them apart.
        context.print_json(save_report("success", client, project_path, args.mode, results));
        return;
    }
    print_save_text(context, results);
}

}  // namespace tolv
