// Automatic capture in process, over a real queue folder, a manual clock and the recording process
// twin: what `threads capture` prints and queues, the detached worker it starts (command line and
// environment), and the worker's drain: which job runs as which child, the 2-second polls that renew
// its lease, and what stays in the queue when something fails. Two tests run the built program's
// worker and stop it in the middle of a job, with SIGKILL and with SIGTERM: nothing is lost.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "capture/capture_policy.h"
#include "capture/capture_queue.h"
#include "commands/threads/capture_launch.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/hash/sha256.h"
#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"
#include "support/planted_leftovers.h"
#include "support/recording_process_runner.h"
#include "support/run_line.h"
#include "support/thread_created.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::names_in;
using test::RecordingProcessRunner;
using test::RunResult;

const std::string kProgram = "/opt/tolv/bin/tolv";
const std::string kUrl = "http://127.0.0.1:9";

std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

CaptureJob codex_job(std::string session = "S1") {
    CaptureJob job;
    job.source_app = "codex";
    job.session_id = std::move(session);
    job.project = "/w/app";
    return job;
}

// What a job run of the program does as it ends well: it takes the job file it was handed from the
// queue, the worker's sign that the job ran. The recorded children do the same.
void job_run_takes_its_job(const RecordingProcessRunner::Call& call, const ExitStatus& status) {
    const std::string option = std::string(kCaptureJobOption) + "=";
    for (const std::string& argument : call.argv) {
        if (status.success() && argument.starts_with(option)) {
            fs::remove(argument.substr(option.size()));
        }
    }
}

struct CaptureTest : ::testing::Test {
    CaptureTest() { runner.on_end(job_run_takes_its_job); }

    test::TempDir temp;
    test::ManualClock clock{std::chrono::system_clock::now()};
    RecordingProcessRunner runner;
    test::FakeServer server;
    const std::string destination = compute_destination_identity(kUrl, "");
    MapEnv env{{"TOLV_SESSION_CAPTURE_QUEUE_DIR", temp.file("queues")}};
    ProcessProbe process_running;  // none: the real process table
    // The path the hook started the run by; none: "tolv".
    std::optional<std::string> invoked_as;
    std::map<std::string, std::string> more_env;

    RunResult run(std::vector<std::string> args) {
        // Each run is another moment, as each capture is another process.
        clock.advance(1ms);
        test::LineOptions options;
        options.env["HOME"] = temp.file("home");
        options.env["TOLV_SESSION_CAPTURE_QUEUE_DIR"] = temp.file("queues");
        options.env["TOLV_API_URL"] = kUrl;
        options.transport = server.transport();
        options.clock = &clock;
        options.runner = &runner;
        options.program_path = kProgram;
        options.invoked_as = invoked_as;
        options.process_running = process_running;
        for (const auto& [name, value] : more_env) {
            options.env[name] = value;
        }
        return test::run_line(args, options);
    }
    RunResult capture(std::vector<std::string> args) {
        args.insert(args.begin(), {"threads", "capture"});
        return run(args);
    }
    RunResult work(const std::string& key, const std::string& token) {
        return run({"--json", "t", "capture-worker", "--queue-key", key, "--lease-token", token, "--destination-id",
                    destination});
    }
    EnqueuedCaptureJob enqueue(const CaptureJob& job) {
        clock.advance(1ms);
        return enqueue_capture_job(job, destination, env, clock, process_is_running);
    }
    fs::path queue_dir(const CaptureJob& job) const {
        return fs::path(temp.file("queues")) / capture_queue_key(job, destination);
    }
    void switch_off() {
        const fs::path marker = automatic_capture_marker_path(
            capture_policy_dir(fs::path(temp.file("home")) / ".vantorel-orvane"), destination);
        fs::create_directories(marker.parent_path());
        std::ofstream(marker) << "";
    }
    std::string first_word_of_lease(const CaptureJob& job) const {
        const std::string text = read_text(queue_dir(job) / "worker.lock");
        return text.substr(0, text.find(' '));
    }
};

