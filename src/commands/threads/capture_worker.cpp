// `threads capture-worker`: started detached by `threads capture` with the queue's lease in hand. It
// runs the newest job of its queue as a child run of `threads save` or `threads sync --apply`, renews
// the lease while the child runs, drops that job and the older ones it found beside it once the child
// succeeded (a job queued while the child ran stays, whatever its name, and runs next), and goes on
// until the queue is empty. A child marked as a job run waits for a session's checkpoint lease that
// another run holds rather than skip the session, so that what that run had not read still goes up
// before the job leaves the queue. It prints nothing (its streams are /dev/null): what it leaves in
// the queue, the note of why it failed beside it (for `doctor`) and its exit code are its report.
#include <algorithm>
#include <exception>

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

// Waits for the job's child, renewing the lease between polls, and says how it ended. Throws when the
// lease was lost; the child is never stopped.
ExitStatus await_job_run(Context& context, ChildId child, const CaptureQueue& queue, const std::string& token) {
    ProcessRunner& runner = context.runner();
    for (;;) {
        const auto status = with_context([] { return std::string("waiting for session capture"); },
                                         [&] { return runner.poll_exit(child); });
        if (status) {
            return *status;
        }
        heartbeat_capture_worker_lease(queue, token, context.clock());
        context.clock().sleep_for(kLeasePollInterval);
    }
}

// Where a job run is started from, in order: the path the capture that started this worker was
// started by, links kept (the worker's own argv[0]; an upgrade that switches a link to another
// version's folder and removes the old one leaves the new program there), then the program this worker
// runs, where a program is still at its path (else `unresolved` holds why not).
std::vector<std::string> job_run_programs(Context& context, std::exception_ptr& unresolved) {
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
        unresolved = std::current_exception();
    }
    return programs;
}

// The job run of `program`, handed the claimed job file or (`handed_job` false) started as a worker
// of an older build starts it, and how it ended; none when it could not be started (`unstarted` then
// holds why).
std::optional<ExitStatus> run_job_from(Context& context, const CaptureQueue& queue, const std::string& token,
                                       const ClaimedCaptureJob& claimed, const std::string& program, bool handed_job,
                                       std::exception_ptr& unstarted) {
    const CaptureJob& job = claimed.job;
    std::vector<std::string> argv = capture_job_argv(job, program, context.fs());
    if (handed_job) {
        // Just after the verb, named as the claim found it.
        argv.insert(argv.begin() + 4, std::string(kCaptureJobOption) + "=" + claimed.path.string());
    }
    ChildId child{};
    try {
        child = with_context([&] { return tolv::context::starting_queued_capture(job.source_app, job.session_id); },
                             [&] { return start_capture_child(context, program, argv, CaptureChild::JobRun); });
    } catch (const SpawnError&) {
        unstarted = std::current_exception();
        return std::nullopt;
    }
    return await_job_run(context, child, queue, token);
}

Error job_run_failed(const CaptureJob& job, const ExitStatus& status) {
    return Error("queued " + job.source_app + " capture for " + job.session_id + " exited with " + status.text());
}

// A command line the program refused (exit code 2) ran nothing: a build from before job runs were
// handed their job file refuses that option.
bool refused_command_line(const ExitStatus& status) {
    return !status.signaled && status.number == 2;
}

// Runs the claimed job from the first program that does it. One that cannot be started, that ends
// well without having taken the job from the queue (whatever else now lies at its path), or that
// refuses the command line hands it to the next. Where none of them could be started at all (an
// upgrade removed both), the `tolv` that PATH leads to comes last. Where no program took the job and
// one refused the command line, that one runs it as an older build's worker would, without the job
// file, and its success is taken as the job done. A job run that started and failed otherwise is the
// worker's failure, the job staying queued: the next capture of the session runs it again.
void run_capture_job(Context& context, const CaptureQueue& queue, const std::string& token,
                     const ClaimedCaptureJob& claimed) {
    const CaptureJob& job = claimed.job;
    std::exception_ptr unstarted;
    std::vector<std::string> programs = job_run_programs(context, unstarted);
    bool started = false;
    bool looked_on_path = false;
    std::optional<std::string> left_by;
    std::optional<std::string> refused_by;
    for (std::size_t index = 0;; ++index) {
        if (index == programs.size()) {
            if (started || looked_on_path) {
                break;
            }
            looked_on_path = true;
            // The program's own name: where the hook's path and this worker's program are gone, the
            // installation that replaced them is most likely the one its user's PATH leads to.
            const auto other = find_on_path("tolv", context.env(), context.fs());
            if (!other || std::find(programs.begin(), programs.end(), *other) != programs.end()) {
                break;
            }
            programs.push_back(*other);
        }
        const std::string program = programs[index];
        if (const auto status = run_job_from(context, queue, token, claimed, program, true, unstarted)) {
            started = true;
            if (status->success()) {
                if (!capture_job_still_queued(claimed)) {
                    return;
                }
                left_by = program;
            } else if (refused_command_line(*status)) {
                refused_by = refused_by.value_or(program);
            } else {
                throw job_run_failed(job, *status);
            }
        }
    }
    if (refused_by) {
        const auto status = run_job_from(context, queue, token, claimed, *refused_by, false, unstarted);
        if (!status) {
            std::rethrow_exception(unstarted);
        }
        if (!status->success()) {
            throw job_run_failed(job, *status);
        }
        return;
    }
    if (left_by) {
        throw Error("queued " + job.source_app + " capture for " + job.session_id + " was not run: " + *left_by +
                    " exited with code 0 and left the job in the queue");
    }
    if (!unstarted) {
        throw Error("resolving tolv executable");
    }
    std::rethrow_exception(unstarted);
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

void acknowledge_capture_job_run(Context& context, const std::optional<std::string>& job_file, std::string_view source,
                                 const std::optional<std::string>& session_id,
                                 const std::optional<std::string>& space_id) {
    if (!job_file) {
        return;
    }
    if (!session_id) {
        throw Error(*job_file + " is not a capture queue item of this session");
    }
    CaptureJob job;
    job.source_app = source;
    job.session_id = *session_id;
    job.space_id = space_id;
    const ApiClient& client = context.client();
    const std::string destination = compute_destination_identity(client.base_url(), client.api_key());
    acknowledge_capture_job(open_capture_queue(capture_queue_key(job, destination), context.env()), *job_file);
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
    const std::filesystem::path policy_dir = capture_policy_dir(*config_dir);

    std::string token = args.lease_token;
    adopt_capture_worker_lease(queue, token);
    try {
        // Jobs are run as this user: a queue that someone else could write into is not drained. The
        // lease it was handed goes with the refusal, so that the first capture after the folder was
        // set right starts a worker rather than wait for the lease to go stale.
        check_capture_queue_owner(queue);
        drain(context, queue, token, policy_dir, args.destination_id);
    } catch (const Error& error) {
        drop_capture_worker_lease(queue, token);
        note_capture_worker_failure(queue, error.chain(), context.clock(), context.process_running());
        throw;
    }
    drop_capture_worker_lease(queue, token);
    clear_capture_worker_failure(queue);
}

}  // namespace tolv
