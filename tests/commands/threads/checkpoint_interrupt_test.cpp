// A checkpointed sync interrupted while it pushes, as a process of the built program against the fake
// server's socket: stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT while the server holds back its first
// reply, it ends by that signal with nothing on standard output, giving back the lease of the session
// it was pushing (and any temporary file of its own), so that the next sync pushes every session at
// once instead of passing one over as another live run's capture until the lease grows stale.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"
#include "support/thread_created.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;
using test::RecordedRequest;
using namespace std::chrono_literals;

// Session numbers run from 1 and fill the last digit of the seconds in the rollout file names, so
// this must stay at 9 or below for those names to keep their shape.
constexpr int kInterruptedSessions = 3;
// Each turn is a question and an answer, so a session holds 6 messages, more than one batch of 2.
constexpr int kInterruptedTurns = 3;

std::string session_id(int session) { return "S" + std::to_string(session); }

// Session, role and turn together make each text unique, such as "S2 question 0", so a message
// lost, doubled, out of order or sent to the wrong thread shows up in the final comparison.
std::string message_text(int session, int turn, const char* role) {
    return session_id(session) + " " + role + " " + std::to_string(turn);
}

// Builds JSON Lines text: one session_meta record carrying the id, then a user_message and an
// agent_message for each turn, which is the order the server must receive them in.
std::string interrupted_rollout(int session) {
    const auto line = [](const Json& value) { return value.dump() + "\n"; };
    std::string text = line({{"timestamp", "2025-01-01T10:00:00Z"},
                             {"type", "session_meta"},
                             {"payload", {{"id", session_id(session)}, {"cwd", "/w/app"}}}});
    for (int turn = 0; turn < kInterruptedTurns; ++turn) {
        text += line({{"timestamp", "2025-01-01T10:00:01Z"},
                      {"type", "event_msg"},
                      {"payload", {{"type", "user_message"}, {"message", message_text(session, turn, "question")}}}});
        text += line({{"timestamp", "2025-01-01T10:00:02Z"},
                      {"type", "event_msg"},
                      {"payload", {{"type", "agent_message"}, {"message", message_text(session, turn, "answer")}}}});
    }
    return text;
}

// The leases and temporary files in the checkpoint folder.
std::vector<std::string> leases_and_temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : test::names_in(dir)) {
        // ".tmp" is matched anywhere in the name, so a temporary file with a further suffix after
        // it is still found, while a lease must end in ".lock".
        if (name.ends_with(".lock") || name.find(".tmp") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

// The name becomes the suffix of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct InterruptCase {
    const char* name;
    int signal_number;
};

class InterruptedSyncTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedSyncTest, GivesItsLeaseBackAndTheNextSyncPushesEverySession) {
    const int signal_number = GetParam().signal_number;
    // The default action of SIGQUIT is to dump core, so this guard stays in scope for the whole
    // test.
    const test::NoCoreDumps no_core_dumps;
    test::TempDir temp;
    const std::string sessions = temp.file("codex/sessions/2025/01/01");
    fs::create_directories(sessions);
    for (int session = 1; session <= kInterruptedSessions; ++session) {
        test::write_file(sessions + "/rollout-2025-01-01T10-00-0" + std::to_string(session) + "-" +
                             session_id(session) + ".jsonl",
                         interrupted_rollout(session));
    }

    // A server that counts each thread's messages and holds back the very first reply of all.
    test::FakeServer server;
    // Shared by reference among the handlers and never set back to true, so one reply is held
    // across both runs and the second sync is answered without delay.
    bool hold_next = true;
    std::map<std::string, int> totals;
    const auto answer = [&](const Json& body) {
        FakeReply reply = FakeReply::json(200, body);
        if (hold_next) {
            // Longer than the 60 s the polling below may take, so the reply cannot arrive before
            // the signal is sent.
            reply.delay = 120s;
            hold_next = false;
        }
        return reply;
    };
    server.on_each("POST", "/threads", [&](const RecordedRequest& request) {
        const Json body = request.json();
        // Assigned, not added: the interrupted run may already have created this thread, and a
        // repeated create must start its count afresh.
        totals[body["thread_id"].get<std::string>()] = static_cast<int>(body["messages"].size());
        return answer(test::thread_created(body["thread_id"].get<std::string>()));
    });
    for (int session = 1; session <= kInterruptedSessions; ++session) {
        const std::string thread = "codex-" + session_id(session);
        // The thread name is captured by value because it ends with each pass of the loop, while
        // the handler is called later.
        server.on_each("POST", "/threads/" + thread + "/append", [&, thread](const RecordedRequest& request) {
            const int added = static_cast<int>(request.json()["messages"].size());
            totals[thread] += added;
            return answer({{"messages_added", added}, {"total_messages", totals[thread]}, {"append_mode", "checkpointed"}});
        });
        server.on_each("POST", "/threads/" + thread + "/metadata/merge",
                       [&](const RecordedRequest&) { return answer(Json::object()); });
    }
    server.on_each("POST", "/threads/history-sync/completed",
                   [&](const RecordedRequest&) { return answer(Json::object()); });