TEST_F(CaptureTest, FirstCaptureStartsTheWorkerAndTheNextOneCoalesces) {
    const RunResult first = capture({"--json", "--from", "codex", "--session-id", "S1", "-p", "/w/app"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string key = capture_queue_key(codex_job(), destination);
    EXPECT_EQ(first.out, "{\n  \"status\": \"enqueued\",\n  \"source\": \"codex\",\n  \"session_id\": \"S1\",\n"
                         "  \"queue_key\": \"" + key + "\",\n  \"worker_started\": true,\n  \"coalesced\": false\n}\n");
    EXPECT_EQ(first.err, "");
    ASSERT_EQ(runner.calls().size(), 1u);
    const auto& call = runner.calls()[0];
    EXPECT_TRUE(call.detached);
    EXPECT_EQ(call.program, kProgram);
    EXPECT_EQ(call.argv, (std::vector<std::string>{kProgram, "--json", "t", "capture-worker", "--queue-key", key,
                                                   "--lease-token", first_word_of_lease(codex_job()),
                                                   "--destination-id", destination}));
    // Without a key the worker still gets the variable, empty, and so the same destination.
    EXPECT_EQ(call.env, (std::vector<EnvSetting>{{"TOLV_API_URL", kUrl}, {"TOLV_API_KEY", ""}}));

    const RunResult second = capture({"--from", "codex", "--session-id", "S1", "-p", "/w/app"});
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.out, "Capture coalesced with the active worker for S1.\n");
    EXPECT_EQ(runner.calls().size(), 1u);
    const std::vector<std::string> names = names_in(queue_dir(codex_job()));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(read_text(queue_dir(codex_job()) / names[1]), serialize_capture_job(codex_job()));
    EXPECT_TRUE(server.requests().empty());
}

// A capture killed between writing its job's temporary file and the rename left it in the queue; the
// next capture of the session removes it once its process is gone. Only the job files count as jobs.
TEST_F(CaptureTest, ACaptureRemovesTheTemporaryFilesOfKilledCapturesOnly) {
    const std::string& dead = test::kDeadPid;
    const std::string& live = test::kLivePid;
    const std::string job = "pending-00000000000000000017-" + dead + ".json";
    const test::PlantedLeftovers planted{
        queue_dir(codex_job()).string(),
        {"." + job + ".tmp." + dead + ".17"},
        {"." + job + ".tmp." + live + ".17", job + ".tmp." + dead + ".17", "." + job + ".tmp." + dead + ".17.bak",
         "." + job + ".tmp." + dead, "." + job + ".tmp.x" + dead + ".17", "..tmp." + dead + ".17"}};
    planted.plant();
    process_running = test::only_live_writer_runs;
    const RunResult run = capture({"--from", "codex", "--session-id", "S1", "-p", "/w/app"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Capture queued for S1.\n");
    EXPECT_EQ(planted.remaining(), planted.kept);
    EXPECT_EQ(names_in(queue_dir(codex_job())).size(), planted.kept.size() + 2);  // the job and the worker's lease
}

TEST_F(CaptureTest, TheJobHoldsTheCanonicalSourceAndTheValuesAsTyped) {
    const RunResult run = capture({"--from", " google-antigravity", "--session-id", " s 1 ", "-p", "/w/app/.",
                                   "--transcript-path", "/t/x.jsonl", "--sync", "--all-projects", "--space-id",
                                   "ws-1", "--agent-id=-a", "--host-agent-id", "h"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Capture queued for  s 1 .\n");
    CaptureJob expected;
    expected.source_app = "antigravity";
    expected.session_id = " s 1 ";
    expected.project = "/w/app";
    expected.transcript_path = "/t/x.jsonl";
    expected.use_sync = true;
    expected.all_projects = true;
    expected.space_id = "ws-1";
    expected.agent_id = "-a";
    expected.host_agent_id = "h";
    const std::vector<std::string> names = names_in(queue_dir(expected));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(parse_capture_job(read_text(queue_dir(expected) / names[0])), expected);
    // A blank transcript path counts as none.
    const RunResult blank = capture({"--from", "codex", "--session-id", "S2", "-p", "/w/app", "--transcript-path", ""});
    ASSERT_EQ(blank.code, 0) << blank.err;
    const std::vector<std::string> blank_names = names_in(queue_dir(codex_job("S2")));
    EXPECT_EQ(parse_capture_job(read_text(queue_dir(codex_job("S2")) / blank_names[0])), codex_job("S2"));
    // The project is kept in its plain spelling; a transcript path, a file to open, keeps its ".." steps.
    const RunResult spelled = capture({"--from", "codex", "--session-id", "S3", "-p", "/w/x/../app/",
                                       "--transcript-path", "/t/up/../x.jsonl"});
    ASSERT_EQ(spelled.code, 0) << spelled.err;
    CaptureJob plain = codex_job("S3");
    plain.transcript_path = "/t/up/../x.jsonl";
    const std::vector<std::string> plain_names = names_in(queue_dir(plain));
    ASSERT_EQ(plain_names.size(), 2u);
    EXPECT_EQ(parse_capture_job(read_text(queue_dir(plain) / plain_names[0])), plain);
}

TEST_F(CaptureTest, RefusalsTouchNothing) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--from", "Codex", "--session-id", "S1"},
         "error: invalid capture source 'Codex'; expected one of: antigravity, claude-code, codebuddy, workbuddy, "
         "codex, cursor, ekko, grok, gemini-cli, kimi-code, kimi-work, zcode, mimo-code, omp, opencode, pi, "
         "craft-agent, proma, hermes, devin, paseo\n"},
        {{"--json", "--from", "codex", "--session-id", " \t"},
         "error: automatic capture requires a non-empty session id\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = capture(c.args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_FALSE(fs::exists(temp.file("queues")));
    EXPECT_TRUE(runner.calls().empty());
}

TEST_F(CaptureTest, SwitchedOffItQueuesNothingAndResolvesNoSpace) {
    switch_off();
    const RunResult text = capture({"--from", "codex", "--session-id", "S1", "--space", "Nowhere"});
    EXPECT_EQ(text.code, 0);
    EXPECT_EQ(text.out, "Automatic capture is disabled for this destination.\n");
    const RunResult json = capture({"--json", "--from", "codex", "--session-id", " S1"});
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.out, "{\n  \"status\": \"skipped\",\n  \"reason\": \"automatic_capture_disabled\",\n"
                        "  \"source\": \"codex\",\n  \"session_id\": \" S1\"\n}\n");
    EXPECT_FALSE(fs::exists(temp.file("queues")));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(runner.calls().empty());
}

TEST_F(CaptureTest, AWorkerThatCannotStartGivesTheLeaseBackAndKeepsTheJob) {
    runner.fail_with(kProgram, "Permission denied");
    const RunResult run = capture({"--json", "--from", "codex", "--session-id", "S1", "-p", "/w/app"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: starting session capture worker: Permission denied\n");
    const std::vector<std::string> names = names_in(queue_dir(codex_job()));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("pending-"));
}

TEST(CaptureJobArgv, SaveOrSyncWithEveryValueAsOneArgument) {
    test::MemoryFileSystem fs;
    fs.add_file("/t/rollout.jsonl", "{}\n", 0);
    fs.add_dir("/t/dir");
    const auto job = [](auto change) {
        CaptureJob j = codex_job("-S1");
        change(j);
        return j;
    };
    const std::vector<std::string> head{"/p/tolv", "--json", "t"};
    const struct {
        CaptureJob job;
        std::vector<std::string> rest;
    } cases[] = {
        {job([](CaptureJob& j) { j.transcript_path = "/t/rollout.jsonl"; }),
         {"save", "--from=codex", "--project=/w/app", "--session-id=-S1", "--session-file=/t/rollout.jsonl",
          "--truncate", "--checkpointed"}},
        // A folder or a missing path is no session file.
        {job([](CaptureJob& j) {
             j.source_app = "claude-code";
             j.transcript_path = "/t/dir";
             j.space_id = "";
             j.agent_id = "-a";
             j.host_agent_id = "h";
         }),
         {"save", "--from=claude-code", "--project=/w/app", "--session-id=-S1", "--truncate", "--space-id=",
          "--agent-id=-a", "--host-agent-id=h"}},
        {job([](CaptureJob& j) {
             j.source_app = "cursor";
             j.use_sync = true;
             j.all_projects = true;
             j.transcript_path = "/t/missing";
             j.space_id = "ws-1";
         }),
         {"sync", "--from=cursor", "--apply", "--session-id=-S1", "--all-projects", "--session-dir=/t/missing",
          "--truncate", "--space-id=ws-1"}},
        {job([](CaptureJob& j) { j.use_sync = true; }),
         {"sync", "--from=codex", "--apply", "--session-id=-S1", "--project=/w/app", "--truncate", "--checkpointed"}},
        // Stored with a save it has no effect.
        {job([](CaptureJob& j) { j.all_projects = true; }),
         {"save", "--from=codex", "--project=/w/app", "--session-id=-S1", "--truncate", "--checkpointed"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(capture_job_argv(c.job, "/p/tolv", fs), expected) << serialize_capture_job(c.job);
    }
}

TEST_F(CaptureTest, TwentyCapturesOfOneSessionStartOneWorkerThatRunsOnlyTheNewest) {
    constexpr int kCaptures = 20;
    std::vector<std::optional<std::string>> tokens(kCaptures);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCaptures; ++i) {
        threads.emplace_back([&, i] {
            // A process each in real life; distinct moments keep their file names apart here.
            test::ManualClock own(clock.now() + std::chrono::microseconds(i));
            CaptureJob job = codex_job();
            job.agent_id = "agent-" + std::to_string(i);
            tokens[i] = enqueue_capture_job(job, destination, env, own, process_is_running).lease_token;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(std::count_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.has_value(); }), 1);
    const std::string token = **std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.has_value(); });
    EXPECT_EQ(names_in(queue_dir(codex_job())).size(), static_cast<std::size_t>(kCaptures + 1));

    runner.run_for(kProgram, 2, ExitStatus{});
    clock.advance(1s);
    const RunResult run = work(capture_queue_key(codex_job(), destination), token);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_EQ(runner.calls().size(), 1u);
    EXPECT_EQ(runner.calls()[0].argv.back(), "--agent-id=agent-19");
    // Marked as a job run, which waits for a session another run holds rather than skip it.
    EXPECT_EQ(runner.calls()[0].env, (std::vector<EnvSetting>{{"TOLV_API_URL", kUrl},
                                                              {"TOLV_API_KEY", ""},
                                                              {"TOLV_SESSION_CAPTURE_JOB_RUN", "1"}}));
    // Polled at once, then after each of two 2-second sleeps.
    EXPECT_EQ(runner.polls(), 3);
    EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{2000ms, 2000ms}));
    EXPECT_TRUE(names_in(queue_dir(codex_job())).empty());
}

TEST_F(CaptureTest, TheWorkerRenewsItsLeaseWhileTheChildRuns) {
    // At a whole second: the few milliseconds each run moves the clock on never carry the renewal's
    // stamp into the next second.
    clock.set_now(std::chrono::floor<std::chrono::seconds>(clock.now()));
    const auto queued = enqueue(codex_job());
    runner.run_for(kProgram, 1, ExitStatus{});
    std::string seen;
    runner.on_poll([&](const RecordingProcessRunner::Call&) {
        if (runner.polls() == 2) {
            seen = read_text(queued.queue.lease_path);
        }
    });
    const auto before = clock.now();
    ASSERT_EQ(work(queued.queue.key, *queued.lease_token).code, 0);
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
    EXPECT_EQ(seen, *queued.lease_token + " heartbeat_at=" + std::to_string(secs) + "\n");
}

TEST_F(CaptureTest, AJobQueuedWhileAChildRunsRunsNext) {
    const auto queued = enqueue(codex_job());
    runner.run_for(kProgram, 1, ExitStatus{});
    CaptureJob later = codex_job();
    later.host_agent_id = "later";
    runner.on_poll([&](const RecordingProcessRunner::Call&) {
        if (runner.polls() == 1) {
            enqueue(later);
        }
    });
    ASSERT_EQ(work(queued.queue.key, *queued.lease_token).code, 0);
    ASSERT_EQ(runner.calls().size(), 2u);
    EXPECT_EQ(runner.calls()[0].argv.back(), "--checkpointed");
    EXPECT_EQ(runner.calls()[1].argv.back(), "--host-agent-id=later");
    EXPECT_TRUE(names_in(queued.queue.dir).empty());
}

// A turn captured while the session's job runs, by a run whose clock stepped back: its job is named
// before the running one, and the capture says it coalesced. The worker still runs it after the
// running one, so the turn reaches the server. Each job's child is run here in process at its first
// poll, when a real child would read the transcript.
TEST_F(CaptureTest, AJobQueuedByAClockSteppedBackRunsAfterTheRunningOne) {
    for (const std::chrono::seconds step : {5s, std::chrono::seconds(3h)}) {
        SCOPED_TRACE(step.count());
        const std::string id = "s" + std::to_string(step.count());
        const std::string transcript = temp.file(id + ".jsonl");
        const auto message = [&](const std::string& role, const std::string& text) {
            return R"({"type":")" + role + R"(","sessionId":")" + id + R"(","cwd":")" + temp.path() +
                   R"(","timestamp":"2025-01-01T00:00:00Z","message":{"role":")" + role + R"(","content":")" + text +
                   "\"}}\n";
        };
        std::ofstream(transcript) << message("user", "first question") << message("assistant", "first answer");
        server.on("GET", "/threads/claude-code-" + id, test::FakeReply::json(404, {{"detail", "Thread not found"}}));
        server.on("POST", "/threads", test::FakeReply::json(200, Json::object()));
        const std::vector<std::string> capture_args{"--from", "claude-code", "--session-id", id, "-p", temp.path(),
                                                    "--transcript-path", transcript};
        runner = RecordingProcessRunner();
        const RunResult queued = capture(capture_args);
        ASSERT_EQ(queued.out, "Capture queued for " + id + ".\n") << queued.err;
        const std::string key = runner.calls().at(0).argv.at(5);
        const std::string token = runner.calls().at(0).argv.at(7);

        runner.run_for(kProgram, 1, ExitStatus{});
        std::size_t started = runner.calls().size();
        std::vector<RunResult> children;
        std::optional<RunResult> meanwhile;
        runner.on_poll([&](const RecordingProcessRunner::Call& call) {
            if (runner.calls().size() == started) {
                return;
            }
            started = runner.calls().size();
            children.push_back(run(std::vector<std::string>(call.argv.begin() + 1, call.argv.end())));
            if (children.size() == 1) {
                std::ofstream(transcript, std::ios::app) << message("user", "newest question");
                clock.set_now(clock.now() - step);
                // The running worker renews its lease by the clock as it now reads, as it does every
                // 2 s: a lease dated hours ahead of the clock is no live holder's.
                fs::last_write_time((fs::path(temp.file("queues")) / key / "worker.lock"),
                                    std::chrono::file_clock::from_sys(clock.now()));
                meanwhile = capture(capture_args);
            }
        });
        const RunResult drained = work(key, token);
        EXPECT_EQ(drained.code, 0) << drained.err;
        ASSERT_TRUE(meanwhile);
        EXPECT_EQ(meanwhile->code, 0);
        EXPECT_EQ(meanwhile->out, "Capture coalesced with the active worker for " + id + ".\n");
        ASSERT_EQ(runner.calls().size(), 3u) << "the job queued meanwhile ran too";
        ASSERT_EQ(children.size(), 2u);
        for (const RunResult& child : children) {
            EXPECT_EQ(child.code, 0) << child.err;
        }
        const auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        const auto& last = requests.back();
        ASSERT_EQ(last.method + " " + last.target, "POST /threads");
        const Json messages = last.json()["messages"];
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[2]["content"], "newest question");
        EXPECT_TRUE(names_in((fs::path(temp.file("queues")) / key).string()).empty());
    }
}

TEST_F(CaptureTest, WhatAFailingWorkerLeavesBehind) {
    const auto run_case = [&](auto setup) {
        const auto queued = enqueue(codex_job());
        enqueue(codex_job());
        setup(queued);
        const RunResult run = work(queued.queue.key, *queued.lease_token);
        const std::vector<std::string> names = names_in(queued.queue.dir);
        fs::remove_all(queued.queue.dir);
        runner = RecordingProcessRunner();
        return std::pair{run, names};
    };
    {
        const auto [run, names] = run_case([&](const auto&) { runner.run_for(kProgram, 0, ExitStatus{false, 1}); });
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "error: queued codex capture for S1 exited with exit code: 1\n");
        EXPECT_EQ(names.size(), 2u) << "both jobs stay and the lease goes";
    }
    {
        const auto [run, names] = run_case([&](const auto&) { runner.fail_with(kProgram, "Exec format error"); });
        EXPECT_EQ(run.err, "error: starting queued codex capture for S1: Exec format error\n");
        EXPECT_EQ(names.size(), 2u);
    }
    {
        // Taken over while the child runs: the new holder's lease is left alone.
        const auto [run, names] = run_case([&](const EnqueuedCaptureJob& queued) {
            runner.run_for(kProgram, 5, ExitStatus{});
            runner.on_poll([path = queued.queue.lease_path](const auto&) { std::ofstream(path) << "9-9 started_at=1\n"; });
        });
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "error: session capture worker no longer owns its lease\n");
        EXPECT_EQ(names.size(), 3u);
    }
}

