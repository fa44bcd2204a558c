// `agents export` and `agents import` in process against the fake server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// --out naming standard output, through a link to its descriptor: the card goes onto it before the
// report, whether it is a pipe or a log it appends to, which keeps what it held and is not replaced.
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
    EXPECT_EQ(piped.out, card + report);

    const std::string log = dir.file("log");
    {
        std::ofstream(log) << "earlier\n";
    }
    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    const auto appended = test::run_against(server, {"agents", "export", "Bot", "--out", out}, {.stdout_append = log});
    EXPECT_EQ(appended.code, 0) << appended.err;
    EXPECT_EQ(read_file(log), "earlier\n" + card + report);
    EXPECT_TRUE(std::filesystem::is_symlink(out));
    EXPECT_EQ(std::filesystem::read_symlink(out), "/proc/self/fd/1");
    struct stat after {};
    ASSERT_EQ(::stat(log.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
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