    const std::vector<std::string> args{"--json", "threads", "sync", "--from", "codex", "--apply", "--checkpointed",
                                        "--all-projects", "--checkpoint-batch-size", "2"};
    test::RunOptions options;
    // Both runs get the same config folder, so the second sync meets whatever the first one left
    // there.
    options.env = {{"HOME", temp.path()},
                   {"CODEX_HOME", temp.file("codex")},
                   {"TOLV_CLI_CONFIG_DIR", temp.file("config")},
                   {"TOLV_API_URL", server.base_url()},
                   {"TOLV_API_KEY", "sk-interrupt"}};
    const std::string checkpoints = temp.file("config") + "/session-sync/v1";

    test::RunOptions interrupting = options;
    interrupting.while_running = [&](int pid) {
        // Stopped while it holds a session's lease and waits for the server's answer.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Both conditions are needed: a request shows that the push has reached the server,
            // and a lease on disk means the later check for none left really proves it was given
            // back.
            if (!server.requests().empty() && !leases_and_temporaries(checkpoints).empty()) {
                ::kill(pid, signal_number);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the sync never held a lease while waiting for the server";
    };
    const test::RunResult interrupted = test::run_tolv(args, interrupting);
    // For example, SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
    EXPECT_EQ(interrupted.code, 128 + signal_number) << interrupted.err;
    EXPECT_EQ(interrupted.out, "");
    EXPECT_EQ(leases_and_temporaries(checkpoints), std::vector<std::string>{});
    const std::size_t sent_before = server.requests().size();
    // The held request must be the only one, since more would mean the sync went on pushing. The
    // count also marks where the second run's requests begin.
    ASSERT_EQ(sent_before, 1u);

    const test::RunResult next = test::run_tolv(args, options);
    ASSERT_EQ(next.code, 0) << next.err;
    const Json report = Json::parse(next.out);
    std::vector<std::string> actions;
    for (const Json& result : report["results"]) {
        actions.push_back(result["action"].get<std::string>());
    }
    // A session passed over or failed would change this list, which must hold "created" once per
    // session.
    EXPECT_EQ(actions, std::vector<std::string>(kInterruptedSessions, "created")) << next.out;
    EXPECT_EQ(leases_and_temporaries(checkpoints), std::vector<std::string>{});

    // Every session went up whole in this run, in order.
    std::map<std::string, std::vector<std::string>> received;
    const auto requests = server.requests();
    for (std::size_t index = sent_before; index < requests.size(); ++index) {
        const RecordedRequest& request = requests[index];
        // The merge and completed requests carry no messages to compare.
        if (request.path != "/threads" && !request.path.ends_with("/append")) {
            continue;
        }
        const Json body = request.json();
        // "/threads/" is 9 characters and "/append" is 7, 16 together: "/threads/codex-S1/append"
        // has 24, so 8 are taken from position 9, giving "codex-S1".
        const std::string thread = request.path == "/threads" ? body["thread_id"].get<std::string>()
                                                              : request.path.substr(9, request.path.size() - 16);
        for (const Json& message : body["messages"]) {
            received[thread].push_back(message["content"].get<std::string>());
        }
    }
    for (int session = 1; session <= kInterruptedSessions; ++session) {
        std::vector<std::string> expected;
        for (int turn = 0; turn < kInterruptedTurns; ++turn) {
            expected.push_back(message_text(session, turn, "question"));
            expected.push_back(message_text(session, turn, "answer"));
        }
        // A thread that received nothing yields an empty list here, so it fails the comparison
        // like any other mismatch.
        EXPECT_EQ(received["codex-" + session_id(session)], expected) << session_id(session);
    }
}

// Runs the whole test once per signal, each with its own folder and server.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptedSyncTest,
                         ::testing::Values(InterruptCase{"Interrupt", SIGINT}, InterruptCase{"Terminate", SIGTERM},
                                           InterruptCase{"HangUp", SIGHUP}, InterruptCase{"Quit", SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolv
