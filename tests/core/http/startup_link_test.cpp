// The program must not pay for the HTTP stack at start-up: libcurl is loaded on the first request, and
// utf8proc is linked statically.
#include <gtest/gtest.h>

#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

TEST(StartupLinkTest, ProgramLoadsNeitherLibcurlNorUtf8procAtStart) {
    test::TempDir dir;
    test::RunOptions options;
    options.cwd = dir.path();
    // The dynamic loader lists the shared objects it maps and exits without running the program.
    options.env["LD_TRACE_LOADED_OBJECTS"] = "1";
    const test::RunResult result = test::run_tolv({"--version"}, options);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("libc.so"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("libcurl"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("libutf8proc"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tolv
