// `agents export` and `agents import` in process against the fake server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

using test::read_file;

const Json kCard = {{"version", 1}, {"profile", {{"id", "Bot"}, {"note", "a\x7f"}}}};

TEST(AgentsExportTest, PrintsTheCardOfTheTrimmedId) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", FakeReply::json(200, kCard));
    const std::string pretty =
        "{\n  \"version\": 1,\n  \"profile\": {\n    \"id\": \"Bot\",\n    \"note\": \"a\\u007f\"\n  }\n}\n";
    auto run = test::run_against(server, {"agents", "export", "  Bot "});
    EXPECT_EQ(run.out, pretty);
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"--json", "agents", "export", "Bot"});
    EXPECT_EQ(run.out, pretty);
}

TEST(AgentsExportTest, RefusesABlankIdBeforeAnyRequest) {
    FakeServer server;
    auto run = test::run_against(server, {"agents", "export", " \t"});
    EXPECT_EQ(run.err, "Invalid Input: No agent identity ID provided\n");
    EXPECT_EQ(run.code, 1);
    run = test::run_against(server, {"--json", "agents", "export", ""});
    EXPECT_EQ(run.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No agent identity ID provided\"\n}\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST(AgentsExportTest, WritesTheCardToOut) {
    test::TempDir dir;
    const std::string out = dir.file("card.json");
    std::ofstream(out) << "old";
    FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", FakeReply::json(200, kCard));
    auto run = test::run_against(server, {"agents", "export", "Bot", "--out", out});
    EXPECT_EQ(run.out, "Exported Bot to " + out + "\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Json::parse(read_file(out)), kCard);
    EXPECT_EQ(read_file(out).back(), '\n');
    // The file holds the text the card prints as, byte for byte.
    EXPECT_EQ(read_file(out), test::run_against(server, {"agents", "export", "Bot"}).out);
    run = test::run_against(server, {"agents", "export", "Bot", "--out", out, "--json"});
    EXPECT_EQ(Json::parse(run.out).dump(), R"({"exported":true,"id":"Bot","out":")" + out + R"("})");

    // A folder that does not exist: the command fails and nothing else is touched.
    run = test::run_against(server, {"agents", "export", "Bot", "--out", dir.file("none/card.json")});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << run.err;
    EXPECT_EQ(run.code, 1);
}

// --out naming standard output, through a link to its descriptor: the card goes onto it alone, whether
// it is a pipe or a log it appends to, which keeps what it held and is not replaced; the report goes to
// stderr.
TEST(AgentsExportTest, OutNamingStandardOutputIsWrittenIntoIt) {
    test::TempDir dir;
    const std::string out = dir.file("card.json");
    std::filesystem::create_symlink("/proc/self/fd/1", out);
    FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", FakeReply::json(200, kCard));
    const std::string card = test::run_against(server, {"agents", "export", "Bot"}).out;
    const std::string report = "Exported Bot to " + out + "\n";

    const auto piped = test::run_against_process(server, {"agents", "export", "Bot", "--out", out});
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, card);
    EXPECT_EQ(piped.err, report);

    const std::string log = dir.file("log");
    {
        std::ofstream(log) << "earlier\n";
    }
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    const auto appended = test::run_against(server, {"agents", "export", "Bot", "--out", out}, {.stdout_append = log});
    EXPECT_EQ(appended.code, 0) << appended.err;
    EXPECT_EQ(read_file(log), "earlier\n" + card);
    EXPECT_EQ(appended.err, report);
    EXPECT_TRUE(std::filesystem::is_symlink(out));
    EXPECT_EQ(std::filesystem::read_symlink(out), "/proc/self/fd/1");
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// The card goes into a descriptor's name only where the caller handed that descriptor over: one the
// run holds of its own (a descriptor of the test process here, as a connection would be) is not there,
// and gets nothing. The caller's own is written into as standard output's is, and the report stays on
// stdout.
TEST(AgentsExportTest, OutNamingADescriptorGetsTheCardOnlyWhenHandedOver) {
    test::TempDir dir;
    const std::string log = dir.file("log");
    test::write_file(log, "earlier\n");
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string out = dir.file("card.json");
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), out);
    FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", FakeReply::json(200, kCard));
    const std::string card = test::run_against(server, {"agents", "export", "Bot"}).out;
    test::LineOptions options;
    options.env = {{"TOLV_API_URL", server.base_url()}};
    options.transport = server.transport();

    const auto refused = test::run_line({"agents", "export", "Bot", "--out", out}, options);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "error: No such file or directory\n");
    EXPECT_EQ(read_file(log), "earlier\n");

    options.handed_over = {fd};
    const auto written = test::run_line({"agents", "export", "Bot", "--out", out}, options);
    ::close(fd);
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_EQ(written.out, "Exported Bot to " + out + "\n");
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(read_file(log), "earlier\n" + card);
    EXPECT_TRUE(std::filesystem::is_symlink(out));
}

