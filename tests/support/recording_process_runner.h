// The process twin: records every program a test's code would start and answers from a script,
// without starting anything.
//
//     RecordingProcessRunner runner;
//     runner.answer("/bin/codex", {.out = "ok\n"});
//     runner.fail_with("/bin/python3", "Permission denied");
//     ... code under test ...
//     EXPECT_EQ(runner.calls()[0].argv, (std::vector<std::string>{"codex", "plugin", "add", "x"}));
//     EXPECT_EQ(runner.calls()[1].input, "text fed to the child");
#pragma once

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
    };

    // Every later run of `program` ends like this (a program without an answer exits with code 0 and
    // writes nothing).
    void answer(const std::string& program, CapturedRun run) { m_answers[program] = std::move(run); }
    // Every later run of `program` cannot be started.
    void fail_with(const std::string& program, std::string message) { m_failures[program] = std::move(message); }

    const std::vector<Call>& calls() const { return m_calls; }

    CapturedRun run_captured(const std::string& program, std::span<const std::string> argv) override {
        return record(Call{program, std::vector<std::string>(argv.begin(), argv.end()), std::nullopt});
    }

    // Ends as `answer` says; what it would have written is dropped.
    ExitStatus run_with_input(const std::string& program, std::span<const std::string> argv,
                              std::string_view input) override {
        return record(Call{program, std::vector<std::string>(argv.begin(), argv.end()), std::string(input)}).status;
    }

private:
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
};

}  // namespace tolv::test
