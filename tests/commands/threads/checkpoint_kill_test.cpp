// The checkpointed push killed with SIGKILL at random points of a long push, fifty times over, as a
// process of the built program against the fake server's socket. The checkpoint on disk is always a
// whole record that never moves back, and once a last run finishes, every message reached the server
// under exactly one key. A lock left by a killed run is aged past 900 s before the next run, which
// then takes it over and clears what the killed save left half-written.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "capture/checkpoint_store.h"
#include "capture/session_checkpoint.h"
#include "core/error.h"
#include "core/hash/sha256.h"
#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/thread_created.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;
using test::FakeServer;
using namespace std::chrono_literals;

constexpr int kTurns = 12;
constexpr int kKills = 50;

std::string record(const Json& value) { return value.dump() + "\n"; }

std::string rollout_text() {
    std::string text = record({{"timestamp", "2025-01-01T10:00:00Z"},
                               {"type", "session_meta"},
                               {"payload", {{"id", "S1"}, {"cwd", "/w/app"}}}});
    for (int n = 0; n < kTurns; ++n) {
        const std::string i = std::to_string(n);
        text += record({{"timestamp", "2025-01-01T10:00:01Z"},
                        {"type", "event_msg"},
                        {"payload", {{"type", "user_message"}, {"message", "question " + i}}}});
        text += record({{"timestamp", "2025-01-01T10:00:02Z"},
                        {"type", "event_msg"},
                        {"payload", {{"type", "agent_message"}, {"message", "answer " + i}}}});
    }
    return text;
}

std::string read_kill_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

pid_t spawn_push(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv_texts{TOLV_BINARY};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : argv_texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_texts = env;
    std::vector<char*> envp;
    for (auto& text : env_texts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv_texts[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void age_past_staleness(const std::string& path) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::now() - 1000s));
}

int wait_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CheckpointKillTest, KilledPushesNeverCorruptOrLoseTheCheckpoint) {
    test::TempDir temp;
    const std::string rollout = temp.file("rollout-S1.jsonl");
    const std::string text = rollout_text();
    std::ofstream(rollout, std::ios::binary) << text;
    fs::create_directories(temp.file("app"));

    FakeServer server;
    server.allow_unused_replies();
    // Each reply takes a moment, so that the kills land before, during and after the uploads.
    FakeReply created = FakeReply::json(200, test::thread_created("codex-S1"));
    created.delay = 4ms;
    FakeReply appended =
        FakeReply::json(200, {{"messages_added", 2}, {"total_messages", 2}, {"append_mode", "checkpointed"}});
    appended.delay = 4ms;
    server.on("POST", "/threads", created);
    server.on("POST", "/threads/codex-S1/append", appended);
    server.on("POST", "/threads/codex-S1/metadata/merge", FakeReply::json(200, Json::object()));

    std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + temp.path(), "TOLV_NO_UPDATE_NOTICE=1",
                                 "TOLV_API_URL=" + server.base_url(), "TOLV_API_KEY=sk-kill",
                                 "TOLV_CLI_CONFIG_DIR=" + temp.file("config")};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    const std::vector<std::string> args{"threads", "save", "--from", "codex", "--checkpointed", "--session-file",
                                        rollout, "--session-id", "S1", "-p", temp.file("app"),
                                        "--checkpoint-batch-size", "2", "--json"};
    const SessionCheckpointKey key{.source = "codex",
                                   .session_id = "S1",
                                   .sink_id = compute_destination_identity(server.base_url(), "sk-kill"),
                                   .source_path = rollout,
                                   .space_id = std::nullopt};
    const std::string dir = temp.file("config") + "/session-sync/v1/";
    const std::string json_path = dir + session_checkpoint_digest(key) + ".json";
    const std::string lock_path = dir + session_checkpoint_digest(key) + ".lock";

    // Times from nothing up to about one whole push (measured once), so some kills come late.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_exit(spawn_push(args, env)), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    fs::remove(json_path);
    std::mt19937 random(20261214);
    std::uniform_int_distribution<long> delay(0, std::max<long>(whole.count(), 50));

    std::uint64_t last_offset = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        if (fs::exists(lock_path)) {
            // The killed holder left its lock; let it be old enough to take over.
            age_past_staleness(lock_path);
        }
        const pid_t pid = spawn_push(args, env);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(pid, SIGKILL);
        wait_exit(pid);
        if (!fs::exists(json_path)) {
            EXPECT_EQ(last_offset, 0u) << "the checkpoint vanished after kill " << kill;
            continue;
        }
        SessionCheckpoint checkpoint;
        try {
            checkpoint = parse_session_checkpoint(read_kill_file(json_path));
        } catch (const Error& error) {
            FAIL() << "a torn checkpoint after kill " << kill << ": " << error.chain();
        }
        EXPECT_TRUE(checkpoint_is_compatible(checkpoint, key, 2) || checkpoint.committed_offset == 0);
        EXPECT_GE(checkpoint.committed_offset, last_offset) << "the checkpoint moved back after kill " << kill;
        last_offset = checkpoint.committed_offset;
    }
    if (fs::exists(lock_path)) {
        age_past_staleness(lock_path);
    }
    ASSERT_EQ(wait_exit(spawn_push(args, env)), 0);
    const SessionCheckpoint done = parse_session_checkpoint(read_kill_file(json_path));
    EXPECT_EQ(done.committed_offset, text.size());
    EXPECT_FALSE(fs::exists(lock_path));
    // What a killed save left half-written went with the taking over of its lease: the checkpoint alone
    // is left.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{session_checkpoint_digest(key) + ".json"});

    // Every message went up, and never under two different keys (a create counts as one key).
    std::map<std::string, std::set<std::string>> keys_of_message;
    for (const auto& request : server.requests()) {
        if (request.path == "/threads/codex-S1/metadata/merge") {
            continue;
        }
        Json body;
        try {
            body = request.json();
        } catch (...) {
            continue;  // a request cut off by the kill never reached the handler whole
        }
        const std::string key_text = request.path == "/threads" ? "create" : body.value("idempotency_key", "none");
        for (const Json& message : body["messages"]) {
            keys_of_message[message["metadata"]["external_id"].get<std::string>()].insert(key_text);
        }
    }
    EXPECT_EQ(keys_of_message.size(), static_cast<std::size_t>(2 * kTurns));
    for (const auto& [message, keys] : keys_of_message) {
        EXPECT_EQ(keys.size(), 1u) << message;
    }
}

}  // namespace
}  // namespace tolv
