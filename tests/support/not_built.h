// Command lines whose verb is not built yet: each fails naming the command path of the verb it
// reached, prints nothing on stdout and sends no request. Run in process over a fake server.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv::test {

struct NotBuiltCase {
    std::vector<std::string> args;
    std::string path;  // the command path the run names, e.g. "spaces list"
};

inline void expect_not_built(const std::vector<NotBuiltCase>& cases) {
    for (const auto& c : cases) {
        std::string shown = "tolv";
        for (const auto& arg : c.args) {
            shown += " [" + arg + "]";
        }
        FakeServer server;
        const RunResult run = run_against(server, c.args);
        EXPECT_EQ(run.err, "error: tolv " + c.path + " is not available in this build yet\n") << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.code, 1) << shown;
        EXPECT_TRUE(server.requests().empty()) << shown;
    }
}

}  // namespace tolv::test
