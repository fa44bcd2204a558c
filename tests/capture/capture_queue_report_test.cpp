// Which capture queues `doctor` takes for stranded, on a real folder with file times set around a
// fixed clock: only jobs older than fifteen minutes in a queue whose lease nobody rewrote for a
// minute, and what is known of why: the worker's refusal of the folder as it stands, else the note of
// its last failure. The look creates nothing and changes nothing.
#include "capture/capture_queue_report.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "core/env.h"
#include "core/file_system.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

const Time kNow{std::chrono::seconds(1768471200)};  // 2026-01-15T10:00:00Z

std::int64_t nanos_of(Time at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

CaptureJob job_of(std::string session) {
    CaptureJob job;
    job.source_app = "codex";
    job.session_id = std::move(session);
    job.project = "/w/app";
    return job;
}

// Every entry below `root` with its time and mode, to show that a look changed nothing.
std::map<std::string, std::pair<fs::file_time_type, fs::perms>> tree_of(const fs::path& root) {
    std::map<std::string, std::pair<fs::file_time_type, fs::perms>> tree;
    if (!fs::exists(root)) {
        return tree;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        tree[entry.path().string()] = {fs::symlink_status(entry.path()).type() == fs::file_type::symlink
                                           ? fs::file_time_type{}
                                           : fs::last_write_time(entry.path()),
                                       fs::symlink_status(entry.path()).permissions()};
    }
    return tree;
}

struct ReportTest : ::testing::Test {
    test::TempDir temp;
    const fs::path root = temp.file("queues");
    MapEnv env{{"TOLV_SESSION_CAPTURE_QUEUE_DIR", root.string()}, {"HOME", temp.file("home")}};

    // A queue folder (0700, as captures make it) for `session`.
    fs::path queue(const std::string& session) const {
        const fs::path dir = root / capture_queue_key(job_of(session), std::string(64, 'd'));
        fs::create_directories(dir);
        fs::permissions(root, fs::perms::owner_all);
        fs::permissions(dir, fs::perms::owner_all);
        return dir;
    }
    // A job file of `session` queued at `at` ("pending-{n}-1.json" sorts as `n` does).
    static fs::path job(const fs::path& dir, int n, Time at, const std::string& text) {
        const fs::path path = dir / ("pending-" + std::string(19, '0') + std::to_string(n) + "-1.json");
        test::write_file(path.string(), text);
        fs::last_write_time(path, std::chrono::file_clock::from_sys(at));
        return path;
    }
    static void lease(const fs::path& dir, Time at) {
        test::write_file((dir / "worker.lock").string(), "1-1 heartbeat_at=1\n");
        fs::last_write_time(dir / "worker.lock", std::chrono::file_clock::from_sys(at));
    }
    CaptureQueueReport look() const { return report_stranded_capture_queues(DiskFileSystem(), env, kNow); }
};

TEST_F(ReportTest, NoRootIsNothingAndStaysNothing) {
    EXPECT_TRUE(look().stranded.empty());
    EXPECT_FALSE(fs::exists(root));
    MapEnv homeless;
    EXPECT_TRUE(report_stranded_capture_queues(DiskFileSystem(), homeless, kNow).stranded.empty());
}

// What makes a queue stranded, one queue at a time: only a job past fifteen minutes counts, and only
// while no worker has rewritten the lease within the minute.
TEST_F(ReportTest, OnlyOldJobsThatNoLiveWorkerRunsAreStranded) {
    const std::string old_job = serialize_capture_job(job_of("S1"));
    const struct {
        const char* name;
        std::function<void(const fs::path&)> setup;
        std::size_t jobs;  // 0: not stranded
    } cases[] = {
        {"an empty queue", [](const fs::path&) {}, 0},
        {"a job of a minute", [&](const fs::path& dir) { job(dir, 1, kNow - 1min, old_job); }, 0},
        {"a job of fourteen minutes", [&](const fs::path& dir) { job(dir, 1, kNow - 14min, old_job); }, 0},
        {"a job of sixteen minutes", [&](const fs::path& dir) { job(dir, 1, kNow - 16min, old_job); }, 1},
        {"a job dated far ahead", [&](const fs::path& dir) { job(dir, 1, kNow + 24h, old_job); }, 1},
        {"an old job behind a lease rewritten 10 s ago",
         [&](const fs::path& dir) {
             job(dir, 1, kNow - 2h, old_job);
             lease(dir, kNow - 10s);
         },
         0},
        {"an old job behind a lease left two minutes ago",
         [&](const fs::path& dir) {
             job(dir, 1, kNow - 2h, old_job);
             lease(dir, kNow - 2min);
         },
         1},
        {"two old jobs and a new one",
         [&](const fs::path& dir) {
             job(dir, 1, kNow - 3h, old_job);
             job(dir, 2, kNow - 2h, old_job);
             job(dir, 3, kNow - 1min, old_job);
         },
         2},
        {"names that are no job",
         [&](const fs::path& dir) {
             job(dir, 1, kNow - 2h, old_job);
             fs::rename(dir / ("pending-" + std::string(19, '0') + "1-1.json"), dir / "pending-1.txt");
             fs::create_directory(dir / "pending-2.json");
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = queue("S1");
        c.setup(dir);
        const auto before = tree_of(root);
        const CaptureQueueReport report = look();
        EXPECT_EQ(tree_of(root), before);
        if (c.jobs == 0) {
            EXPECT_TRUE(report.stranded.empty());
        } else {
            ASSERT_EQ(report.stranded.size(), 1u);
            EXPECT_EQ(report.stranded[0].dir, dir);
            EXPECT_EQ(report.stranded[0].jobs, c.jobs);
            EXPECT_FALSE(report.stranded[0].refusal);
            EXPECT_FALSE(report.stranded[0].failure);
        }
        fs::remove_all(root);
    }
}

// The oldest queue comes first; each names its newest job (the one a worker runs next), when its
// file reads as one, and the first line of the worker's note.
TEST_F(ReportTest, TheOldestQueueFirstWithItsNewestJobAndNote) {
    const fs::path newer = queue("S1");
    job(newer, 1, kNow - 1h, serialize_capture_job(job_of("S1")));
    const fs::path older = queue("S2");
    job(older, 1, kNow - 3h, serialize_capture_job(job_of("S2")));
    CaptureJob newest = job_of("S2");
    newest.transcript_path = "/t/s2.jsonl";
    job(older, 2, kNow - 2h, serialize_capture_job(newest));
    test::write_file((root / (older.filename().string() + ".failure")).string(),
                     "starting queued codex capture for S2: No such file or directory\r\nsecond line\n");
    const fs::path broken = queue("S3");
    job(broken, 1, kNow - 30min, "{\"version\":1");

    const CaptureQueueReport report = look();
    ASSERT_EQ(report.stranded.size(), 3u);
    EXPECT_EQ(report.stranded[0].dir, older);
    EXPECT_EQ(report.stranded[0].jobs, 2u);
    EXPECT_EQ(report.stranded[0].oldest_ns, nanos_of(kNow - 3h));
    EXPECT_EQ(report.stranded[0].newest, newest);
    EXPECT_EQ(report.stranded[0].failure, "starting queued codex capture for S2: No such file or directory");
    EXPECT_EQ(report.stranded[1].dir, newer);
    EXPECT_EQ(report.stranded[1].newest, job_of("S1"));
    EXPECT_EQ(report.stranded[1].failure, std::nullopt);
    EXPECT_EQ(report.stranded[2].dir, broken);
    EXPECT_EQ(report.stranded[2].newest, std::nullopt);
}

// A folder the worker refuses is named as the worker names it, the root before the queue's own.
TEST_F(ReportTest, AFolderTheWorkerRefusesIsNamedAsItNamesIt) {
    const fs::path dir = queue("S1");
    job(dir, 1, kNow - 1h, serialize_capture_job(job_of("S1")));
    ::chmod(dir.c_str(), 0770);
    EXPECT_EQ(look().stranded.at(0).refusal, "capture queue folder " + dir.string() + " is writable by group or others");
    ::chmod(root.c_str(), 0775);
    EXPECT_EQ(look().stranded.at(0).refusal,
              "capture queue folder " + root.string() + " is writable by group or others");
}

TEST_F(ReportTest, ARootThatCannotBeListedSaysWhy) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root lists any folder";
    }
    const fs::path dir = queue("S1");
    job(dir, 1, kNow - 1h, serialize_capture_job(job_of("S1")));
    ::chmod(root.c_str(), 0300);
    const CaptureQueueReport report = look();
    ::chmod(root.c_str(), 0700);
    EXPECT_TRUE(report.stranded.empty());
    EXPECT_EQ(report.unreadable_root, "Permission denied");
    EXPECT_EQ(report.root, root);
}

}  // namespace
}  // namespace tolv
