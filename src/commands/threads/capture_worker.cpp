// `threads capture-worker`: started detached by `threads capture` with the queue's lease in hand. It
// runs the newest job of its queue as a child run of `threads save` or `threads sync --apply`, renews
// the lease while the child runs, drops that job and the older ones it found beside it once the child
// succeeded (a job queued while the child ran stays, whatever its name, and runs next), and goes on
// until the queue is empty. A child marked as a job run waits for a session's checkpoint lease that
// another run holds rather than skip the session, so that what that run had not read still goes up
// before the job leaves the queue. It prints nothing (its streams are /dev/null): what it leaves in
// the queue and its exit code are its report.
#include "capture/capture_context.h"
#include "capture/capture_policy.h"
#include "capture/capture_queue.h"
#include "capture/checkpoint_store.h"
#include "commands/threads/capture_launch.h"
#include "commands/threads/threads.h"
#include "core/api/api_client.h"
#include "core/clock.h"
#include "core/config/config_dir.h"
#include "core/context.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/env.h"
#include "sessions/session_sources.h"

namespace tolv {
namespace {

void add_value(std::vector<std::string>& argv, std::string_view option, std::string_view value) {
    // One argument, so that a value beginning with "-" can never be read as an option of its own.
    argv.push_back(std::string(option) + "=" + std::string(value));
}

// Waits for the job's child, renewing the lease between polls. Throws when the child failed or the
// lease was lost; the child is never stopped.
void await_job_run(Context& context, ChildId child, const CaptureQueue& queue, const std::string& token,
                   const CaptureJob& job) {
    ProcessRunner& runner = context.runner();
    for (;;) {
        const auto status = with_context([] { return std::string("waiting for session capture"); },
                                         [&] { return runner.poll_exit(child); });
        if (status) {
            if (!status->success()) {
                throw Error("queued " + job.source_app + " capture for " + job.session_id + " exited with " +
                            status->text());
            }
            return;
        }
        heartbeat_capture_worker_lease(queue, token, context.clock());
        context.clock().sleep_for(kLeasePollInterval);
    }
}

// Where a job run is started from, in order: the path the capture that started this worker was
// started by, links kept (the worker's own argv[0]; an upgrade that switches a link to another
// version's folder and removes the old one leaves the new program there), then the program this worker
// runs, where a program is still at its path.
std::vector<std::string> job_run_programs(Context& context) {
    std::vector<std::string> programs;
    if (const auto& invoked = context.invoked_as(); invoked && invoked->starts_with('/')) {
        programs.push_back(*invoked);
    }
    try {
        std::string resolved = capture_program_path(context);
        if (programs.empty() || programs.front() != resolved) {
            programs.push_back(std::move(resolved));
        }
    } catch (const Error&) {
        if (programs.empty()) {
            throw;
        }
    }
    return programs;
}

// Runs the claimed job from the first program that does it: one that cannot be started, or that ends
// well without having taken the job from the queue (whatever else now lies at its path), hands it to
// the next; the last one's failure is the worker's, the job staying queued. A job run that fails is
// not run again: the next capture of the session does.
void run_capture_job(Context& context, const CaptureQueue& queue, const std::string& token,
                     const ClaimedCaptureJob& claimed) {
    const CaptureJob& job = claimed.job;
    const std::vector<std::string> programs = job_run_programs(context);
    for (std::size_t index = 0; index < programs.size(); ++index) {
        const std::string& program = programs[index];
        const bool last = index + 1 == programs.size();
        std::vector<std::string> argv = capture_job_argv(job, program, context.fs());
        // Just after the verb, named as the claim found it.
        argv.insert(argv.begin() + 4, std::string(kCaptureJobOption) + "=" + claimed.path.string());
        ChildId child{};
        try {
            child = with_context([&] { return tolv::context::starting_queued_capture(job.source_app, job.session_id); },
                                 [&] { return start_capture_child(context, program, argv, CaptureChild::JobRun); });
        } catch (const SpawnError&) {
            if (last) {
                throw;
            }
            continue;
        }
        await_job_run(context, child, queue, token, job);
        if (!capture_job_still_queued(claimed)) {
            return;
        }
        if (last) {
            throw Error("queued " + job.source_app + " capture for " + job.session_id + " was not run: " + program +
                        " exited with code 0 and left the job in the queue");
        }
    }
}

void drain(Context& context, const CaptureQueue& queue, std::string& token, const std::filesystem::path& policy_dir,
           const std::string& destination_id) {
    for (;;) {
        const auto claimed = claim_next_capture_job(queue, token);
        if (!claimed) {
            auto again = release_capture_worker_lease(queue, token, context.clock());
            if (!again) {
                return;
            }
            token = std::move(*again);
            continue;
        }
        if (is_automatic_capture_enabled(policy_dir, destination_id)) {
            run_capture_job(context, queue, token, *claimed);
        }
        finish_capture_job(queue, *claimed, token, context.clock());
    }
}

}  // namespace

std::vector<std::string> capture_job_argv(const CaptureJob& job, const std::string& program, const FileSystem& fs) {
    std::vector<std::string> argv{program, "--json", "t"};
    if (!job.use_sync) {
        argv.emplace_back("save");
        add_value(argv, "--from", job.source_app);
        add_value(argv, "--project", job.project);
        add_value(argv, "--session-id", job.session_id);
        if (job.transcript_path && fs.info_following(*job.transcript_path).type == FileType::Regular) {
            add_value(argv, "--session-file", *job.transcript_path);
        }
    } else {
        argv.emplace_back("sync");
        add_value(argv, "--from", job.source_app);
        argv.emplace_back("--apply");
        add_value(argv, "--session-id", job.session_id);
        if (job.all_projects) {
            argv.emplace_back("--all-projects");
        } else {
            add_value(argv, "--project", job.project);
        }
        if (job.transcript_path) {
            add_value(argv, "--session-dir", *job.transcript_path);
        }
    }
    argv.emplace_back("--truncate");
    if (const auto* source = sessions::find_session_source(job.source_app); source != nullptr && source->checkpointed) {
        argv.emplace_back("--checkpointed");
    }
    if (job.space_id) {
        add_value(argv, "--space-id", *job.space_id);
    }
    if (job.agent_id) {
        add_value(argv, "--agent-id", *job.agent_id);
    }
    if (job.host_agent_id) {
        add_value(argv, "--host-agent-id", *job.host_agent_id);
    }
    return argv;
}

std::string capture_program_path(Context& context) {
    if (auto path = context.program_path()) {
        return std::move(*path);
    }
    return with_context([] { return std::string("resolving tolv executable"); },
                        [] { return current_executable_path(); });
}

void acknowledge_capture_job_run(const std::optional<std::string>& job_file) {
    if (job_file) {
        acknowledge_capture_job(*job_file);
    }
}

bool is_capture_job_run(const Env& env) {
    return env.get(kCaptureJobRunVariable) == std::optional<std::string>("1");
}

ChildId start_capture_child(Context& context, const std::string& program, std::span<const std::string> argv,
                            CaptureChild kind) {
    const ApiClient& client = context.client();
    std::vector<EnvSetting> env{{"TOLV_API_URL", client.base_url()}, {"TOLV_API_KEY", client.api_key()}};
    if (kind == CaptureChild::JobRun) {
        env.push_back({std::string(kCaptureJobRunVariable), "1"});
    }
    return context.runner().start_detached(program, argv, env);
}

void threads_capture_worker(const cli::ThreadCaptureWorkerArgs& args, Context& context) {
    const ApiClient& client = context.client();
    if (compute_destination_identity(client.base_url(), client.api_key()) != args.destination_id) {
        throw Error("session capture destination changed before the worker started");
    }
    const CaptureQueue queue = open_capture_queue(args.queue_key, context.env());
    const auto config_dir = cli_config_dir(context.env());
    if (!config_dir) {
        throw Error("cannot resolve home directory for capture policy");
    }
    // Jobs are run as this user: a queue that someone else could write into is not drained.
    check_capture_queue_owner(queue);
    const std::filesystem::path policy_dir = capture_policy_dir(*config_dir);

    std::string token = args.lease_token;
    adopt_capture_worker_lease(queue, token);
    try {
        drain(context, queue, token, policy_dir, args.destination_id);
    } catch (const Error&) {
        drop_capture_worker_lease(queue, token);
        throw;
    }
    drop_capture_worker_lease(queue, token);
}

}  // namespace tolv
