// Tables wrap to the terminal's width only when colour is on: run the program on a pseudo-terminal of
// 60 columns, once as is and once with NO_COLOR set to the empty text.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/output/terminal_text.h"
#include "fake_server/fake_server.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Runs tolv on a pseudo-terminal `columns` wide and returns everything it wrote there.
std::string run_on_terminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            unsigned short columns) {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = columns;
    const test::ExecLine line(TOLV_BINARY, args, env);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        line.exec();
    }
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EIO once the child has closed the terminal
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

// The widest line, escape sequences and carriage returns left out.
std::size_t widest_line(const std::string& output) {
    std::size_t widest = 0;
    std::string line;
    for (std::size_t i = 0; i <= output.size(); ++i) {
        if (i == output.size() || output[i] == '\n') {
            widest = std::max(widest, display_width(line));
            line.clear();
        } else if (output[i] == '\x1b') {
            while (i < output.size() && output[i] != 'm') {
                ++i;
            }
        } else if (output[i] != '\r') {
            line += output[i];
        }
    }
    return widest;
}

TEST(TerminalWidthTest, TablesWrapOnlyWhenColourIsOn) {
    FakeServer server;
    const Json page = Json::parse(R"({"memories": [{"id": "m-1", "title":
        "A title long enough that a sixty column terminal cannot hold it on one line of the table",
        "importance": 0.5, "unit_type": "fact", "source": "cli", "created_at": "2026-01-01T00:00:00"}],
        "total": 1})");
    server.on("GET", "/memories", FakeReply::json(200, page));
    const std::string home = test::make_temp_dir();
    std::vector<std::string> env{"HOME=" + home, "TOLV_API_URL=" + server.base_url(), "TOLV_NO_UPDATE_NOTICE=1",
                                 "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }

    const std::string coloured = run_on_terminal({"memories", "list"}, env, 60);
    EXPECT_NE(coloured.find("\x1b["), std::string::npos) << coloured;
    EXPECT_LE(widest_line(coloured), 60u) << coloured;

    env.push_back("NO_COLOR=");
    const std::string plain = run_on_terminal({"memories", "list"}, env, 60);
    EXPECT_EQ(plain.find("\x1b["), std::string::npos) << plain;
    EXPECT_GT(widest_line(plain), 60u) << plain;
}

}  // namespace
}  // namespace tolv
