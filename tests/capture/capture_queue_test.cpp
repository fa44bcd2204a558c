// Capture queues on a real folder: the job file's exact form and its strict reader, the queue key,
// which job a worker claims and what finishing it removes, and the worker lease (takeover of a stale
// one, renewal, release with a last-moment job).
#include "capture/capture_queue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/env.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "fake_server/temp_dir.h"
#include "support/process_variable.h"
#include "support/manual_clock.h"
#include "support/run_tolv.h"
#include "support/without_room.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::names_in;

std::string read_queue_file(const fs::path& path) { return test::read_file(path.string()); }

void write_file(const fs::path& path, const std::string& text) { test::write_file(path.string(), text); }

void set_queue_mtime(const fs::path& path, std::chrono::system_clock::time_point when) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& error) {
        return error.chain();
    }
    return "no error";
}

CaptureJob sample_job() {
    CaptureJob job;
    job.source_app = "codex";
    job.session_id = "S1";
    job.project = "/w/app";
    return job;
}

const std::string kDestination(64, 'd');

struct QueueTest : ::testing::Test {
    test::TempDir temp;
    MapEnv env{{"TOLV_SESSION_CAPTURE_QUEUE_DIR", temp.file("queues")}, {"HOME", temp.file("home")}};
    // The system's now, so that the lease files' real modification times compare with it.
    test::ManualClock clock{std::chrono::system_clock::now()};

    EnqueuedCaptureJob enqueue(const CaptureJob& job = sample_job()) {
        clock.advance(1ms);
        return enqueue_capture_job(job, kDestination, env, clock, process_is_running);
    }
    std::string secs() const {
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
    }
};

TEST(CaptureJobFormat, WrittenCompactInFieldOrderAndReadBack) {
    CaptureJob job = sample_job();
    EXPECT_EQ(serialize_capture_job(job),
              R"({"version":1,"source_app":"codex","session_id":"S1","project":"/w/app","transcript_path":null,)"
              R"("use_sync":false,"all_projects":false,"space_id":null,"agent_id":null,"host_agent_id":null})");
    job.transcript_path = "/t/x.jsonl";
    job.use_sync = true;
    job.all_projects = true;
    job.space_id = "ws-1";
    job.agent_id = "-a";
    job.host_agent_id = "h";
    EXPECT_EQ(parse_capture_job(serialize_capture_job(job)), job);
    // Any key order, unknown keys skipped, optional keys missing, white space after the object.
    const CaptureJob read = parse_capture_job(
        R"({"use_sync":false,"extra":[1],"session_id":"S1","all_projects":false,"project":"/w/app",)"
        R"("source_app":"codex","version":7} )"
        "\r\n\t");
    EXPECT_EQ(read.version, 7u);
    EXPECT_EQ(read.session_id, "S1");
    EXPECT_EQ(read.space_id, std::nullopt);
}

TEST(CaptureJobFormat, RefusesWhatIsNotAJob) {
    const std::string base = R"("source_app":"codex","session_id":"S1","project":"/p","use_sync":false,"all_projects":false)";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {R"({"version":1,"source_app":"codex","session_id":"S1","project":"/p","all_projects":false})",
         "missing field `use_sync`"},
        {R"({"version":1,"version":1,)" + base + "}", "duplicate field `version`"},
        {R"({"version":-1,)" + base + "}", "invalid type: integer `-1`, expected u32 for field `version`"},
        {R"({"version":1.5,)" + base + "}", "invalid type: floating point `1.5`, expected u32 for field `version`"},
        {R"({"version":1,"space_id":7,)" + base + "}", "invalid type: integer `7`, expected a string for field `space_id`"},
        {R"({"version":1,)" + base + "} x", ""},
        {"[1]", "invalid type: sequence, expected struct CaptureJob"},
    };
    for (const auto& c : cases) {
        const std::string error = error_of([&] { parse_capture_job(c.text); });
        EXPECT_NE(error, "no error") << c.text;
        EXPECT_TRUE(error.starts_with(c.error)) << c.text << " gave " << error;
    }
}

