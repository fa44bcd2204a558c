// A request of the built program under a limit of its address space (`ulimit -v`), at every limit from
// one under which the program barely starts to one under which the HTTP library loads and the request
// is answered: each run ends with the reply (exit 0) or with "error: out of memory" (exit 1), never
// with the loader's reason for a library it could not map into the room left.
//
// The sanitizers reserve more address space than any of these limits, so under them the test is passed
// over; a build without them runs it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

constexpr int kFirstLimitMiB = 20;
constexpr int kLastLimitMiB = 80;
constexpr int kLimitStepMiB = 2;

bool built_with_sanitizers() {
    return ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
}

TEST(HttpOutOfMemoryTest, EveryLimitEndsWithTheReplyOrTheOutOfMemoryLine) {
    if (built_with_sanitizers()) {
        GTEST_SKIP() << "the sanitizers reserve more address space than the limits tried";
    }
    test::FakeServer server;
    server.on_each("GET", "/memories", [](const test::RecordedRequest&) {
        return test::FakeReply::text(200, R"({"memories":[],"pagination":{"total":0}})", "application/json");
    });
    test::RunOptions options;
    options.program = "/bin/sh";
    bool answered = false;
    for (int limit = kFirstLimitMiB; limit <= kLastLimitMiB; limit += kLimitStepMiB) {
        const test::RunResult run = test::run_against_process(
            server, {"-c", "ulimit -v " + std::to_string(limit * 1024) + " && exec \"$0\" \"$@\"", TOLV_BINARY,
                     "memories", "list"},
            options);
        if (run.code == 0) {
            EXPECT_EQ(run.out, "No memories found.\n") << limit << " MiB";
            answered = true;
            continue;
        }
        EXPECT_EQ(run.code, 1) << limit << " MiB: " << run.err;
        // A library's own start may have said something on stderr before; the run's line is the last.
        const std::string line = "error: out of memory\n";
        EXPECT_TRUE(run.err.ends_with(line)) << limit << " MiB: " << run.err;
        EXPECT_EQ(run.err.find("error: "), run.err.size() - line.size()) << limit << " MiB: " << run.err;
    }
    EXPECT_TRUE(answered) << "no limit left room for the request";
}

// A reply that announces far more than it sends has no room set aside for it: under a limit below the
// announced 256 MiB the run ends with the transfer's own error, not for want of memory.
TEST(HttpOutOfMemoryTest, ALengthAnnouncedPastTheLimitEndsWithTheTransferError) {
    if (built_with_sanitizers()) {
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit tried";
    }
    test::FakeServer server;
    server.on("GET", "/memories",
              test::FakeReply::text(200, "[]", "application/json").with_header("Content-Length", "268435456"));
    test::RunOptions options;
    options.program = "/bin/sh";
    const test::RunResult run = test::run_against_process(
        server, {"-c", "ulimit -v 250000 && exec \"$0\" \"$@\"", TOLV_BINARY, "memories", "list"}, options);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: reading response body from /memories: transfer closed with 268435454 bytes remaining "
                       "to read\n");
}

}  // namespace
}  // namespace tolv