// Whatever the program's path holds by then may end well without running the capture: the job stays
// queued and the worker ends, leaving no lease. Each job run is handed the job file the worker claimed,
// just after its verb.
TEST_F(CaptureTest, AJobRunThatEndsWellWithoutTakingItsJobLeavesItQueued) {
    const auto queued = enqueue(codex_job());
    enqueue(codex_job());
    const std::vector<std::string> jobs = names_in(queued.queue.dir);
    runner = RecordingProcessRunner();
    runner.run_for(kProgram, 0, ExitStatus{});
    const RunResult run = work(queued.queue.key, *queued.lease_token);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "error: queued codex capture for S1 was not run: " + kProgram +
                           " exited with code 0 and left the job in the queue\n");
    ASSERT_EQ(runner.calls().size(), 1u);
    const std::vector<std::string>& argv = runner.calls()[0].argv;
    ASSERT_GE(argv.size(), 5u);
    EXPECT_EQ(argv[3], "save");
    EXPECT_EQ(argv[4], "--capture-job=" + (queued.queue.dir / jobs[1]).string());
    EXPECT_EQ(names_in(queued.queue.dir), (std::vector<std::string>{jobs[0], jobs[1]}));
}

// Which program runs a job, the worker started by the hook's path `kNamed` and running `kProgram`:
// a program that cannot be started at all, that refuses the command line (a build from before job
// runs were handed their job file answers so, exit code 2) or that ends well leaving the job hands
// it on. The `tolv` on PATH comes last, only where neither program could be started; where no program
// took the job and one refused the command line, that one runs it without the job file, as an older
// build's worker did. A job run that started and failed is the worker's failure: nothing else runs
// it. A worker that failed notes why beside the queue; one that ran its job leaves no note.
TEST_F(CaptureTest, WhichProgramRunsTheJob) {
    const std::string kNamed = "/usr/local/bin/tolv";
    const std::string on_path = temp.file("bin/tolv");
    fs::create_directories(temp.file("bin"));
    fs::create_directories(temp.file("empty"));
    test::write_file(on_path, "#!/bin/sh\n");
    const auto gone = [this](const std::string& program) { runner.fail_with(program, "No such file or directory"); };
    const auto handed = [](const RecordingProcessRunner::Call& call) {
        return std::any_of(call.argv.begin(), call.argv.end(), [](const std::string& argument) {
            return argument.starts_with(std::string(kCaptureJobOption) + "=");
        });
    };
    // An older build at the path: it refuses the job file, and runs the job without it.
    const auto older_build = [&](const std::string& program) {
        runner.end_as([=](const RecordingProcessRunner::Call& call) -> std::optional<ExitStatus> {
            if (call.program != program) {
                return std::nullopt;
            }
            return handed(call) ? ExitStatus{false, 2} : ExitStatus{};
        });
    };
    const struct {
        const char* name;
        std::function<void()> setup;
        bool tolv_on_path;
        // Each start: the program, and whether it was handed the job file.
        std::vector<std::pair<std::string, bool>> starts;
        std::string error;  // none: the job ran and left the queue
    } cases[] = {
        {"both gone, another tolv on PATH", [&] { gone(kNamed); gone(kProgram); }, true,
         {{kNamed, true}, {kProgram, true}, {on_path, true}}, ""},
        {"both gone, no tolv on PATH", [&] { gone(kNamed); gone(kProgram); }, false,
         {{kNamed, true}, {kProgram, true}},
         "starting queued codex capture for S1: No such file or directory"},
        {"an older build at the hook's path, the worker's own program there", [&] { older_build(kNamed); }, true,
         {{kNamed, true}, {kProgram, true}}, ""},
        {"an older build at the hook's path, the worker's own program gone", [&] {
             older_build(kNamed);
             gone(kProgram);
         },
         true, {{kNamed, true}, {kProgram, true}, {kNamed, false}}, ""},
        {"a command line refused either way", [&] {
             runner.run_for(kNamed, 0, ExitStatus{false, 2});
             gone(kProgram);
         },
         true, {{kNamed, true}, {kProgram, true}, {kNamed, false}},
         "queued codex capture for S1 exited with exit code: 2"},
        {"a job run that started and failed", [&] { runner.run_for(kNamed, 0, ExitStatus{false, 1}); }, true,
         {{kNamed, true}}, "queued codex capture for S1 exited with exit code: 1"},
        {"a job run killed by a signal", [&] { runner.run_for(kNamed, 0, ExitStatus{true, 9}); }, true,
         {{kNamed, true}}, "queued codex capture for S1 exited with signal: 9"},
        {"ended well leaving the job, the worker's own program gone",
         [&] {
             runner.on_end({});
             gone(kProgram);
         },
         true, {{kNamed, true}, {kProgram, true}},
         "queued codex capture for S1 was not run: " + kNamed + " exited with code 0 and left the job in the queue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto queued = enqueue(codex_job());
        runner = RecordingProcessRunner();
        runner.on_end(job_run_takes_its_job);
        c.setup();
        invoked_as = kNamed;
        more_env["PATH"] = c.tolv_on_path ? temp.file("bin") : temp.file("empty");
        const RunResult run = work(queued.queue.key, *queued.lease_token);
        std::vector<std::pair<std::string, bool>> starts;
        for (const auto& call : runner.calls()) {
            starts.emplace_back(call.program, handed(call));
            EXPECT_EQ(call.argv[0], call.program);
        }
        EXPECT_EQ(starts, c.starts);
        const fs::path note = fs::path(temp.file("queues")) / (queued.queue.key + ".failure");
        if (c.error.empty()) {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_TRUE(names_in(queued.queue.dir).empty());
            EXPECT_FALSE(fs::exists(note));
        } else {
            EXPECT_EQ(run.code, 1);
            EXPECT_EQ(run.err, "error: " + c.error + "\n");
            EXPECT_EQ(names_in(queued.queue.dir).size(), 1u) << "the job stays, the lease goes";
            EXPECT_EQ(read_text(note), c.error + "\n");
        }
        fs::remove_all(queued.queue.dir);
        fs::remove(note);
    }
}

TEST_F(CaptureTest, SwitchedOffTheQueuedJobsGoUnrun) {
    const auto queued = enqueue(codex_job());
    enqueue(codex_job());
    enqueue(codex_job());
    switch_off();
    const RunResult run = work(queued.queue.key, *queued.lease_token);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_TRUE(names_in(queued.queue.dir).empty());
}

TEST_F(CaptureTest, AnEmptyQueueOrAnotherDestinationStartsNoChild) {
    const auto queued = enqueue(codex_job());
    const std::vector<std::string> before = names_in(queued.queue.dir);
    // Started for another server or key: nothing is touched, the lease included.
    const RunResult other = run({"--json", "--api-url", "http://127.0.0.1:10", "t", "capture-worker", "--queue-key",
                                 queued.queue.key, "--lease-token", *queued.lease_token, "--destination-id",
                                 destination});
    EXPECT_EQ(other.code, 1);
    EXPECT_EQ(other.err, "error: session capture destination changed before the worker started\n");
    EXPECT_EQ(names_in(queued.queue.dir), before);

    const auto claimed = claim_next_capture_job(queued.queue, *queued.lease_token);
    finish_capture_job(queued.queue, *claimed, *queued.lease_token, clock);
    const RunResult empty = work(queued.queue.key, *queued.lease_token);
    EXPECT_EQ(empty.code, 0) << empty.err;
    EXPECT_TRUE(names_in(queued.queue.dir).empty());
    EXPECT_TRUE(runner.calls().empty());
}

// The built program's worker against the fake server's socket, started on a job whose child waits
// for the server.
struct CaptureKillTest : ::testing::Test {
    CaptureKillTest() {
        std::ofstream(session)
            << R"({"type":"user","sessionId":"s1","cwd":"/w/app","timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"hi"}})"
            << "\n";
        server.allow_unused_replies();
        // The stopped worker's child is still waiting for this answer.
        test::FakeReply slow = test::FakeReply::json(404, {{"detail", "Thread not found"}});
        slow.delay = 1000ms;
        server.on("GET", "/threads/claude-code-s1", slow);
        job.source_app = "claude-code";
        job.session_id = "s1";
        job.project = temp.path();
        job.transcript_path = session;
        runner.on_end(job_run_takes_its_job);
    }

    // Queues the job, starts the worker with its lease and waits until its child asks the server.
    void start_worker_on_the_job() {
        queued.emplace(enqueue_capture_job(job, destination, env, clock, process_is_running));
        ASSERT_TRUE(queued->lease_token);
        std::vector<EnvSetting> settings;
        for (const auto& [name, value] : vars) {
            settings.push_back({name, value});
        }
        const std::string argv[] = {TOLV_BINARY, "--json", "t", "capture-worker", "--queue-key", queued->queue.key,
                                    "--lease-token", *queued->lease_token, "--destination-id", destination};
        worker = processes.start_detached(TOLV_BINARY, argv, settings);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(server.requests().empty()) << "the job never ran";
    }

    // Stops the worker with `signal_number`; how it ended.
    ExitStatus stop_worker(int signal_number) {
        ::kill(static_cast<pid_t>(worker), signal_number);
        for (;;) {
            if (const auto status = processes.poll_exit(worker)) {
                return *status;
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    // The next capture of the session, in process, its worker recorded rather than started.
    RunResult capture_again(test::ManualClock& later) {
        test::LineOptions options;
        options.env = vars;
        options.clock = &later;
        options.runner = &runner;
        options.program_path = kProgram;
        return test::run_line({"--json", "threads", "capture", "--from", "claude-code", "--session-id", "s1", "-p",
                               temp.path(), "--transcript-path", session},
                              options);
    }

    test::TempDir temp;
    const std::string session = temp.file("s1.jsonl");
    test::FakeServer server;
    const std::map<std::string, std::string> vars{{"HOME", temp.path()},
                                                  {"TOLV_CLI_CONFIG_DIR", temp.file("config")},
                                                  {"TOLV_SESSION_CAPTURE_QUEUE_DIR", temp.file("queues")},
                                                  {"TOLV_API_URL", server.base_url()},
                                                  {"TOLV_API_KEY", ""},
                                                  {"TOLV_NO_UPDATE_NOTICE", "1"}};
    const MapEnv env{{"TOLV_SESSION_CAPTURE_QUEUE_DIR", temp.file("queues")}};
    SystemClock clock;
    CaptureJob job;
    const std::string destination = compute_destination_identity(server.base_url(), "");
    std::optional<EnqueuedCaptureJob> queued;
    SystemProcessRunner processes;
    ChildId worker{};
    RecordingProcessRunner runner;
};

// A worker killed while its child waits for the server leaves the job and its lease behind. Once the
// lease is stale, the next capture of the session takes it over and starts a new worker, which finds
// the job (that part in process: the polls of a real worker take seconds).
TEST_F(CaptureKillTest, AWorkerKilledInTheMiddleOfAJobLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(start_worker_on_the_job());
    stop_worker(SIGKILL);
    const std::vector<std::string> left = names_in(queued->queue.dir);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with("pending-"));
    EXPECT_EQ(left[1], "worker.lock");

    fs::last_write_time(queued->queue.lease_path,
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - 1000s));
    test::ManualClock later{std::chrono::system_clock::now()};
    const RunResult again = capture_again(later);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Json::parse(again.out)["worker_started"], true);
    ASSERT_EQ(runner.calls().size(), 1u);
    const std::string token = runner.calls()[0].argv.at(7);
    test::LineOptions options;
    options.env = vars;
    options.clock = &later;
    options.runner = &runner;
    options.program_path = kProgram;
    const RunResult drained = test::run_line({"--json", "t", "capture-worker", "--queue-key", queued->queue.key,
                                              "--lease-token", token, "--destination-id", destination},
                                             options);
    EXPECT_EQ(drained.code, 0) << drained.err;
    ASSERT_EQ(runner.calls().size(), 2u);
    EXPECT_EQ(runner.calls()[1].argv.at(3), "save");
    EXPECT_TRUE(names_in(queued->queue.dir).empty());
}

