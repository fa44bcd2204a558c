// Runs of the built program that write config.json at the same time: each change a run reports is in
// the file once all have ended, a one-time link's key is never lost to another writer, and a run ended
// by a signal while it holds the file or waits for it leaves the other to finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fake_server/fake_server.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using namespace std::chrono_literals;

constexpr const char* kWriterRedeemPath = "/api/remote-access/redeem-connect-token";

// The file as a value whose keys' order does not count: which writer went first is not the point.
nlohmann::json config_in(const std::string& dir) {
    return nlohmann::json::parse(test::read_file(dir + "/config.json"));
}

unsigned mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A folder holding config.json with `text`, as a user's is.
std::string config_folder(const std::string& text) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/config.json", text);
    ::chmod((dir + "/config.json").c_str(), 0600);
    return dir;
}

TEST(ConfigWritersTest, WritersStartedTogetherKeepEveryChange) {
    struct Row {
        const char* what;
        std::string before;
        std::vector<std::vector<std::string>> lines;
        std::vector<std::string> reports;  // the first line each prints
        nlohmann::json after;
    };
    const std::vector<Row> rows = {
        {"a URL and a key",
         R"({"space": "team", "note": [1]})",
         {{"config", "set", "--url", "http://u.test"}, {"config", "set", "--api-key", "tvk_new_key"}},
         {"Updated client config: ", "Updated client config: "},
         {{"space", "team"}, {"note", nlohmann::json::array({1})}, {"apiUrl", "http://u.test"}, {"apiKey", "tvk_new_key"}}},
        {"a URL set while the key is cleared",
         R"({"apiKey": "tvk_old", "space": "team"})",
         {{"config", "client", "set", "url", "http://u.test"}, {"config", "client", "clear", "api-key"}},
         {"Updated client config: ", "Cleared client config: "},
         {{"space", "team"}, {"apiUrl", "http://u.test"}}},
    };
    for (int round = 0; round < 50; ++round) {
        const Row& row = rows[static_cast<std::size_t>(round) % rows.size()];
        const std::string shown = std::string(row.what) + ", round " + std::to_string(round);
        const std::string dir = config_folder(row.before);
        const auto runs = test::run_tolv_together(row.lines, {.env = {{"TOLV_CLI_CONFIG_DIR", dir}}});
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].code, 0) << shown << ": " << runs[i].err;
            EXPECT_EQ(runs[i].err, "") << shown;
            EXPECT_TRUE(runs[i].out.starts_with(row.reports[i] + dir + "/config.json\n")) << shown << ": "
                                                                                          << runs[i].out;
        }
        EXPECT_EQ(config_in(dir), row.after) << shown;
        EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.json"}) << shown;
        EXPECT_EQ(mode_of(dir + "/config.json"), 0600u) << shown;
    }
}

// A one-time link's redemption, answered on the server's thread: `answered_after` past the request,
// the key. `asked` is set once the request came, `ended` once the run that was to send it is over.
struct SlowRedeemer {
    std::mutex mutex;
    std::condition_variable came;
    bool asked = false;
    bool ended = false;

    void script(FakeServer& server, const std::string& key, std::chrono::milliseconds answered_after) {
        server.on_each("POST", kWriterRedeemPath, [this, key, answered_after](const test::RecordedRequest&) {
            {
                const std::lock_guard lock(mutex);
                asked = true;
            }
            came.notify_all();
            FakeReply reply = FakeReply::json(200, {{"api_key", key}});
            reply.delay = answered_after;
            return reply;
        });
        server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}, {"version", "1.0.0"}}));
        server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
        server.on("GET", "/members/me", FakeReply::json(200, {{"display_name", "Ann"}}));
        server.allow_unused_replies();
    }

    // Whether the request came; false once the run ended without it. A machine under load may take
    // long to start a run: the wait is bounded by the run's end, or by `at_most` where the caller
    // cannot say when that comes.
    bool wait_until_asked(std::chrono::seconds at_most = std::chrono::seconds::max()) {
        std::unique_lock lock(mutex);
        const auto settled = [this] { return asked || ended; };
        if (at_most == std::chrono::seconds::max()) {
            came.wait(lock, settled);
        } else {
            came.wait_for(lock, at_most, settled);
        }
        return asked;
    }

    void run_ended() {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        came.notify_all();
    }
};