TEST(CaptureQueueKey, DigestOfSourceSessionDestinationAndSpace) {
    CaptureJob job = sample_job();
    const std::string prefix = std::string("codex") + '\0' + "S1" + '\0' + kDestination + '\0';
    EXPECT_EQ(capture_queue_key(job, kDestination), sha256_hex(prefix + "default"));
    job.space_id = "default";
    EXPECT_EQ(capture_queue_key(job, kDestination), sha256_hex(prefix + "default" + '\0' + "exact"));
    job.space_id = "ws-1";
    EXPECT_EQ(capture_queue_key(job, kDestination), sha256_hex(prefix + "ws-1"));
}

TEST_F(QueueTest, OpeningChecksTheKeyAndFindsTheRoot) {
    const std::string upper(64, 'A');
    const CaptureQueue queue = open_capture_queue(upper, env);
    EXPECT_EQ(queue.dir, fs::path(temp.file("queues")) / upper);
    EXPECT_EQ(queue.lease_path, queue.dir / "worker.lock");
    for (const std::string& key : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g", std::string("../") + std::string(61, 'a')}) {
        EXPECT_EQ(error_of([&] { open_capture_queue(key, env); }), "invalid session capture queue key") << key;
    }
    // An empty root variable counts as unset: the configuration folder's jobs folder.
    env.set("TOLV_SESSION_CAPTURE_QUEUE_DIR", "");
    EXPECT_EQ(open_capture_queue(upper, env).dir,
              fs::path(temp.file("home")) / ".vantorel-orvane" / "session-sync" / "v1" / "jobs" / upper);
    MapEnv bare;
    EXPECT_EQ(error_of([&] { open_capture_queue(upper, bare); }),
              "cannot resolve home directory for session capture queue");
}

TEST_F(QueueTest, EnqueueWritesAPrivateJobFileThenTakesTheLeaseOnce) {
    const EnqueuedCaptureJob first = enqueue();
    ASSERT_TRUE(first.lease_token);
    EXPECT_EQ(first.queue.key, capture_queue_key(sample_job(), kDestination));
    EXPECT_EQ(read_queue_file(first.queue.lease_path), *first.lease_token + " started_at=" + secs() + "\n");
    EXPECT_TRUE(first.lease_token->starts_with(std::to_string(::getpid()) + "-"));
    const EnqueuedCaptureJob second = enqueue();
    EXPECT_EQ(second.lease_token, std::nullopt);

    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count();
    const std::string time = std::to_string(nanos);
    const std::string newest =
        "pending-" + std::string(20 - time.size(), '0') + time + "-" + std::to_string(::getpid()) + ".json";
    const std::vector<std::string> names = names_in(first.queue.dir);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], newest);
    EXPECT_EQ(names[2], "worker.lock");
    EXPECT_EQ(read_queue_file(first.queue.dir / newest), serialize_capture_job(sample_job()));
    EXPECT_EQ(fs::status(temp.file("queues")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(first.queue.dir).permissions() & fs::perms::all, fs::perms::owner_all);
    const auto file_mode = fs::status(first.queue.dir / newest).permissions() & fs::perms::all;
    EXPECT_EQ(file_mode, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(QueueTest, ARootOthersCouldWriteIntoIsRefused) {
    // A shared folder with the sticky bit is never tightened, so it stays open to others.
    fs::create_directories(temp.file("queues"));
    ::chmod(temp.file("queues").c_str(), 01777);
    const CaptureQueue queue = open_capture_queue(capture_queue_key(sample_job(), kDestination), env);
    EXPECT_EQ(error_of([&] { enqueue(); }), "creating capture queue " + queue.dir.string() + ": capture queue folder " +
                                               temp.file("queues") + " is writable by group or others");
    EXPECT_FALSE(fs::exists(queue.dir / "worker.lock"));
    if (::geteuid() == 0) {
        // A run as root that no sudo started: the way out is the variable that moves the folder.
        const test::ProcessVariable no_sudo("SUDO_UID", std::nullopt);
        ::chmod(temp.file("queues").c_str(), 0700);
        ASSERT_EQ(::chown(temp.file("queues").c_str(), 4242, 4242), 0);
        EXPECT_EQ(error_of([&] { enqueue(); }), "creating capture queue " + queue.dir.string() +
                                                   ": capture queue folder " + temp.file("queues") +
                                                   " is owned by another user (4242): run it as that user, "
                                                   "or set TOLV_CLI_CONFIG_DIR to a folder of your own");
    }
}

TEST_F(QueueTest, TheNewestJobRunsAndFinishingDropsTheOlderOnes) {
    const EnqueuedCaptureJob first = enqueue();
    const std::string token = *first.lease_token;
    CaptureJob newer = sample_job();
    newer.transcript_path = "/t/newer.jsonl";
    enqueue(newer);
    // Names a worker never claims nor removes.
    for (const char* name : {"Pending-1.json", "pending-9.txt", "other-9.json", ".pending-9.json.tmp.1.2"}) {
        write_file(first.queue.dir / name, "{}");
    }
    auto claimed = claim_next_capture_job(first.queue, token);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->job, newer);
    // A job queued while the claimed one runs survives its finish and is claimed next.
    CaptureJob later = sample_job();
    later.agent_id = "later";
    enqueue(later);
    clock.advance(3s);
    finish_capture_job(first.queue, *claimed, token, clock);
    EXPECT_EQ(read_queue_file(first.queue.lease_path), token + " heartbeat_at=" + secs() + "\n");
    auto next = claim_next_capture_job(first.queue, token);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->job, later);
    finish_capture_job(first.queue, *next, token, clock);
    EXPECT_EQ(claim_next_capture_job(first.queue, token), std::nullopt);
    EXPECT_EQ(names_in(first.queue.dir), (std::vector<std::string>{".pending-9.json.tmp.1.2", "Pending-1.json",
                                                                    "other-9.json", "pending-9.txt", "worker.lock"}));
}