// A worker stopped by SIGTERM while its child waits for the server ends by that signal, giving its
// lease back and keeping the job (its child goes on in a session of its own): the next capture of the
// session starts a new worker at once, not 900 seconds later.
TEST_F(CaptureKillTest, AWorkerStoppedBySigtermGivesItsLeaseBackAndKeepsTheJob) {
    ASSERT_NO_FATAL_FAILURE(start_worker_on_the_job());
    EXPECT_EQ(stop_worker(SIGTERM).text(), "signal: 15");
    const std::vector<std::string> left = names_in(queued->queue.dir);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with("pending-"));

    test::ManualClock now{std::chrono::system_clock::now()};
    const RunResult again = capture_again(now);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Json::parse(again.out)["worker_started"], true);
    ASSERT_EQ(runner.calls().size(), 1u);
    EXPECT_EQ(names_in(queued->queue.dir).size(), 3u);  // the two jobs and the new worker's lease
}


// Whether a process runs whose command line holds `argument` as one of its arguments (a child that
// ended but was not yet reaped holds none).
bool process_with_argument_runs(const std::string& argument) {
    // Processes come and go while the folder is listed: no step of the walk may throw.
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string pid = entry->path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // Read by the system calls: a stream's read of a process that ends meanwhile throws.
        std::string line;
        const int fd = ::open((entry->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char piece[4096];
        ssize_t got = 0;
        while ((got = ::read(fd, piece, sizeof piece)) > 0) {
            line.append(piece, static_cast<std::size_t>(got));
        }
        ::close(fd);
        std::size_t at = 0;
        while (at < line.size()) {
            const std::size_t end = std::min(line.find('\0', at), line.size());
            if (line.compare(at, end - at, argument) == 0) {
                return true;
            }
            at = end + 1;
        }
    }
    return false;
}

// A Codex session on disk and a server that keeps each thread's messages, for runs of the built
// program against the fake server's socket: the session's turns, and what the thread holds.
struct CodexSessionScene {
    // `before_create` holds back the answer to a thread's creation (its argument: the chunk's index).
    explicit CodexSessionScene(std::function<void(std::size_t)> before_create = {}) {
        fs::create_directories(temp.file("codex/sessions/2025/01/01"));
        fs::create_directories(temp.file("app"));
        server.on_each("POST", "/threads", [this, before_create](const test::RecordedRequest& request) {
            if (emptied_creates > 0) {
                --emptied_creates;
                return box_reply;
            }
            const Json body = request.json();
            totals[body["thread_id"].get<std::string>()] = body["messages"].size();
            test::FakeReply reply;
            reply.chunks = {test::thread_created(body["thread_id"].get<std::string>()).dump()};
            reply.before_chunk = before_create;
            return reply;
        });
        server.on_each("POST", "/threads/codex-S1/append", [this](const test::RecordedRequest& request) {
            const std::size_t added = request.json()["messages"].size();
            totals["codex-S1"] += added;
            return test::FakeReply::json(200, {{"messages_added", added},
                                               {"total_messages", totals["codex-S1"]},
                                               {"append_mode", "checkpointed"}});
        });
        server.on_each("POST", "/threads/codex-S1/metadata/merge",
                       [](const test::RecordedRequest&) { return test::FakeReply::json(200, Json::object()); });
        server.on_each("POST", "/threads/history-sync/completed",
                       [](const test::RecordedRequest&) { return test::FakeReply::json(200, Json::object()); });
        options.env = {{"HOME", temp.path()},
                       {"CODEX_HOME", temp.file("codex")},
                       {"TOLV_CLI_CONFIG_DIR", temp.file("config")},
                       {"TOLV_SESSION_CAPTURE_QUEUE_DIR", temp.file("queues")},
                       {"TOLV_API_URL", server.base_url()},
                       {"TOLV_API_KEY", kKey}};
    }

    static std::string said(int turn, const char* role) { return std::string(role) + " " + std::to_string(turn); }
    static std::string line(const Json& value) { return value.dump() + "\n"; }

    // The session's first line and its turns [0, `count`).
    void start_session(int count) {
        test::write_file(rollout, line({{"timestamp", "2025-01-01T10:00:00Z"},
                                        {"type", "session_meta"},
                                        {"payload", {{"id", "S1"}, {"cwd", temp.file("app")}}}}) +
                                      turns(0, count));
    }
    // The turns [`from`, `to`) added to the session, as the application writes them.
    void add_turns(int from, int to) const {
        std::ofstream(rollout, std::ios::binary | std::ios::app) << turns(from, to);
    }
    static std::string turns(int from, int to) {
        std::string text;
        for (int turn = from; turn < to; ++turn) {
            text += line({{"timestamp", "2025-01-01T10:00:01Z"},
                          {"type", "event_msg"},
                          {"payload", {{"type", "user_message"}, {"message", said(turn, "question")}}}});
            text += line({{"timestamp", "2025-01-01T10:00:02Z"},
                          {"type", "event_msg"},
                          {"payload", {{"type", "agent_message"}, {"message", said(turn, "answer")}}}});
        }
        return text;
    }

    // The hook's capture of the session, run with the scene's options or with `run`.
    RunResult capture() const { return capture(options); }
    RunResult capture(const test::RunOptions& run, std::vector<std::string> before = {}) const {
        before.insert(before.end(), {"--json", "threads", "capture", "--from", "codex", "--session-id", "S1", "-p",
                                     temp.file("app"), "--transcript-path", rollout});
        return test::run_tolv(before, run);
    }
    // The folder of the session's capture queue.
    std::string queue() const {
        CaptureJob job;
        job.source_app = "codex";
        job.session_id = "S1";
        return temp.file("queues") + "/" + capture_queue_key(job, compute_destination_identity(server.base_url(), kKey));
    }
    std::string checkpoints() const { return temp.file("config") + "/session-sync/v1"; }

    // Every message of turns [0, `count`) once, in order.
    static std::vector<std::string> every_message(int count) {
        std::vector<std::string> messages;
        for (int turn = 0; turn < count; ++turn) {
            messages.push_back(said(turn, "question"));
            messages.push_back(said(turn, "answer"));
        }
        return messages;
    }
    // What the thread holds: the creation's messages, then what was appended to it.
    std::vector<std::string> held() const {
        std::vector<std::string> messages;
        for (const auto& request : server.requests()) {
            if (request.path == "/threads" || request.path == "/threads/codex-S1/append") {
                const Json body = request.json();
                for (const Json& message : body["messages"]) {
                    messages.push_back(message["content"].get<std::string>());
                }
            }
        }
        return messages;
    }

    static constexpr const char* kKey = "sk-behind";
    test::TempDir temp;
    const std::string rollout = temp.file("codex/sessions/2025/01/01/rollout-2025-01-01T10-00-00-S1.jsonl");
    // The job run is the one process handed this transcript.
    const std::string job_run = "--session-file=" + rollout;
    test::FakeServer server;
    std::map<std::string, std::size_t> totals;
    // How many creations a box in between answers with `box_reply` before the server sees one.
    std::atomic<int> emptied_creates = 0;
    test::FakeReply box_reply = test::FakeReply::empty(200);
    test::RunOptions options;
};

// Whether `done` came true within two minutes: runs of the built program take their time on a busy
// machine.
bool waited_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// A checkpointed sync and the session's last capture meeting, as processes of the built program
// against the fake server's socket. The sync has read the session and waits for the server's answer
// to its upload, holding the session's checkpoint lease, when the session gains its last turns and
// the hook's capture starts a worker; the server answers the sync only once the worker's job run has
// met that lease (when the run has ended, or 5 s after it started). Those last turns reach the server
// after the sync, and every message arrives once.
TEST(CaptureBehindSyncTest, TheLastTurnsOfASessionASyncHoldsArriveAfterIt) {
    constexpr int kTurnsRead = 5;
    constexpr int kTurnsAfter = 2;
    std::atomic<bool> met = false;
    std::string job_run;
    const auto hold_until_the_job_run_met_the_lease = [&](std::size_t) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::optional<std::chrono::steady_clock::time_point> started;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool running = process_with_argument_runs(job_run);
            if (running && !started) {
                started = std::chrono::steady_clock::now();
            }
            if (started && (!running || std::chrono::steady_clock::now() - *started >= 5s)) {
                met = true;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    };
    CodexSessionScene scene(hold_until_the_job_run_met_the_lease);
    job_run = scene.job_run;
    scene.start_session(kTurnsRead);

    RunResult synced;
    std::thread sync([&] {
        synced = test::run_tolv({"--json", "threads", "sync", "--from", "codex", "--apply", "--checkpointed",
                                 "--all-projects"},
                                scene.options);
    });
    const bool uploading = waited_for([&] { return !scene.server.requests().empty(); });
    // The session's last turns, written once the sync has read it, and the hook's capture of them.
    scene.add_turns(kTurnsRead, kTurnsRead + kTurnsAfter);
    const RunResult captured = scene.capture();
    sync.join();
    ASSERT_TRUE(uploading) << "the sync never uploaded";
    EXPECT_TRUE(met) << "the sync was answered before the job run met its lease";
    ASSERT_EQ(synced.code, 0) << synced.err << synced.out;
    EXPECT_EQ(Json::parse(synced.out)["results"][0]["message_count"], 2 * kTurnsRead) << synced.out;
    ASSERT_EQ(captured.code, 0) << captured.err;
    EXPECT_EQ(Json::parse(captured.out)["worker_started"], true);

    // The worker ends once its job ran: nothing is left in its queue, the lease included.
    const fs::path queue = fs::path(scene.temp.file("queues")) / Json::parse(captured.out)["queue_key"].get<std::string>();
    EXPECT_TRUE(waited_for([&] { return names_in(queue.string()).empty(); })) << "the worker never finished";
    EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurnsRead + kTurnsAfter));
    EXPECT_EQ(test::names_in(scene.checkpoints()).size(), 1u) << "the checkpoint, no lease";
}

