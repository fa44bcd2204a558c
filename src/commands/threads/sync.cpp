// `threads sync`: every session of one agent application for a project (or every project), read one
// at a time and previewed, or with --apply pushed into its thread; one result per session, a failed
// session never stops the others. An applied sync then tells the server it finished.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/threads/capture_launch.h"
#include "commands/threads/devin_cloud_sync.h"
#include "commands/threads/session_commands.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/json/bounded_json.h"
#include "core/json/json_read.h"
#include "core/memory_reserve.h"
#include "core/output/quoted_literal.h"
#include "core/output/unicode_text.h"
#include "core/space/resolve_space.h"
#include "sessions/claude_code/project_dirs.h"
#include "sessions/common/listing.h"
#include "sessions/common/paths.h"
#include "sessions/discover_sessions.h"
#include "sessions/parse_session.h"
#include "sessions/session_sources.h"
#include "sync/checkpoint_push.h"
#include "sync/devin_api.h"
#include "command_kit/provenance.h"
#include "sync/session_push.h"
#include "sync/sync_report.h"

namespace tolv {
namespace {

// Both caps hold for the text output; what lies beyond them is told as a number in a closing line.
constexpr std::size_t kPreviewLines = 20;
constexpr std::size_t kFailureLines = 10;

// Applications whose sessions are not kept per project folder: without --project they sync them all.
bool syncs_every_project_by_default(const sessions::SessionSource& source, bool session_dirs) {
    // The answer picks the fallback scope in threads_sync: true gives "*", false gives ".". The
    // switch has no default label, so a compiler that warns about unhandled enumerators will point
    // here when a scope is added.
    switch (source.default_scope) {
        case sessions::DefaultScope::EveryProject:
            return true;
        case sessions::DefaultScope::EveryProjectWithSessionDirs:
            return session_dirs;
        case sessions::DefaultScope::CurrentProject:
            break;
    }
    return false;
}

// The session named by a Devin hook's payload on standard input.
std::string hook_session_id(Context& context) {
    const std::optional<std::string> text = read_stream_capped(context.in(), kWholeInputCap);
    Json payload;
    try {
        payload = parse_outside_json(text.value_or(""));
    } catch (const Error& error) {
        // Keeps the parser's first message and puts in front of it which input was bad, since the
        // user did not type this text.
        throw Error("invalid Devin hook payload: " + error.messages().front());
    }
    const auto session_id = json_member_text(payload, "session_id");
    // A blank id counts as missing, because it could not name one session.
    if (!session_id || is_blank(*session_id)) {
        throw Error("Devin hook payload is missing session_id");
    }
    return std::string(*session_id);
}

// The id and the file come from the listing entry, the rest from the session that was read.
// storage and error start out unset, as nothing has been pushed yet; sync_one fills in error when
// its push fails.
SessionOutcome ready_result(const sessions::DiscoveredSession& entry, sessions::SessionPreview session) {
    return {ReadSession{.session_id = entry.session_id,
                        .thread_id = std::move(session.thread_id),
                        .title = std::move(session.title),
                        .source = std::move(session.source),
                        .message_count = session.message_count,
                        .workspace = std::move(session.workspace),
                        .storage = std::nullopt,
                        .error = std::nullopt},
            path_text(entry.path)};
}

// The false marks the session as failed rather than skipped, and print_preview sends the two to
// different streams.
SessionOutcome failed_session_result(const sessions::DiscoveredSession& entry, const std::string& message) {
    return {UnreadSession{false, entry.session_id, message, std::nullopt}, path_text(entry.path)};
}

// Takes the preview by rvalue because its texts are moved into the result. Unlike
// failed_session_result, an unread session goes through unread_session, which gets the whole
// SessionError and not just its message.
SessionOutcome previewed_result(sessions::PreviewedSession&& previewed) {
    if (const auto* error = std::get_if<sessions::SessionError>(&previewed.preview)) {
        return unread_session(previewed.entry, *error);
    }
    return ready_result(previewed.entry, std::move(std::get<sessions::SessionPreview>(previewed.preview)));
}

// The checkpointed push reads the rollout itself, batch by batch; there is no preview on this path.
SessionOutcome sync_one_checkpointed(const cli::ThreadSyncArgs& args, Context& context, const sessions::SessionIo& io,
                                     const std::string& client, const std::optional<std::string>& space_id,
                                     const sessions::DiscoveredSession& entry) {
    // history and provenance are locals outside the try because the request below carries pointers
    // to them; they have to live until the push returns.
    const Json history = history_sync_metadata(args.distill);
    const Json provenance = agent_provenance_metadata(args.agent_id, client, args.host_agent_id, context.env());
    try {
        return {push_session_checkpointed(context, io,
                                          {.project_name = entry.project_name,
                                           .project_path = entry.project_path,
                                           .transcript_path = entry.path,
                                           .session_id = entry.session_id,
                                           .session_metadata = &provenance,
                                           .provenance = &provenance,
                                           .space_id = space_id,
                                           .history_metadata = &history,
                                           .batch_size = args.checkpoint_batch_size,
                                           .wait_for_lease = is_capture_job_run(context.env())}),
                path_text(entry.path)};
    } catch (const Error& error) {
        // Turning the Error into a result here is what lets the loop in threads_sync go on to the
        // next session.
        return failed_session_result(entry, error.chain());
    }
}

// One result per listed session of an applied (or checkpointed) sync: read it, then push it.
SessionOutcome sync_one(const cli::ThreadSyncArgs& args, Context& context, const sessions::SessionIo& io,
                        const sessions::SessionSource& source, const std::optional<std::string>& space_id,
                        const sessions::DiscoveredSession& entry) {
    const std::string client(source.name);
    if (args.checkpointed) {
        return sync_one_checkpointed(args, context, io, client, space_id, entry);
    }
    auto imported = sessions::import_session_file(
        io, client, {.path = entry.path, .truncate = args.truncate, .session_id = entry.session_id}, args.full);
    // An import error ends this session before anything is sent for it.
    if (auto* error = std::get_if<sessions::SessionError>(&imported)) {
        return unread_session(entry, *error);
    }
    sessions::ImportedSession& session = std::get<sessions::ImportedSession>(imported);
    // Built before the push because the session is moved into it; the texts are copied here so
    // that the push still has them. If the push fails, this result is the one returned, with the
    // error added, so the report still shows the thread id, title and message count of what was
    // read. ready_result stores a ReadSession, so the std::get in the handler cannot miss.
    SessionOutcome ready = ready_result(entry, {.thread_id = session.thread_id,
                                                .title = session.title,
                                                .source = session.source,
                                                .workspace = session.workspace,
                                                .message_count = session.messages.size()});
    const Json history = history_sync_metadata(args.distill);
    // An application that reads child sessions can return a session whose source is not the client
    // asked for, so the session's own source is recorded as the origin. The same name opens the
    // idempotency scope: a source "x" gives "x:history".
    const std::string source_app = source.reads_child_sessions ? session.source : client;
    const Json provenance = agent_provenance_metadata(args.agent_id, source_app, args.host_agent_id, context.env());
    // Filled in before the session is moved from, since project and workspace come out of it. The
    // metadata members are pointers to the locals above, which must outlive the push.
    SessionPushOptions options{
        .project = session.project,
        .workspace = session.workspace,
        .thread_metadata = &provenance,
        .merge_metadata = &provenance,
        .session_id = entry.session_id,
        .space_id = space_id,
        .sync_metadata = &history,
        .idempotency_scope = source_app + ":history",
    };
    try {
        return {push_session_to_thread(context.client(), std::move(session), options), path_text(entry.path)};
    } catch (const Error& error) {
        // With its causes: what failed a request (a refused connection, a time-out) is what the user can
        // act on, and its outermost message only names the request.
        std::get<ReadSession>(ready.detail).error = error.chain();
        return ready;
    }
}

// For a listing that failed as a whole, so there is no session to report on. The JSON form still
// has results as an empty array and hint as null when there is none, so both keys can be read
// without a test. It does not return, which is why callers may take the vector out of the variant
// straight after it.
[[noreturn]] void fail_listing(Context& context, const std::string& client, const std::string& project_path,
                               const sessions::SessionError& error) {
    if (context.json()) {
        Json object = Json::object();
        object["status"] = "error";
        object["client"] = client;
        object["project_path"] = project_path;
        object["results"] = Json::array();
        object["error"] = error.message;
        object["hint"] = error.hint ? Json(*error.hint) : Json(nullptr);
        context.print_json(object);
    } else {
        context.err() << "Sync Failed: " << error.message << '\n';
        if (error.hint) {
            context.err() << "  " << *error.hint << '\n';
        }
    }
    throw Exit{1};
}

// The count of sessions and the first of their results (read, or not read).
void print_preview(Context& context, const std::string& client, std::size_t count,
                   std::span<const SessionOutcome> results) {
    // count is passed apart from results because a text preview builds no more results than it
    // shows. For 35 sessions the caller passes 35 and 20 results, and the output ends with "... 15
    // more".
    TextOut& out = context.out();
    out << "Preview \u2014 " << count << ' ' << client
        << " session(s). No changes made; re-run with --apply to import.\n";
    const std::string no_file;
    for (std::size_t i = 0; i < results.size() && i < kPreviewLines; ++i) {
        const SessionOutcome& result = results[i];
        // A named empty string makes both arms lvalues, so file refers to a string that already
        // exists and nothing is copied per line.
        const std::string& file = result.file ? *result.file : no_file;
        if (const auto* unread = std::get_if<UnreadSession>(&result.detail)) {
            // A skipped session is an expected outcome and stays in the list on stdout; a failed
            // one goes to stderr, so redirecting stdout does not hide it.
            if (unread->skipped) {
                out << "  - " << file << ": " << unread->message << '\n';
            } else {
                context.err() << "  ! " << file << ": " << unread->message << '\n';
            }
        } else if (const auto* read = std::get_if<ReadSession>(&result.detail)) {
            // A title may carry a project folder's name, which may hold a line break: shown escaped so
            // the line stays one; the thread's stored title is not touched.
            out << "  " << read->thread_id << " (" << read->message_count << " messages) "
                << one_line_field(read->title) << '\n';
        }
    }
    if (count > kPreviewLines) {
        out << "  ... " << count - kPreviewLines << " more; use --json for full output\n";
    }
}

void print_applied(Context& context, const SessionCounts& counts, std::span<const SessionOutcome> results,
                   bool distill) {
    // One failure replaces the whole success summary: the counts of created and updated threads
    // are not printed, and nothing goes to stdout. The caller deals with the exit status
    // afterwards through fail_incomplete_sync.
    if (counts.failed > 0) {
        TextOut& err = context.err();
        err << "Sync Finished With Errors: " << counts.failed << " session(s) failed\n";
        for (const std::string& line : failed_session_lines(results, kFailureLines)) {
            err << line << '\n';
        }
        // With 13 failures the closing line reads "... 3 more failure(s)".
        if (counts.failed > kFailureLines) {
            err << "  ... " << counts.failed - kFailureLines << " more failure(s)\n";
        }
        err << "  Re-run with --json for complete per-session diagnostics.\n";
        return;
    }
    TextOut& out = context.out();
    // Appended and reconciled threads are told as one number: 2 appended and 1 reconciled read as
    // "3 updated".
    out << "Synced: " << counts.created << " created, " << counts.appended + counts.reconciled << " updated, "
        << counts.unchanged << " unchanged\n";
    // The notes below speak about messages that were synced, so they are left out when the run
    // synced none.
    if (counts.synced() == 0) {
        return;
    }
    if (distill) {
        out << "Background review requested for newly synced messages; durable Memories are extracted only when "
               "the bounded review finds useful evidence.\n";
    } else {
        out << "Historical sync makes conversations searchable without spending model usage on automatic Memory "
               "extraction.\n"
            << "  Re-run with --apply --distill to review only new messages, or run 'tolv t distill <thread-id>'.\n";
    }
}

}  // namespace

// Arguments are checked before any session is read. A configured cloud sync then returns early,
// and a text preview returns once printed; the other runs collect their results into one report,
// which decides what is printed and whether the run fails.
void threads_sync(const cli::ThreadSyncArgs& args, Context& context) {
    const ApiClient& api = context.client();
    const std::optional<std::string> space_id = resolve_space(args.space, args.space_id, api);
    const std::string client = checked_session_client(context, args.source_app, SessionCommand::Sync);
    // Dereferenced without a test because checked_session_client has either thrown or returned a
    // supported client's canonical name. This relies on each supported client having an entry
    // among the sources.
    const sessions::SessionSource& source = *sessions::find_session_source(client);
    if (args.checkpointed && !source.checkpointed) {
        throw Error("checkpointed automatic capture is not yet available for " + client + "; use the normal sync path");
    }
    // Refused rather than ranked: the choice of project_path below tests all_projects first, so a
    // typed --project would otherwise be dropped without a word.
    if (args.all_projects && args.project) {
        const std::string message = "Use either --project or --all-projects, not both.";
        if (context.json()) {
            Json object = Json::object();
            object["status"] = "error";
            object["error"] = "conflicting_scope";
            object["message"] = message;
            context.print_json(object);
        } else {
            context.err() << "Conflicting Scope: " << message << '\n';
        }
        throw Exit{1};
    }
    // This copy selects the sessions to sync and may be replaced by the hook's id. The
    // acknowledgements below pass args.session_id, the id as given on the command line, so the two
    // must not be merged.
    std::optional<std::string> session_id = args.session_id;
    // Standard input is read only for an application whose session id comes from a hook; for
    // others --hook-stdin leaves it unread here.
    if (source.session_from_hook && args.hook_stdin) {
        session_id = hook_session_id(context);
    }
    if (source.cloud_sync) {
        // Without a cloud configuration in the environment, control falls through to the local
        // listing below. This stands before the project path is worked out, so a cloud sync is not
        // refused for a folder that does not exist here.
        if (const auto config = devin_cloud_config_from_env(context.env())) {
            thread_sync_devin(args, context, *config, session_id);
            acknowledge_capture_job_run(context, args.capture_job, client, args.session_id, space_id);
            return;
        }
    }
    // The first match wins: --all-projects, then a typed --project, then "*" for an application
    // that syncs everything by default, and last ".", the working folder.
    std::string project_path = args.all_projects ? "__all__"
                               : args.project    ? *args.project
                               : syncs_every_project_by_default(source, !args.session_dirs.empty()) ? "*"
                                                                                                   : ".";
    if (!sessions::names_all_projects(project_path)) {
        project_path = normalize_project_path(project_path, context.env(), context.fs());
        require_existing_path(context, project_path);
    }

    // The listing and every session read after it decode each Claude Code project folder once.
    const sessions::ClaudeProjectDirMemo memo;
    // One object serves the listing and the later reads, so a warning already told while listing
    // is not repeated. io is a reference into it, so it has to live until the last session is
    // read.
    SessionReading reading(context);
    const sessions::SessionIo& io = reading.io();
    const sessions::DiscoveryRequest request{
        .project = project_path, .mode = "all", .session_id = session_id, .session_dirs = args.session_dirs};
    std::vector<SessionOutcome> results;
    if (!args.apply && !args.checkpointed) {
        // A preview keeps a line per session, and reads each session in the listing's pass where it can.
        auto found = sessions::preview_sessions(io, client, request,
                                                {.truncate = args.truncate, .full = args.full, .limit = args.limit});
        if (auto* error = std::get_if<sessions::SessionError>(&found)) {
            fail_listing(context, client, project_path, *error);
        }
        auto& previews = std::get<std::vector<sessions::PreviewedSession>>(found);
        // A text preview ends in this branch, without a report and without an acknowledgement.
        // With --json or a hook on standard input, all previews are converted, because
        // finish_sync_report needs the full results.
        if (!context.json() && !args.hook_stdin) {
            // The text shows the count and the first results: only those are made.
            for (std::size_t i = 0; i < previews.size() && i < kPreviewLines; ++i) {
                // Previews past the first 20 are left unconverted; they still count in
                // previews.size().
                results.push_back(previewed_result(std::move(previews[i])));
            }
            print_preview(context, client, previews.size(), results);
            return;
        }
        results.reserve(previews.size());
        for (sessions::PreviewedSession& previewed : previews) {
            stop_if_memory_ran_out();
            results.push_back(previewed_result(std::move(previewed)));
        }
    } else {
        auto found = sessions::discover_sessions(io, client, request);
        if (auto* error = std::get_if<sessions::SessionError>(&found)) {
            fail_listing(context, client, project_path, *error);
        }
        auto& listing = std::get<std::vector<sessions::DiscoveredSession>>(found);
        // Cut before any session is read, so the limit saves the reading as well as the pushing.
        // With a limit of 5 and 12 sessions listed, the first 5 in listing order are synced. The
        // preview branch passes its limit to preview_sessions instead.
        if (args.limit && listing.size() > *args.limit) {
            listing.resize(*args.limit);
        }
        results.reserve(listing.size());
        for (const sessions::DiscoveredSession& entry : listing) {
            // Between sessions a run whose memory ran out stops, before it reads the next.
            stop_if_memory_ran_out();
            results.push_back(sync_one(args, context, io, source, space_id, entry));
        }
    }

    // results is moved into the report, so everything below has to read report.results.
    const SyncReport report =
        make_sync_report(client, project_path, std::nullopt, args.apply, args.distill, std::move(results));
    // True means the text output is still to be printed here; on false the printing below is
    // passed over, but the failure check and the acknowledgement still run.
    if (finish_sync_report(context, report, space_id, args.hook_stdin)) {
        if (!args.apply) {
            // A preview lists what would fail; it changed nothing, so it succeeds.
            print_preview(context, client, report.results.size(), report.results);
            return;
        }
        print_applied(context, report.counts, report.results, args.distill);
    }
    // Stands before the acknowledgement so that an exception thrown here for failed sessions keeps
    // the capture job from being acknowledged as finished.
    fail_incomplete_sync(report.counts.failed);
    acknowledge_capture_job_run(context, args.capture_job, client, args.session_id, space_id);
}

}  // namespace tolv