// A capture whose clock stepped back while a job runs names its job before the running one. The
// run's finish takes along only the jobs its claim found, so that one stays and is claimed next.
TEST_F(QueueTest, AJobQueuedDuringARunStaysWhateverItsName) {
    for (const std::chrono::seconds step : {5s, std::chrono::seconds(3h)}) {
        SCOPED_TRACE(step.count());
        const EnqueuedCaptureJob first = enqueue();
        const std::string token = *first.lease_token;
        CaptureJob newer = sample_job();
        newer.agent_id = "newer";
        enqueue(newer);
        const auto claimed = claim_next_capture_job(first.queue, token);
        ASSERT_TRUE(claimed);
        EXPECT_EQ(claimed->job, newer);
        ASSERT_EQ(claimed->older.size(), 1u);

        clock.set_now(clock.now() - step);
        // The running worker renews its lease by the clock as it now reads, as it does every 2 s: a
        // lease dated hours ahead of the clock is no live holder's.
        fs::last_write_time(first.queue.lease_path, std::chrono::file_clock::from_sys(clock.now()));
        CaptureJob late = sample_job();
        late.agent_id = "late";
        enqueue(late);
        const std::vector<std::string> queued = names_in(first.queue.dir.string());
        ASSERT_EQ(queued.size(), 4u);
        // Named before both jobs of the run.
        const fs::path late_path = first.queue.dir / queued[0];
        EXPECT_EQ(parse_capture_job(read_queue_file(late_path)), late);

        finish_capture_job(first.queue, *claimed, token, clock);
        EXPECT_EQ(names_in(first.queue.dir.string()), (std::vector<std::string>{queued[0], "worker.lock"}));
        const auto next = claim_next_capture_job(first.queue, token);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->path, late_path);
        EXPECT_EQ(next->job, late);
        EXPECT_TRUE(next->older.empty());
        finish_capture_job(first.queue, *next, token, clock);
        EXPECT_EQ(claim_next_capture_job(first.queue, token), std::nullopt);
        EXPECT_EQ(release_capture_worker_lease(first.queue, token, clock), std::nullopt);
        EXPECT_TRUE(names_in(first.queue.dir.string()).empty());
    }
}