// One capture behind a box answering the session's creation with `box`, then one the box lets through.
void capture_behind_a_box(const test::FakeReply& box) {
    constexpr int kTurns = 20;
    CodexSessionScene scene;
    scene.emptied_creates = 1;
    scene.box_reply = box;
    scene.start_session(kTurns);
    const auto worker_done = [&](const RunResult& captured) {
        const std::string key = Json::parse(captured.out)["queue_key"].get<std::string>();
        return waited_for([&] {
            return !scene.server.requests().empty() && !process_with_argument_runs(key) &&
                   !process_with_argument_runs(scene.job_run);
        });
    };
    const RunResult first = scene.capture();
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_TRUE(worker_done(first)) << "the worker never finished";
    const std::vector<std::string> left = names_in(scene.queue());
    ASSERT_EQ(left.size(), 1u) << "the job, no lease";
    EXPECT_TRUE(left[0].starts_with("pending-")) << left[0];
    EXPECT_TRUE(names_in(scene.checkpoints()).empty()) << "no checkpoint, no lease";

    const RunResult second = scene.capture();
    ASSERT_EQ(second.code, 0) << second.err;
    ASSERT_TRUE(worker_done(second)) << "the worker never finished";
    EXPECT_TRUE(names_in(scene.queue()).empty());
    const auto creates = scene.server.requests_to("POST", "/threads");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1].body, creates[0].body);
    EXPECT_EQ(scene.totals["codex-S1"], 2u * kTurns);
    std::vector<std::string> stored;
    const Json body = creates[1].json();
    for (const Json& message : body["messages"]) {
        stored.push_back(message["content"].get<std::string>());
    }
    EXPECT_EQ(stored, CodexSessionScene::every_message(kTurns));
    EXPECT_TRUE(scene.server.requests_to("POST", "/threads/codex-S1/append").empty());
    EXPECT_EQ(names_in(scene.checkpoints()).size(), 1u) << "the checkpoint, no lease";
}