// The built program, with a descriptor its caller left closed: whatever the run opens of its own takes
// that number (its connection to the server, the HTTP layer's socket pair), and --out naming it is
// refused before a byte is written, the server getting its request and nothing more. The same number
// handed over (`3>>log`) gets the card appended.
TEST(AgentsExportTest, OutNamingADescriptorLeftClosedIsRefusedByTheBuiltProgram) {
    test::TempDir dir;
    FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", FakeReply::json(200, kCard));
    const std::string card = test::run_against(server, {"agents", "export", "Bot"}).out;
    for (const int fd : {3, 4, 5}) {
        const std::string out = dir.file("fd" + std::to_string(fd));
        std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd), out);
        const std::size_t before = server.requests().size();
        const auto run =
            test::run_against_process(server, {"agents", "export", "Bot", "--out", out}, {.descriptors = {{fd, ""}}});
        EXPECT_EQ(run.code, 1) << fd;
        EXPECT_EQ(run.out, "") << fd;
        EXPECT_EQ(run.err, "error: No such file or directory\n") << fd;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1) << fd;
        EXPECT_EQ(requests.back().target, "/settings/agent-profiles/Bot/export");
        EXPECT_EQ(requests.back().body, "");
    }

    const std::string log = dir.file("log");
    test::write_file(log, "earlier\n");
    const auto appended = test::run_against_process(server, {"agents", "export", "Bot", "--out", dir.file("fd3")},
                                                    {.descriptors = {{3, log}}});
    EXPECT_EQ(appended.code, 0) << appended.err;
    EXPECT_EQ(appended.out, "Exported Bot to " + dir.file("fd3") + "\n");
    EXPECT_EQ(read_file(log), "earlier\n" + card);
}

// Standard output closed when the program starts: nothing the run opens takes its number, so the card
// meant for it is not written into a connection; the run fails as a write to a closed stream, and
// --out /dev/stdout finds nothing there.
TEST(AgentsExportTest, StandardOutputClosedAtStartFailsTheRun) {
    FakeServer server;
    server.on("GET", "/settings/agent-profiles/Bot/export", FakeReply::json(200, kCard));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"agents", "export", "Bot"}, "error: writing standard output: Bad file descriptor\n"},
        {{"--json", "agents", "export", "Bot"}, "error: writing standard output: Bad file descriptor\n"},
        {{"agents", "export", "Bot", "--out", "/dev/stdout"}, "error: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const std::size_t before = server.requests().size();
        const auto run = test::run_against_process(server, c.args, {.close_stdout = true});
        EXPECT_EQ(run.code, 1) << c.args.back();
        EXPECT_EQ(run.err, c.err) << c.args.back();
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().body, "");
    }
}

TEST(AgentsImportTest, PostsTheParsedCard) {
    test::TempDir dir;
    const std::string file = dir.file("card.json");
    std::ofstream(file) << R"({"profile": {"id": "ops"}, "b": [1, 2.5]})";
    FakeServer server;
    server.on("POST", "/settings/agent-profiles/import", FakeReply::json(200, {{"profile", {{"id", "ops"}}}}));
    auto run = test::run_against(server, {"agents", "import", file, "--force"});
    EXPECT_EQ(run.out, "Imported: ops\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().target, "/settings/agent-profiles/import?force=true");
    EXPECT_EQ(server.only_request().json().dump(), R"({"profile":{"id":"ops"},"b":[1,2.5]})");

    server.on("POST", "/settings/agent-profiles/import", FakeReply::json(200, {{"profile", {{"id", 7}}}}));
    run = test::run_against(server, {"agents", "import", file});
    EXPECT_EQ(run.out, "Imported: \n");
    EXPECT_EQ(server.requests().at(1).target, "/settings/agent-profiles/import");
    run = test::run_against(server, {"agents", "import", file, "--json"});
    EXPECT_EQ(Json::parse(run.out).dump(), R"({"profile":{"id":7}})");
}

TEST(AgentsImportTest, UnreadableOrNotJsonFailsBeforeAnyRequest) {
    test::TempDir dir;
    const std::string file = dir.file("card.json");
    std::ofstream(file) << "{not json";
    FakeServer server;
    for (const auto& path : {file, dir.file("missing.json")}) {
        const auto run = test::run_against(server, {"agents", "import", path});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << run.err;
        EXPECT_EQ(run.code, 1);
    }
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tolv
