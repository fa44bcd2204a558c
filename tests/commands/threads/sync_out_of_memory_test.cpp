// A sync that runs out of memory, as a process of the built program under a limit of its address space
// (`ulimit -v`), at every limit from one under which the program barely starts to one under which the
// whole sync fits: each run ends with its report (exit 0) or with "error: out of memory" (exit 1), never
// by a signal. Where memory runs out while the report of thousands of sessions is made or printed,
// destroying what was built of it must not need the room that is no longer there. The reserve set aside
// for running out is a small share of the limit, so from a limit a sync without it fits in, it fits.
//
// The sanitizers' allocator ends the process itself where memory runs out (it never throws), so under
// them the test has nothing to look at and is passed over; a build without them runs it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

constexpr int kSessions = 10000;
constexpr int kFirstLimitMiB = 20;
constexpr int kLastLimitMiB = 80;
constexpr int kLimitStepMiB = 2;
// The sync of these sessions with no reserve at all fits from 29 MiB on.
constexpr int kWholeFromMiB = 30;

bool built_with_sanitizers() {
    return ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
}

std::string session(int number) {
    const std::string id = "s" + std::to_string(number);
    return R"({"type":"user","sessionId":")" + id + R"(","cwd":"/w/app","uuid":"u1","parentUuid":null,)" +
           R"("timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"question )" +
           std::to_string(number) + "\"}}\n" + R"({"type":"assistant","sessionId":")" + id +
           R"(","uuid":"a1","parentUuid":"u1","timestamp":"2025-01-01T00:00:01Z",)" +
           R"("message":{"role":"assistant","content":[{"type":"text","text":"answer"}]}})" + "\n";
}

TEST(SyncOutOfMemoryTest, EveryLimitEndsWithTheReportOrTheOutOfMemoryLine) {
    if (built_with_sanitizers()) {
        GTEST_SKIP() << "the sanitizers' allocator ends the process where memory runs out";
    }
    test::TempDir temp;
    const std::string project = temp.file(".claude/projects/-w-app");
    fs::create_directories(project);
    for (int number = 1; number <= kSessions; ++number) {
        test::write_file(project + "/s" + std::to_string(number) + ".jsonl", session(number));
    }
    test::RunOptions options;
    options.env = {
        {"HOME", temp.path()}, {"TOLV_CLI_CONFIG_DIR", temp.file("config")}, {"CLAUDE_CONFIG_DIR", "\x01unset"}};
    // The preview's report of every session, printed as one document: no server is asked.
    options.program = "/bin/sh";
    bool whole = false;
    for (int limit = kFirstLimitMiB; limit <= kLastLimitMiB; limit += kLimitStepMiB) {
        const test::RunResult run = test::run_tolv(
            {"-c", "ulimit -v " + std::to_string(limit * 1024) + " && exec \"$0\" \"$@\"", TOLV_BINARY,
             "--api-url", "http://127.0.0.1:9", "--json", "threads", "sync", "--from", "claude-code", "--all-projects"},
            options);
        if (limit >= kWholeFromMiB) {
            EXPECT_EQ(run.code, 0) << limit << " MiB: " << run.err.substr(0, 300);
        }
        if (run.code == 0) {
            EXPECT_NE(run.out.find("\"count\": " + std::to_string(kSessions)), std::string::npos) << limit << " MiB";
            whole = true;
        } else {
            EXPECT_EQ(run.code, 1) << limit << " MiB: " << run.err.substr(0, 300);
            EXPECT_EQ(run.err, "error: out of memory\n") << limit << " MiB";
        }
    }
    EXPECT_TRUE(whole) << "no limit left room for the whole sync";
}

}  // namespace
}  // namespace tolv