// A box in between that answers the first capture of a new session with an empty 200, or with an
// object that names no thread, confirms nothing: the job run fails, the job stays queued and no
// checkpoint is written. The next capture, the box passing everything, sends the whole session again,
// and the server holds every message once.
TEST(CaptureBehindAnEmptyReplyTest, TheJobStaysAndTheNextCaptureSendsTheSessionAgain) {
    for (const test::FakeReply& box : {test::FakeReply::empty(200), test::FakeReply::json(200, Json::object())}) {
        SCOPED_TRACE(box.body);
        capture_behind_a_box(box);
    }
}

// A run killed while it held the session's checkpoint lease, or a worker killed while it held its
// queue's lock, under a clock that read the year 2100 then and has been set right since: the file is
// dated far ahead of the clock, where no live holder's can be. Two more turns and the hook's capture:
// a worker starts, takes the file over, and every turn reaches the server once; no process is left
// and neither file stays.
TEST(CaptureAfterADeadHolderTest, AFileDatedFarAheadHoldsNothing) {
    constexpr int kTurnsSynced = 5;
    constexpr int kTurnsAfter = 2;
    // 2100-01-01T00:00:00Z.
    constexpr std::int64_t kYear2100 = 4'102'444'800;
    const struct {
        const char* holder;
        std::function<std::string(const CodexSessionScene&)> file;
    } holders[] = {
        {"a run's checkpoint lease",
         [](const CodexSessionScene& scene) {
             const std::vector<std::string> names = names_in(scene.checkpoints());
             EXPECT_EQ(names.size(), 1u);
             const std::string checkpoint = names.empty() ? "none.json" : names[0];
             return scene.checkpoints() + "/" + checkpoint.substr(0, checkpoint.rfind('.')) + ".lock";
         }},
        {"a worker's lock",
         [](const CodexSessionScene& scene) {
             fs::create_directories(scene.queue());
             return scene.queue() + "/worker.lock";
         }},
    };
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.holder);
        CodexSessionScene scene;
        scene.start_session(kTurnsSynced);
        const RunResult synced = test::run_tolv(
            {"--json", "threads", "sync", "--from", "codex", "--apply", "--checkpointed", "--all-projects"},
            scene.options);
        ASSERT_EQ(synced.code, 0) << synced.err;
        const std::string file = holder.file(scene);
        test::write_file(file, "4000001-" + std::to_string(kYear2100) + "000000000 pid=4000001 started_at=" +
                                   std::to_string(kYear2100) + "\n");
        ASSERT_TRUE(test::set_modified_seconds(file, kYear2100));

        scene.add_turns(kTurnsSynced, kTurnsSynced + kTurnsAfter);
        const RunResult captured = scene.capture();
        ASSERT_EQ(captured.code, 0) << captured.err;
        EXPECT_EQ(Json::parse(captured.out)["worker_started"], true) << captured.out;
        const std::string key = Json::parse(captured.out)["queue_key"].get<std::string>();

        const bool drained = waited_for([&] {
            return names_in(scene.queue()).empty() && !process_with_argument_runs(key) &&
                   !process_with_argument_runs(scene.job_run);
        });
        EXPECT_TRUE(drained) << "left in the queue: " << names_in(scene.queue()).size();
        EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurnsSynced + kTurnsAfter));
        EXPECT_EQ(names_in(scene.checkpoints()).size(), 1u) << "the checkpoint, no lease";
    }
}

