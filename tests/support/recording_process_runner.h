// The process twin: records every program a test's code would start and answers from a script,
// without starting anything.
//
//     RecordingProcessRunner runner;
//     runner.answer("/bin/codex", {.out = "ok\n"});
//     runner.fail_with("/bin/python3", "Permission denied");
//     ... code under test ...
//     EXPECT_EQ(runner.calls()[0].argv, (std::vector<std::string>{"codex", "plugin", "add", "x"}));
//     EXPECT_EQ(runner.calls()[1].input, "text fed to the child");
//
// A detached child runs for as many polls as `run_for` says, then ends with its status; `on_poll`
// lets a test act while it "runs" (queue another job, take a lease away), `on_end` as it ends.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/process/child_process.h"

namespace tolv::test {

class RecordingProcessRunner final : public ProcessRunner {
public:
    struct Call {
        std::string program;
        std::vector<std::string> argv;
        std::optional<std::string> input;  // the text fed to standard input; none: /dev/null
        bool detached = false;
        std::vector<EnvSetting> env;  // laid over the environment of a detached child
    };

    // Every later detached child of `program` is still running at its first `running_polls` polls,
    // then ends with `status` (without this: ends at once with code 0).
    void run_for(const std::string& program, int running_polls, ExitStatus status) {
        m_runs[program] = Run{running_polls, status};
    }
    // How each later detached child ends, decided from its call (its command line, say) where this
    // gives a status: it ends at its first poll. Where it gives none, `run_for` decides.
    void end_as(std::function<std::optional<ExitStatus>(const Call&)> decide) { m_end_as = std::move(decide); }
    // Called at every poll of a detached child, with its call.
    void on_poll(std::function<void(const Call&)> hook) { m_on_poll = std::move(hook); }
    // Called as a detached child ends, with its call and its status: what the program does as it
    // finishes (a job run taking its job from the queue).
    void on_end(std::function<void(const Call&, const ExitStatus&)> hook) { m_on_end = std::move(hook); }
    // The number of polls so far.
    int polls() const { return m_polls; }

    // Every later run of `program` ends like this (a program without an answer exits with code 0 and
    // writes nothing).
    void answer(const std::string& program, CapturedRun run) { m_answers[program] = std::move(run); }
    // Every later run of `program` cannot be started.
    void fail_with(const std::string& program, std::string message) { m_failures[program] = std::move(message); }

    const std::vector<Call>& calls() const { return m_calls; }

    CapturedRun run_captured(const std::string& program, std::span<const std::string> argv) override {
        return record(Call{program, std::vector<std::string>(argv.begin(), argv.end()), std::nullopt, false, {}});
    }

    // Ends as `answer` says; what it would have written is dropped.
    ExitStatus run_with_input(const std::string& program, std::span<const std::string> argv,
                              std::string_view input) override {
        return record(Call{program, std::vector<std::string>(argv.begin(), argv.end()), std::string(input), false, {}}).status;
    }

    ChildId start_detached(const std::string& program, std::span<const std::string> argv,
                           std::span<const EnvSetting> env) override {
        Call call{program, std::vector<std::string>(argv.begin(), argv.end()), std::nullopt, true,
                  std::vector<EnvSetting>(env.begin(), env.end())};
        record(std::move(call));
        const auto found = m_runs.find(program);
        const std::size_t index = m_calls.size() - 1;
        m_children[index] = found != m_runs.end() ? found->second : Run{};
        if (m_end_as) {
            if (const auto status = m_end_as(m_calls[index])) {
                m_children[index] = Run{0, *status};
            }
        }
        return static_cast<ChildId>(index);
    }

    std::optional<ExitStatus> poll_exit(ChildId child) override {
        ++m_polls;
        const auto index = static_cast<std::size_t>(child);
        if (m_on_poll) {
            m_on_poll(m_calls.at(index));
        }
        Run& run = m_children.at(index);
        if (run.running_polls > 0) {
            --run.running_polls;
            return std::nullopt;
        }
        if (m_on_end) {
            m_on_end(m_calls.at(index), run.status);
        }
        return run.status;
    }

private:
    struct Run {
        int running_polls = 0;
        ExitStatus status{};
    };

    CapturedRun record(Call call) {
        const std::string program = call.program;
        m_calls.push_back(std::move(call));
        if (const auto failure = m_failures.find(program); failure != m_failures.end()) {
            throw SpawnError(failure->second);
        }
        if (const auto found = m_answers.find(program); found != m_answers.end()) {
            return found->second;
        }
        return CapturedRun{};
    }

    std::map<std::string, CapturedRun> m_answers;
    std::map<std::string, std::string> m_failures;
    std::vector<Call> m_calls;
    std::map<std::string, Run> m_runs;
    std::map<std::size_t, Run> m_children;  // by the index of the detached call
    std::function<std::optional<ExitStatus>(const Call&)> m_end_as;
    std::function<void(const Call&)> m_on_poll;
    std::function<void(const Call&, const ExitStatus&)> m_on_end;
    int m_polls = 0;
};

}  // namespace tolv::test
