// `doctor`'s line on automatic capture, in process against the fake server with a clock of its own:
// it appears, after the tools' lines, only where queued captures have waited past fifteen minutes with
// no worker running them, and names how many, since when, why, and the capture that runs them. An
// empty queue, or one a worker runs, changes no line, and the look at the queues creates nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "capture/capture_queue.h"
#include "core/hash/sha256.h"
#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/manual_clock.h"
#include "support/recording_process_runner.h"
#include "support/run_line.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunResult;

const std::string kProgram = "/opt/tolv/bin/tolv";

// Every entry below `root` with its time, to show that a look changed nothing.
std::map<std::string, fs::file_time_type> times_below(const fs::path& root) {
    std::map<std::string, fs::file_time_type> tree;
    if (fs::exists(root)) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            tree[entry.path().string()] = fs::last_write_time(entry.path());
        }
    }
    return tree;
}

struct CaptureCheckTest : ::testing::Test {
    CaptureCheckTest() {
        server.on("GET", "/health", test::FakeReply::json(200, {{"status", "ok"}, {"version", "0.10.83"}}));
        server.on("GET", "/threads", test::FakeReply::json(200, {{"threads", Json::array()}}));
        fs::create_directories(project);
    }

    RunResult run(std::vector<std::string> args) {
        test::LineOptions options;
        options.env["HOME"] = home;
        options.env["TOLV_API_URL"] = server.base_url();
        options.env["PATH"] = temp.file("no-programs");
        options.transport = server.transport();
        options.clock = &clock;
        options.runner = &runner;
        options.program_path = kProgram;
        return test::run_line(args, options);
    }
    fs::path root() const { return fs::path(home) / ".vantorel-orvane" / "session-sync" / "v1" / "jobs"; }
    fs::path queue(const std::string& session) const {
        CaptureJob job;
        job.source_app = "codex";
        job.session_id = session;
        return root() / capture_queue_key(job, compute_destination_identity(server.base_url(), ""));
    }
    // The hook's capture of `session`, then the run of the worker it started, as that worker was started.
    RunResult capture_and_work(const std::string& session, const std::function<void()>& before_work = {}) {
        // Each capture is another moment, as each is another process: its job file has a name of its own.
        clock.advance(1ms);
        runner = test::RecordingProcessRunner();
        const RunResult captured = run({"threads", "capture", "--from", "codex", "--session-id", session, "-p", project});
        EXPECT_EQ(captured.code, 0) << captured.err;
        EXPECT_EQ(captured.out, "Capture queued for " + session + ".\n");
        EXPECT_EQ(runner.calls().size(), 1u);
        std::vector<std::string> worker = runner.calls().at(0).argv;
        worker.erase(worker.begin());
        runner = test::RecordingProcessRunner();
        if (before_work) {
            before_work();
        }
        return run(worker);
    }
    // Every job of the queue of `session` dated `age` before the clock.
    void age_jobs(const std::string& session, std::chrono::minutes age) const {
        for (const auto& entry : fs::directory_iterator(queue(session))) {
            if (entry.path().filename().string().starts_with("pending-")) {
                fs::last_write_time(entry.path(), std::chrono::file_clock::from_sys(clock.now() - age));
            }
        }
    }

    test::TempDir temp;
    const std::string home = temp.file("home");
    const std::string project = temp.file("app");
    test::FakeServer server;
    test::ManualClock clock;  // 2026-01-15T10:00:00Z, local time UTC
    test::RecordingProcessRunner runner;
};

TEST_F(CaptureCheckTest, AnEmptyQueueOrOneAWorkerRunsChangesNoLine) {
    const RunResult text = run({"doctor"});
    const RunResult json = run({"--json", "doctor"});
    ASSERT_EQ(text.code, 0) << text.out;
    EXPECT_EQ(text.out.find("session capture"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(home) / ".vantorel-orvane")) << "the look made the queue root";
    const std::size_t requests = server.requests().size();

    // A queue a worker drained, one whose job was queued a minute ago, one whose old job a worker runs
    // (it rewrote its lease 10 s ago), and the note of a failure in a queue that waits no more.
    fs::create_directories(queue("S1"));
    fs::create_directories(queue("S2"));
    test::write_file((queue("S2") / "pending-00000000000000000001-1.json").string(), "{}");
    age_jobs("S2", 1min);
    fs::create_directories(queue("S3"));
    test::write_file((queue("S3") / "pending-00000000000000000001-1.json").string(), "{}");
    age_jobs("S3", 120min);
    test::write_file((queue("S3") / "worker.lock").string(), "1-1 heartbeat_at=1\n");
    fs::last_write_time(queue("S3") / "worker.lock", std::chrono::file_clock::from_sys(clock.now() - 10s));
    test::write_file(queue("S1").string() + ".failure", "queued codex capture for S1 exited with exit code: 1\n");
    const auto before = times_below(fs::path(home));

    EXPECT_EQ(run({"doctor"}).out, text.out);
    EXPECT_EQ(run({"--json", "doctor"}).out, json.out);
    EXPECT_EQ(times_below(fs::path(home)), before);
    EXPECT_EQ(server.requests().size(), 2 * requests) << "no request of its own";
}