// Whether the session's queue was drained within two minutes: nothing left in it, no worker and no
// job run of it running.
bool drained_in_time(const CodexSessionScene& scene, const std::string& key) {
    return waited_for([&] {
        return names_in(scene.queue()).empty() && !process_with_argument_runs(key) &&
               !process_with_argument_runs(scene.job_run);
    });
}

// A change made once, at the first thread creation the server is asked for (while the worker's
// first job run uploads): `hook` is the scene's `before_create`.
struct AtFirstUpload {
    std::atomic<bool> done = false;
    std::function<void()> change;
    std::function<void(std::size_t)> hook() {
        return [this](std::size_t) {
            if (!done.exchange(true)) {
                change();
            }
        };
    }
};

// The built program put at `path` as a package installs it, in a folder of its own: linked where the
// file system allows, copied elsewhere.
void install_built_program(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::error_code not_linked;
    fs::create_hard_link(TOLV_BINARY, path, not_linked);
    if (not_linked) {
        fs::copy_file(TOLV_BINARY, path);
    }
}

// The scene's options for a hook that names the program by its bare name, which the system finds in
// `bin` on PATH.
test::RunOptions hook_finding_it_in(const CodexSessionScene& scene, const std::string& bin) {
    test::RunOptions hook = scene.options;
    hook.program = "/usr/bin/env";
    hook.env["PATH"] = bin + ":/usr/bin:/bin";
    return hook;
}

// A package upgrade renames a new program over the one whose worker drains the session's queue, while
// the worker's first job run uploads; the session gains its last turns and the hook's capture queues
// them meanwhile. The worker starts its next job run from the program now at its path (the new one
// notes each start), and every turn reaches the server without another capture.
TEST(CaptureAcrossAnUpgradeTest, TheWorkerStartsItsNextJobRunFromTheProgramNowAtItsPath) {
    constexpr int kTurnsFirst = 3;
    constexpr int kTurnsAfter = 2;
    AtFirstUpload upgrade;
    CodexSessionScene scene(upgrade.hook());
    // The program as a package installs it (a rename over the name takes the name away all the same,
    // linked or not).
    const std::string installed = scene.temp.file("bin/tolv");
    install_built_program(installed);
    // The new program notes how it was started, then runs as the built one.
    const std::string started = scene.temp.file("started-from-the-new-program");
    const std::string incoming = scene.temp.file("bin/.tolv.new");
    test::write_file(incoming, "#!/bin/sh\necho \"$@\" >> '" + started + "'\nexec '" + TOLV_BINARY + "' \"$@\"\n");
    fs::permissions(incoming, fs::perms::owner_all);
    RunResult meanwhile;
    upgrade.change = [&] {
        fs::rename(incoming, installed);
        scene.add_turns(kTurnsFirst, kTurnsFirst + kTurnsAfter);
        test::RunOptions built = scene.options;
        built.program.clear();
        meanwhile = scene.capture(built);
    };
    scene.options.program = installed;
    scene.start_session(kTurnsFirst);

    const RunResult captured = scene.capture();
    ASSERT_EQ(captured.code, 0) << captured.err;
    EXPECT_EQ(Json::parse(captured.out)["worker_started"], true) << captured.out;
    const std::string key = Json::parse(captured.out)["queue_key"].get<std::string>();
    EXPECT_TRUE(drained_in_time(scene, key)) << "left in the queue: " << names_in(scene.queue()).size();
    ASSERT_TRUE(upgrade.done);
    ASSERT_EQ(meanwhile.code, 0) << meanwhile.err;
    EXPECT_EQ(Json::parse(meanwhile.out)["coalesced"], true) << meanwhile.out;
    EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurnsFirst + kTurnsAfter));
    const std::string starts = test::read_file(started);
    EXPECT_NE(starts.find(" save "), std::string::npos) << starts;
    EXPECT_NE(starts.find(scene.job_run), std::string::npos) << starts;
}

// The program installed as a link to a folder of its version (bin/tolv -> ../opt/v1/tolv), found on PATH
// by the hook. While the worker's first job run uploads, an upgrade switches the link to another folder
// (the old one removed or kept) and the hook's capture queues the session's last turns. The worker
// starts its next job run from the link as the hook named it, then from its own program where that is
// still there: the turns reach the server without another capture; where neither runs the capture (a
// script that exits 0 now at the link, the old folder gone), the job stays queued for the next one.
// A rollback to a build that does not know the job file a job run is handed, and refuses it as a
// command line it cannot read (exit code 2), hands the job to the worker's own program; where that is
// gone, the older build runs the job without the job file, as its own worker did.
TEST(CaptureAcrossAnUpgradeTest, TheWorkerStartsItsJobRunsFromTheLinkTheHookNamed) {
    constexpr int kTurnsFirst = 3;
    constexpr int kTurnsAfter = 2;
    enum class Holds { TheProgram, AScriptThatExits0, ABuildThatRefusesTheJobFile };
    const struct {
        const char* name;
        Holds holds;  // what the new folder holds
        bool old_removed;
        bool arrives;
        int starts_without_the_job_file;
    } cases[] = {
        {"a second copy, the first removed", Holds::TheProgram, true, true, 0},
        {"a script that exits 0, the first kept", Holds::AScriptThatExits0, false, true, 0},
        {"a script that exits 0, the first removed", Holds::AScriptThatExits0, true, false, 0},
        {"a build that refuses the job file, the first kept", Holds::ABuildThatRefusesTheJobFile, false, true, 0},
        {"a build that refuses the job file, the first removed", Holds::ABuildThatRefusesTheJobFile, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AtFirstUpload upgrade;
        CodexSessionScene scene(upgrade.hook());
        const std::string bin = scene.temp.file("bin");
        const std::string first = scene.temp.file("opt/v1/tolv");
        const std::string second = scene.temp.file("opt/v2/tolv");
        fs::create_directories(bin);
        fs::create_directories(fs::path(second).parent_path());
        install_built_program(first);
        // The new folder's program notes each start, then runs as the built one, or ends there.
        const std::string started = scene.temp.file("started-from-the-new-folder");
        const std::string run_built = "exec '" + std::string(TOLV_BINARY) + "' \"$@\"\n";
        const std::string refuse_the_job_file =
            "for word in \"$@\"; do case $word in --capture-job=*) exit 2;; esac; done\n";
        test::write_file(second, "#!/bin/sh\necho \"$@\" >> '" + started + "'\n" +
                                     (c.holds == Holds::TheProgram          ? run_built
                                      : c.holds == Holds::AScriptThatExits0 ? std::string("exit 0\n")
                                                                            : refuse_the_job_file + run_built));
        fs::permissions(second, fs::perms::owner_all);
        fs::create_symlink("../opt/v1/tolv", bin + "/tolv");
        RunResult meanwhile;
        upgrade.change = [&] {
            fs::create_symlink("../opt/v2/tolv", bin + "/.tolv.new");
            fs::rename(bin + "/.tolv.new", bin + "/tolv");
            if (c.old_removed) {
                fs::remove_all(scene.temp.file("opt/v1"));
            }
            scene.add_turns(kTurnsFirst, kTurnsFirst + kTurnsAfter);
            meanwhile = scene.capture(scene.options);
        };
        scene.start_session(kTurnsFirst);

        // The hook names the program; the system finds it on PATH.
        const RunResult captured = scene.capture(hook_finding_it_in(scene, bin), {"tolv"});
        ASSERT_EQ(captured.code, 0) << captured.err;
        EXPECT_EQ(Json::parse(captured.out)["worker_started"], true) << captured.out;
        const std::string key = Json::parse(captured.out)["queue_key"].get<std::string>();
        const bool ended = waited_for([&] {
            return upgrade.done && !process_with_argument_runs(key) && !process_with_argument_runs(scene.job_run);
        });
        ASSERT_TRUE(ended) << "the worker never ended";
        ASSERT_EQ(meanwhile.code, 0) << meanwhile.err;
        EXPECT_EQ(Json::parse(meanwhile.out)["coalesced"], true) << meanwhile.out;
        const std::string starts = test::read_file(started);
        EXPECT_NE(starts.find(" save " + std::string(kCaptureJobOption) + "="), std::string::npos) << starts;
        EXPECT_NE(starts.find(scene.job_run), std::string::npos) << starts;
        std::istringstream lines(starts);
        int without_the_job_file = 0;
        for (std::string line; std::getline(lines, line);) {
            without_the_job_file += line.find(" " + std::string(kCaptureJobOption) + "=") == std::string::npos;
        }
        EXPECT_EQ(without_the_job_file, c.starts_without_the_job_file) << starts;
        const std::vector<std::string> left = names_in(scene.queue());
        if (c.arrives) {
            EXPECT_TRUE(left.empty()) << "left in the queue: " << left.size();
            EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurnsFirst + kTurnsAfter));
        } else {
            ASSERT_EQ(left.size(), 1u) << "the job, no lease";
            EXPECT_TRUE(left[0].starts_with("pending-")) << left[0];
            EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurnsFirst));
        }
    }
}