// A job run removes the job file it was handed only where that is a job file of its own session's
// queue. The folder is compared as a file, so any spelling of the queue's own folder does (a link to
// it, a step out and back), and nothing of another queue or folder goes, whatever its name.
TEST_F(QueueTest, AJobRunRemovesOnlyAJobFileOfItsOwnQueue) {
    const EnqueuedCaptureJob mine = enqueue();
    CaptureJob other_session = sample_job();
    other_session.session_id = "S2";
    const EnqueuedCaptureJob other = enqueue(other_session);
    const std::string job = names_in(mine.queue.dir.string()).at(0);
    const fs::path other_job = other.queue.dir / names_in(other.queue.dir.string()).at(0);
    const fs::path elsewhere = fs::path(temp.file("elsewhere")) / job;
    fs::create_directories(elsewhere.parent_path());
    write_file(elsewhere, "{}");
    const struct {
        fs::path path;
        std::string error;
    } refused[] = {
        {elsewhere, elsewhere.string() + " is not a capture queue item of " + mine.queue.dir.string()},
        {other_job, other_job.string() + " is not a capture queue item of " + mine.queue.dir.string()},
        {mine.queue.lease_path, mine.queue.lease_path.string() + " is not a capture queue item"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(error_of([&] { acknowledge_capture_job(mine.queue, c.path); }), c.error);
        EXPECT_TRUE(fs::exists(c.path));
    }
    fs::create_directory_symlink(mine.queue.dir, temp.file("link"));
    EXPECT_EQ(error_of([&] { acknowledge_capture_job(mine.queue, fs::path(temp.file("link")) / job); }), "no error");
    EXPECT_FALSE(fs::exists(mine.queue.dir / job));
    // Gone already: no failure.
    const fs::path stepped = mine.queue.dir / ".." / mine.queue.key / job;
    EXPECT_EQ(error_of([&] { acknowledge_capture_job(mine.queue, stepped); }), "no error");
    EXPECT_EQ(names_in(mine.queue.dir.string()), (std::vector<std::string>{"worker.lock"}));
}

TEST_F(QueueTest, BadJobFilesStopTheClaimAndStay) {
    const EnqueuedCaptureJob first = enqueue();
    const std::string token = *first.lease_token;
    const fs::path bad = first.queue.dir / "pending-99999999999999999999-1.json";
    write_file(bad, R"({"version":2,"source_app":"codex","session_id":"S1","project":"/p","use_sync":false,"all_projects":false})");
    EXPECT_EQ(error_of([&] { claim_next_capture_job(first.queue, token); }),
              "unsupported session capture queue version 2");
    write_file(bad, R"({"version":1,"source_app":"codex","session_id":"S1","project":"/p","all_projects":false})");
    EXPECT_TRUE(error_of([&] { claim_next_capture_job(first.queue, token); })
                    .starts_with("parsing capture queue item " + bad.string() + ": missing field `use_sync`"));
    EXPECT_TRUE(fs::exists(bad));
    // Someone else's token claims nothing and may finish nothing.
    EXPECT_EQ(claim_next_capture_job(first.queue, "1-1"), std::nullopt);
    EXPECT_EQ(error_of([&] { finish_capture_job(first.queue, ClaimedCaptureJob{bad, {}, {}}, "1-1", clock); }),
              "session capture worker no longer owns its lease");
    EXPECT_TRUE(fs::exists(bad));
}

TEST_F(QueueTest, OnlyALeaseOlderThan900SecondsIsTakenOver) {
    const CaptureQueue queue = open_capture_queue(std::string(64, 'a'), env);
    EXPECT_EQ(error_of([&] { acquire_capture_worker_lease(queue, clock); }),
              "acquiring capture worker lease " + queue.lease_path.string() + ": No such file or directory");
    fs::create_directories(queue.dir);
    const struct {
        std::chrono::milliseconds age;
        bool taken;
    } cases[] = {{899s, false}, {900s, false}, {900500ms, true}, {-60s, false}};
    for (const auto& c : cases) {
        write_file(queue.lease_path, "dead-1 started_at=0\n");
        set_queue_mtime(queue.lease_path, clock.now() - c.age);
        const auto token = acquire_capture_worker_lease(queue, clock);
        EXPECT_EQ(token.has_value(), c.taken) << c.age.count();
        EXPECT_EQ(read_queue_file(queue.lease_path), c.taken ? *token + " started_at=" + secs() + "\n" : "dead-1 started_at=0\n");
    }
}

// On a full disk the worker lease is made but its line cannot be written: the file goes at once, so
// the job queued before it is not left behind an empty lock for 900 seconds.
TEST_F(QueueTest, ALeaseWhoseLineCannotBeWrittenLeavesNoFile) {
    const CaptureQueue queue = open_capture_queue(std::string(64, 'a'), env);
    fs::create_directories(queue.dir);
    EXPECT_EQ(test::error_without_room([&] { acquire_capture_worker_lease(queue, clock); }),
              "writing capture worker lease " + queue.lease_path.string() + ": File too large");
    EXPECT_TRUE(names_in(queue.dir.string()).empty());
    EXPECT_TRUE(acquire_capture_worker_lease(queue, clock));
}

// A worker that has used up its descriptors (its job's child failed that way, say) still renews its
// lease and gives it back, so that the next capture of the session starts a worker at once.
TEST_F(QueueTest, AWorkerWithoutADescriptorLeftRenewsAndGivesItsLeaseBack) {
    const CaptureQueue queue = open_capture_queue(std::string(64, 'a'), env);
    fs::create_directories(queue.dir);
    std::optional<std::string> token;
    EXPECT_EQ(test::error_without_descriptors([&] { token = acquire_capture_worker_lease(queue, clock); },
                                             [&] {
                                                 clock.advance(5s);
                                                 heartbeat_capture_worker_lease(queue, token.value(), clock);
                                                 drop_capture_worker_lease(queue, token.value());
                                             }),
              "no error");
    EXPECT_FALSE(fs::exists(queue.lease_path));
    EXPECT_TRUE(acquire_capture_worker_lease(queue, clock));
}

TEST_F(QueueTest, TheFirstWordNamesTheHolder) {
    const CaptureQueue queue = open_capture_queue(std::string(64, 'a'), env);
    fs::create_directories(queue.dir);
    const struct {
        std::string text;
        bool held;
    } cases[] = {{" \n\t7-9 started_at=1\n", true}, {"7-9", true}, {"7-90 x", false}, {"", false}, {"7-9\xff\n", false}};
    for (const auto& c : cases) {
        write_file(queue.lease_path, c.text);
        EXPECT_EQ(verify_capture_worker_lease(queue, "7-9"), c.held) << c.text;
        // Held by anyone or by nobody, a fresh file blocks takers.
        EXPECT_EQ(acquire_capture_worker_lease(queue, clock), std::nullopt);
    }
    EXPECT_EQ(error_of([&] { heartbeat_capture_worker_lease(queue, "7-9", clock); }),
              "session capture worker no longer owns its lease");
}

TEST_F(QueueTest, ReleaseGivesUpOrRetakesForALastMomentJob) {
    const EnqueuedCaptureJob first = enqueue();
    const std::string token = *first.lease_token;
    // A pending job and no competitor: the lease is taken again under a new token.
    clock.advance(1s);
    const auto again = release_capture_worker_lease(first.queue, token, clock);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, token);
    EXPECT_EQ(read_queue_file(first.queue.lease_path), *again + " started_at=" + secs() + "\n");
    // Someone else's token leaves the holder's file alone.
    EXPECT_EQ(release_capture_worker_lease(first.queue, token, clock), std::nullopt);
    EXPECT_TRUE(verify_capture_worker_lease(first.queue, *again));
    // An empty queue: the lease is gone.
    const auto claimed = claim_next_capture_job(first.queue, *again);
    finish_capture_job(first.queue, *claimed, *again, clock);
    EXPECT_EQ(release_capture_worker_lease(first.queue, *again, clock), std::nullopt);
    EXPECT_FALSE(fs::exists(first.queue.lease_path));
}

TEST_F(QueueTest, AFolderThatCannotBeListedIsNamedOnce) {
    const CaptureQueue queue = open_capture_queue(std::string(64, 'b'), env);
    EXPECT_EQ(error_of([&] { release_capture_worker_lease(queue, "1-1", clock); }),
              "reading capture queue " + queue.dir.string() + ": No such file or directory");
}

}  // namespace
}  // namespace tolv