// `connect` holds config.json from before it spends the link until the key it gave is in place:
// `config set`, started while the server takes its time to answer, waits for it and then adds its own
// change to the file that holds the key.
TEST(ConfigWritersTest, ALinksKeyIsKeptWhileAnotherRunWrites) {
    const std::chrono::milliseconds answered_after[] = {0ms, 5ms, 20ms, 50ms, 100ms, 200ms};
    for (int round = 0; round < 30; ++round) {
        const auto delay = answered_after[static_cast<std::size_t>(round) % std::size(answered_after)];
        const std::string shown = "round " + std::to_string(round) + ", answered after " +
                                  std::to_string(delay.count()) + " ms";
        const std::string dir = config_folder(R"({"space": "team"})");
        const std::string key = "tvk_issued_" + std::to_string(round) + "_0123456789";
        const std::string url = "http://other.test/" + std::to_string(round);
        FakeServer server;
        SlowRedeemer redeemer;
        redeemer.script(server, key, delay);
        const test::RunOptions options{.env = {{"TOLV_CLI_CONFIG_DIR", dir}}};
        test::RunResult connect;
        std::thread connecting([&] {
            connect = test::run_tolv({"connect", "--skip-tools", server.base_url() + "/app?tolv_connect=T1"}, options);
            redeemer.run_ended();
        });
        const bool asked = redeemer.wait_until_asked();
        const auto set = test::run_tolv({"config", "set", "--url", url}, options);
        connecting.join();
        ASSERT_TRUE(asked) << shown << ": " << connect.err;
        EXPECT_EQ(connect.code, 0) << shown << ": " << connect.err;
        EXPECT_EQ(set.code, 0) << shown << ": " << set.err;
        EXPECT_EQ(config_in(dir), nlohmann::json({{"space", "team"}, {"apiUrl", url}, {"apiKey", key}})) << shown;
        EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.json"}) << shown;
    }
}

// SIGTERM to the run that holds config.json (`connect`, waiting for its redemption) or to the one
// that waits for it (`config set`): the run ends by the signal with nothing of it left in the folder,
// and the other finishes its own change.
TEST(ConfigWritersTest, ARunEndedByASignalLeavesTheOtherToFinish) {
    for (const bool holder_ended : {true, false}) {
        const std::string shown = holder_ended ? "the holder ended" : "the waiter ended";
        const std::string dir = config_folder(R"({"space": "team"})");
        const std::string key = "tvk_issued_0123456789";
        FakeServer server;
        SlowRedeemer redeemer;
        // Long enough for the waiter to be waiting when the signal comes.
        redeemer.script(server, key, holder_ended ? 30s : 1500ms);
        const test::RunOptions options{.env = {{"TOLV_CLI_CONFIG_DIR", dir}}};
        test::RunResult waiter;
        std::thread waiting;
        test::RunOptions connect_options = options;
        connect_options.while_running = [&](int connect_pid) {
            if (!redeemer.wait_until_asked(300s)) {
                return;
            }
            waiting = std::thread([&] {
                test::RunOptions waiter_options = options;
                if (!holder_ended) {
                    waiter_options.while_running = [](int pid) {
                        std::this_thread::sleep_for(300ms);
                        ::kill(pid, SIGTERM);
                    };
                }
                waiter = test::run_tolv({"config", "set", "--url", "http://other.test"}, waiter_options);
            });
            if (holder_ended) {
                std::this_thread::sleep_for(300ms);
                ::kill(connect_pid, SIGTERM);
            }
        };
        const auto connect = test::run_tolv({"connect", "--skip-tools", server.base_url() + "/app?tolv_connect=T1"},
                                            connect_options);
        ASSERT_TRUE(waiting.joinable()) << shown << ": " << connect.err;
        waiting.join();
        if (holder_ended) {
            EXPECT_EQ(connect.code, 128 + SIGTERM) << shown << ": " << connect.err;
            EXPECT_EQ(waiter.code, 0) << shown << ": " << waiter.err;
            EXPECT_EQ(config_in(dir), nlohmann::json({{"space", "team"}, {"apiUrl", "http://other.test"}})) << shown;
        } else {
            EXPECT_EQ(waiter.code, 128 + SIGTERM) << shown << ": " << waiter.err;
            EXPECT_EQ(connect.code, 0) << shown << ": " << connect.err;
            EXPECT_EQ(config_in(dir),
                      nlohmann::json({{"space", "team"}, {"apiUrl", server.base_url()}, {"apiKey", key}}))
                << shown;
        }
        EXPECT_EQ(test::names_in(dir), std::vector<std::string>{"config.json"}) << shown;
    }
}

}  // namespace
}  // namespace tolv