// The hook's capture queues the job and starts a worker, but a file-sync tool has put the group's
// write back on the queue's folder by the time the worker looks: the worker refuses it, and the job
// never runs. Once it has waited past fifteen minutes, doctor names it, the refusal in the worker's
// own words and the capture that runs it once the folder is set right, and fails.
TEST_F(CaptureCheckTest, AJobThatCannotRunIsNamed) {
    const RunResult worked = capture_and_work("S1", [&] { ::chmod(queue("S1").c_str(), 0770); });
    const std::string refusal = "capture queue folder " + queue("S1").string() + " is writable by group or others";
    EXPECT_EQ(worked.code, 1);
    EXPECT_EQ(worked.err, "error: " + refusal + "\n");
    EXPECT_TRUE(runner.calls().empty()) << "no job run";
    ASSERT_EQ(test::names_in(queue("S1").string()).size(), 1u) << "the job stays, the lease goes";

    age_jobs("S1", 14min);
    const RunResult early = run({"doctor"});
    EXPECT_EQ(early.code, 0);
    EXPECT_EQ(early.out.find("session capture"), std::string::npos) << early.out;

    age_jobs("S1", 20min);
    const std::string detail = "1 queued capture has waited since 2026-01-15 09:40 (codex session S1) \u2014 the "
                               "capture worker refuses to run them: " + refusal +
                               " \u2014 fix that, then run `tolv threads capture --from codex --session-id S1 "
                               "--project " + project + "`";
    const RunResult text = run({"doctor"});
    EXPECT_EQ(text.code, 1);
    EXPECT_NE(text.out.find("  [ok]   api key          authenticated probe ok\n"
                            "  [FAIL] session capture  " + detail + "\n\n1 check(s) failed.\n\n"),
              std::string::npos)
        << text.out;
    const RunResult json = run({"--json", "doctor"});
    EXPECT_EQ(json.code, 1);
    const auto object = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(object["failed"], true);
    EXPECT_EQ(object["checks"].back(),
              nlohmann::ordered_json({{"name", "session capture"}, {"status", "fail"}, {"detail", detail}, {"tool", nullptr}}));
}

// A worker that could start no program for its job notes why; doctor shows that line after the
// tools' lines, counting the jobs of every session that waits and dating the oldest.
TEST_F(CaptureCheckTest, TheLastFailureOfTheOldestQueueAfterTheTools) {
    fs::create_directories(fs::path(home) / ".codex");
    test::write_file(home + "/.codex/config.toml", "model = \"x\"\n");
    const RunResult worked = capture_and_work("S1", [&] { runner.fail_with(kProgram, "No such file or directory"); });
    EXPECT_EQ(worked.code, 1);
    capture_and_work("S2");
    capture_and_work("S2");
    age_jobs("S1", 180min);
    age_jobs("S2", 60min);

    const RunResult text = run({"doctor"});
    EXPECT_EQ(text.code, 1);
    const std::size_t codex = text.out.find("] Codex ");
    const std::size_t capture = text.out.find(
        "  [FAIL] session capture  3 queued captures have waited since 2026-01-15 07:00 (codex session S1 and 1 "
        "other session) \u2014 the last run failed: starting queued codex capture for S1: No such file or directory "
        "\u2014 run `tolv threads capture --from codex --session-id S1 --project " + project + "` to try again\n");
    EXPECT_NE(codex, std::string::npos) << text.out;
    EXPECT_NE(capture, std::string::npos) << text.out;
    EXPECT_LT(codex, capture);
}

}  // namespace
}  // namespace tolv
