// The `schedules` tests that read capability grants run in process over the fake server's transport,
// on an in-memory tree holding these grant files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/memory_file_system.h"

namespace tolv::test {

inline RunResult run_with_grant_files(FakeServer& server, const std::vector<std::string>& args) {
    MemoryFileSystem fs;
    fs.add_file("/g/grant.json", R"({"zeta": 1, "alpha": {"b": 2, "a": 1}})");
    fs.add_file("/g/empty-object.json", "{}");
    fs.add_file("/g/array.json", "[]");
    fs.add_file("/g/text.json", "\"grant\"");
    fs.add_file("/g/broken.json", "{");
    fs.add_file("/g/bom.json", "\xEF\xBB\xBF{}");
    LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.fs = &fs;
    return run_line(args, options);
}

// The line fails with "error: {message}" and exit 1, with and without --json (no JSON error object),
// before any request.
inline void expect_refused_before_any_request(const std::vector<std::string>& args, const std::string& message) {
    for (const bool json : {false, true}) {
        FakeServer server;
        auto line = args;
        if (json) {
            line.push_back("--json");
        }
        const auto result = run_with_grant_files(server, line);
        EXPECT_EQ(result.err, "error: " + message + "\n") << message << (json ? " --json" : "");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(server.requests().empty());
    }
}

}  // namespace tolv::test
