// `threads capture`: run from an agent host's hook on every turn, so it only queues the session's
// capture and, when no worker drains that queue yet, starts one detached; the import itself happens
// in the worker's child run. It sends no request unless a Space name needs the roster.
#include <nlohmann/json.hpp>

#include "capture/capture_policy.h"
#include "capture/capture_queue.h"
#include "commands/threads/capture_launch.h"
#include "commands/threads/session_commands.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/config/config_dir.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/output/unicode_text.h"
#include "core/signal_give_back.h"
#include "core/env.h"
#include "core/process/child_process.h"
#include "core/space/resolve_space.h"
#include "sessions/session_sources.h"

namespace tolv {
namespace {

std::string capture_sources() {
    std::string list;
    for (const auto name : sessions::SUPPORTED_CLIENTS) {
        if (!list.empty()) {
            list += ", ";
        }
        list += name;
    }
    return list;
}

// The path the hook started this run by, links kept: argv[0] as given, or as found on PATH where it
// names no folder; none where it names no regular file.
std::optional<std::string> hook_named_path(Context& context) {
    const auto& invoked = context.invoked_as();
    if (!invoked || invoked->empty()) {
        return std::nullopt;
    }
    std::optional<std::string> path;
    if (invoked->starts_with('/')) {
        path = *invoked;
    } else if (invoked->find('/') != std::string::npos) {
        try {
            path = (std::filesystem::path(context.fs().current_dir()) / *invoked).native();
        } catch (const FileError&) {
            return std::nullopt;
        }
    } else {
        path = find_on_path(*invoked, context.env(), context.fs());
    }
    if (!path || context.fs().info_following(*path).type != FileType::Regular) {
        return std::nullopt;
    }
    return path;
}

// The path the hook named, only where it leads to the program that runs (`program`), for a parent may
// give any name. None where it leads elsewhere or nowhere.
std::optional<std::string> invoked_program_path(Context& context, const std::string& program) {
    const auto path = hook_named_path(context);
    if (!path) {
        return std::nullopt;
    }
    const FileInfo named = context.fs().info_following(*path);
    const FileInfo running = context.fs().info_following(program);
    if (running.type != FileType::Regular || named.device != running.device || named.inode != running.inode) {
        return std::nullopt;
    }
    return path;
}

// What the worker is started from, and the path it is told it was started by (its argv[0], from which
// its job runs are started first: an upgrade may have put another program there by then): the running
// program and the path the hook named where that leads to it. Where the system cannot say which
// program runs (no /proc in some sandboxes), the path the hook named is both: without it no capture
// could run there at all.
std::pair<std::string, std::string> capture_worker_program(Context& context) {
    std::string program;
    try {
        program = capture_program_path(context);
    } catch (const Error&) {
        if (auto named = hook_named_path(context)) {
            return {*named, *named};
        }
        throw;
    }
    std::string named = invoked_program_path(context, program).value_or(program);
    return {std::move(program), std::move(named)};
}

// Starts the worker that drains `key`, handing it the lease `token` (`capture_worker_program`). Its
// command line carries no secret: the key travels in its environment only.
void spawn_capture_worker(Context& context, const std::string& key, const std::string& token,
                          const std::string& destination_id) {
    const auto started_from = capture_worker_program(context);
    const std::string& program = started_from.first;
    const std::string& named = started_from.second;
    const std::vector<std::string> argv{named,     "--json",        "t",   "capture-worker", "--queue-key", key,
                                        "--lease-token", token, "--destination-id", destination_id};
    with_context([] { return std::string("starting session capture worker"); },
                 [&] { start_capture_child(context, program, argv, CaptureChild::Worker); });
}

}  // namespace

void threads_capture(const cli::ThreadCaptureArgs& args, Context& context) {
    const std::string source(sessions::canonical_client_name(args.source_app));
    if (!sessions::is_supported_client(source)) {
        throw Error("invalid capture source '" + args.source_app + "'; expected one of: " + capture_sources());
    }
    if (is_blank(args.session_id)) {
        throw Error("automatic capture requires a non-empty session id");
    }
    const ApiClient& client = context.client();
    const std::string destination_id = compute_destination_identity(client.base_url(), client.api_key());
    const auto config_dir = cli_config_dir(context.env());
    if (!config_dir) {
        throw Error("cannot resolve home directory for capture policy");
    }
    if (!is_automatic_capture_enabled(capture_policy_dir(*config_dir), destination_id)) {
        context.emit(
            [&] {
                Json skipped = Json::object();
                skipped["status"] = "skipped";
                skipped["reason"] = "automatic_capture_disabled";
                skipped["source"] = source;
                skipped["session_id"] = args.session_id;
                return skipped;
            },
            [](TextOut& out) { out << "Automatic capture is disabled for this destination.\n"; });
        return;
    }

    CaptureJob job;
    job.source_app = source;
    job.session_id = args.session_id;
    job.project = normalize_project_path(args.project, context.env(), context.fs());
    if (args.transcript_path && !is_blank(*args.transcript_path)) {
        job.transcript_path = absolute_path_text(*args.transcript_path, context.env(), context.fs());
    }
    job.use_sync = args.sync;
    job.all_projects = args.all_projects;
    job.space_id = resolve_space(args.space, args.space_id, client);
    job.agent_id = args.agent_id;
    job.host_agent_id = args.host_agent_id;

    const EnqueuedCaptureJob queued =
        enqueue_capture_job(job, destination_id, context.env(), context.clock(), context.process_running());
    const bool started = queued.lease_token.has_value();
    if (started) {
        try {
            // Once the worker runs, the lease is its own: no interrupt of this command between the
            // start and the hand-over removes it.
            const SignalsDeferred handing_over;
            spawn_capture_worker(context, queued.queue.key, *queued.lease_token, destination_id);
            hand_over_capture_worker_lease(queued.queue);
        } catch (const Error&) {
            // The job stays queued; the lease goes, so that the next capture of this session starts a worker.
            drop_capture_worker_lease(queued.queue, *queued.lease_token);
            throw;
        }
    }
    context.emit(
        [&] {
            Json enqueued = Json::object();
            enqueued["status"] = "enqueued";
            enqueued["source"] = source;
            enqueued["session_id"] = args.session_id;
            enqueued["queue_key"] = queued.queue.key;
            enqueued["worker_started"] = started;
            enqueued["coalesced"] = !started;
            return enqueued;
        },
        [&](TextOut& out) {
            if (started) {
                out << "Capture queued for " << args.session_id << ".\n";
            } else {
                out << "Capture coalesced with the active worker for " << args.session_id << ".\n";
            }
        });
}

}  // namespace tolv