// The program reached through a wrapper script on PATH that execs a versioned copy (bin/tolv:
// `exec opt/v1/tolv "$@"`, as version managers' shims do), so the hook's capture names the copy. While
// the worker's first job run uploads, an upgrade puts opt/v2 in, points the script at it and removes
// opt/v1: neither the path the hook named nor the worker's own program is there to start any more.
// The worker runs the session's last turns with the `tolv` its PATH leads to, and every turn reaches
// the server without another capture.
TEST(CaptureAcrossAnUpgradeTest, AJobWhoseProgramsAreGoneRunsWithTheTolvOnPath) {
    constexpr int kTurnsFirst = 3;
    constexpr int kTurnsAfter = 2;
    AtFirstUpload upgrade;
    CodexSessionScene scene(upgrade.hook());
    const std::string bin = scene.temp.file("bin");
    const auto install = [&](const std::string& version) {
        const std::string copy = scene.temp.file("opt/" + version + "/tolv");
        install_built_program(copy);
        test::write_file(bin + "/.tolv.new", "#!/bin/sh\nexec '" + copy + "' \"$@\"\n");
        fs::permissions(bin + "/.tolv.new", fs::perms::owner_all);
        fs::rename(bin + "/.tolv.new", bin + "/tolv");
    };
    fs::create_directories(bin);
    install("v1");
    const test::RunOptions hook = hook_finding_it_in(scene, bin);
    RunResult meanwhile;
    upgrade.change = [&] {
        install("v2");
        fs::remove_all(scene.temp.file("opt/v1"));
        scene.add_turns(kTurnsFirst, kTurnsFirst + kTurnsAfter);
        meanwhile = scene.capture(hook, {"tolv"});
    };
    scene.start_session(kTurnsFirst);

    const RunResult captured = scene.capture(hook, {"tolv"});
    ASSERT_EQ(captured.code, 0) << captured.err;
    EXPECT_EQ(Json::parse(captured.out)["worker_started"], true) << captured.out;
    EXPECT_TRUE(drained_in_time(scene, Json::parse(captured.out)["queue_key"].get<std::string>()))
        << "left in the queue: " << names_in(scene.queue()).size();
    ASSERT_TRUE(upgrade.done);
    ASSERT_EQ(meanwhile.code, 0) << meanwhile.err;
    EXPECT_EQ(Json::parse(meanwhile.out)["coalesced"], true) << meanwhile.out;
    EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurnsFirst + kTurnsAfter));
}

// Where /proc is not mounted the running program cannot name its own file: the hook's capture starts
// the worker from the path it was started by (found on PATH here), and the worker its job runs, and
// every turn reaches the server.
TEST(CaptureWithoutProcTest, TheWorkerStartsFromThePathTheHookNamed) {
    constexpr int kTurns = 3;
    CodexSessionScene scene;
    const std::string bin = scene.temp.file("bin");
    install_built_program(bin + "/tolv");
    scene.start_session(kTurns);
    test::RunOptions hook = hook_finding_it_in(scene, bin);
    for (const auto& [name, value] : test::preload_shim_env()) {
        hook.env[name] = value;
    }
    hook.env["PRELOAD_SHIM_NO_PROC_EXE"] = "1";
    const RunResult captured = scene.capture(hook, {"tolv"});
    ASSERT_EQ(captured.code, 0) << captured.err;
    EXPECT_EQ(Json::parse(captured.out)["worker_started"], true) << captured.out;
    EXPECT_TRUE(drained_in_time(scene, Json::parse(captured.out)["queue_key"].get<std::string>()))
        << "left in the queue: " << names_in(scene.queue()).size();
    EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurns));
}

// The hook's capture started by a parent that ignores SIGCHLD, which the programs it starts would
// inherit: the worker still learns that its job run ended, drops the job, and ends; every turn reaches
// the server without another capture.
TEST(CaptureUnderAnIgnoredSigchldTest, TheWorkerCollectsItsJobRun) {
    constexpr int kTurns = 3;
    CodexSessionScene scene;
    scene.start_session(kTurns);
    scene.options.sigchld_ignored = true;
    const RunResult captured = scene.capture();
    ASSERT_EQ(captured.code, 0) << captured.err;
    EXPECT_EQ(Json::parse(captured.out)["worker_started"], true) << captured.out;
    EXPECT_TRUE(drained_in_time(scene, Json::parse(captured.out)["queue_key"].get<std::string>()))
        << "left in the queue: " << names_in(scene.queue()).size();
    EXPECT_EQ(scene.held(), CodexSessionScene::every_message(kTurns));
}

// A disk that loses the job's write: the error names the temporary file whose sync failed, and
// neither it nor a job is left in the queue.
TEST(CaptureOnAFailingDiskTest, AFailedSyncNamesTheTemporaryFile) {
    CodexSessionScene scene;
    scene.start_session(1);
    test::RunOptions failing = scene.options;
    for (const auto& [name, value] : test::preload_shim_env()) {
        failing.env[name] = value;
    }
    failing.env["PRELOAD_SHIM_FSYNC_FAILS"] = ".tmp.";
    const RunResult captured = scene.capture(failing);
    EXPECT_EQ(captured.code, 1);
    EXPECT_EQ(captured.out, "");
    const std::regex message("error: syncing checkpoint temp file (.*)/\\.pending-[0-9]{20}-[0-9]+\\.json\\.tmp\\."
                             "[0-9]+\\.[0-9]+: Input/output error\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(captured.err, found, message)) << captured.err;
    EXPECT_EQ(found[1].str(), scene.queue());
    EXPECT_TRUE(names_in(scene.queue()).empty());
}

}  // namespace
}  // namespace tolv
