// `config backup` and `config restore` in process against the fake server: the file written, the
// summaries, the requests sent, and the refusals that send or write nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::read_file;
using test::run_against;
using test::write_file;

const Json kBackup = Json::parse(R"({
  "version": 2, "app": {"theme": "dark"},
  "providers": {"active": "a", "providers": {"openai": {"model": "m"}, "ollama": {}}}
})");

class ConfigBackupTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = test::make_temp_dir() + "/b.json"; }

    std::string m_path;
};

TEST_F(ConfigBackupTest, WritesTheReplyAndSummarises) {
    FakeServer server;
    server.on("GET", "/settings/backup", FakeReply::json(200, kBackup));
    const auto text = run_against(server, {"config", "backup", m_path});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "Settings backup: " + m_path + "\nProvider credentials and sign-in sessions were not included.\n");
    EXPECT_EQ(read_file(m_path), kBackup.dump(2));
    EXPECT_NE(read_file(m_path).back(), '\n');
    EXPECT_EQ(server.only_request().target, "/settings/backup");

    std::filesystem::remove(m_path);
    const auto json = run_against(server, {"--json", "config", "backup", m_path});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, "{\n  \"path\": \"" + m_path +
                            "\",\n  \"credentials_included\": false,\n  \"provider_count\": 2\n}\n");
}

TEST_F(ConfigBackupTest, ProviderCountIsZeroWithoutTheInnerObject) {
    for (const Json& backup : {Json{{"app", 1}}, Json{{"providers", {{"providers", Json::array({1})}}}},
                               Json{{"providers", "x"}}, Json::object()}) {
        FakeServer server;
        server.on("GET", "/settings/backup", FakeReply::json(200, backup));
        std::filesystem::remove(m_path);
        const auto result = run_against(server, {"config", "backup", m_path, "--json"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(Json::parse(result.out)["provider_count"], 0) << backup.dump();
    }
}

// A reply that holds no settings object is no backup: no file is written and none is reported.
TEST_F(ConfigBackupTest, AReplyThatIsNoObjectWritesNoBackup) {
    for (const FakeReply& reply : {FakeReply::empty(200), FakeReply::json(200, Json::array())}) {
        FakeServer server;
        server.on("GET", "/settings/backup", reply);
        std::filesystem::remove(m_path);
        const auto result = run_against(server, {"config", "backup", m_path});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("error: /settings/backup returned 200 with ") +
                                  (reply.body.empty() ? "an empty body" : "a body that is not a JSON object") + "\n");
        EXPECT_FALSE(std::filesystem::exists(m_path));
    }
}

TEST_F(ConfigBackupTest, AnExistingPathIsRefusedBeforeAnyRequest) {
    write_file(m_path, "old");
    const std::string dir = test::make_temp_dir();
    for (const std::string& path : {m_path, dir}) {
        FakeServer server;
        const auto result = run_against(server, {"config", "backup", path});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + path + " already exists; pass --overwrite to replace it\n");
        EXPECT_TRUE(server.requests().empty());
    }
    EXPECT_EQ(read_file(m_path), "old");
}

TEST_F(ConfigBackupTest, OverwriteReplacesAFileWholeButNotAFolder) {
    write_file(m_path, std::string(5000, 'x'));
    FakeServer server;
    server.on("GET", "/settings/backup", FakeReply::json(200, {{"a", 1}}));
    const auto replaced = run_against(server, {"config", "backup", m_path, "--overwrite"});
    ASSERT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(read_file(m_path), "{\n  \"a\": 1\n}");

    const std::string dir = test::make_temp_dir();
    const auto folder = run_against(server, {"config", "backup", dir, "--overwrite"});
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(folder.err, "error: writing settings backup to " + dir + ": Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A backup kept behind a link: --overwrite replaces the file the link leads to, keeping its bits, and
// the link stays; without it the link is refused as any taken path is. A dangling one is refused as
// such either way, before any request without --overwrite.
TEST_F(ConfigBackupTest, ALinkStaysAndOnlyOverwriteReplacesItsFile) {
    const std::string kept = test::make_temp_dir() + "/settings.json";
    write_file(kept, "old");
    const auto bits = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read;
    std::filesystem::permissions(kept, bits);
    std::filesystem::create_symlink(kept, m_path);
    const std::string dangling = std::filesystem::path(m_path).parent_path().string() + "/gone.json";
    std::filesystem::create_symlink("nowhere.json", dangling);
    const std::pair<std::string, std::string> refusals[] = {
        {m_path, " already exists; pass --overwrite to replace it\n"},
        {dangling, " is a dangling symbolic link; not replacing it\n"},
    };
    for (const auto& [path, refusal] : refusals) {
        FakeServer server;
        const auto refused = run_against(server, {"config", "backup", path});
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "error: " + path + refusal);
        EXPECT_TRUE(server.requests().empty());
    }
    EXPECT_EQ(std::filesystem::read_symlink(dangling), "nowhere.json");
    EXPECT_EQ(read_file(kept), "old");

    FakeServer server;
    server.on("GET", "/settings/backup", FakeReply::json(200, {{"a", 1}}));
    const auto replaced = run_against(server, {"config", "backup", m_path, "--overwrite"});
    ASSERT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(replaced.out,
              "Settings backup: " + m_path + "\nProvider credentials and sign-in sessions were not included.\n");
    EXPECT_EQ(read_file(kept), "{\n  \"a\": 1\n}");
    EXPECT_EQ(std::filesystem::read_symlink(m_path), kept);
    EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all, bits);

    const auto refused = run_against(server, {"config", "backup", dangling, "--overwrite"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: writing settings backup to " + dangling + ": " + dangling +
                               " is a dangling symbolic link; not replacing it\n");
    EXPECT_EQ(std::filesystem::read_symlink(dangling), "nowhere.json");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dangling).parent_path() / "nowhere.json"));
}

// A link that leads to anything (a descriptor's pipe, another link to one) is a taken path: without
// --overwrite it is refused as one, before any request. Links that lead round in a loop are refused
// for that.
TEST_F(ConfigBackupTest, ALinkThatLeadsSomewhereIsTakenAndALoopIsToldAsOne) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const std::string dir = std::filesystem::path(m_path).parent_path().string();
    const std::string to_pipe = dir + "/pipe.json";
    const std::string to_link = dir + "/chain.json";
    const std::string loop = dir + "/loop.json";
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(pipe_ends[1]), to_pipe);
    std::filesystem::create_symlink("pipe.json", to_link);
    std::filesystem::create_symlink("round.json", loop);
    std::filesystem::create_symlink("loop.json", dir + "/round.json");
    const std::pair<std::string, std::string> refusals[] = {
        {to_pipe, to_pipe + " already exists; pass --overwrite to replace it\n"},
        {to_link, to_link + " already exists; pass --overwrite to replace it\n"},
        {loop, loop + " is a loop of symbolic links; not replacing it\n"},
    };
    for (const auto& [path, refusal] : refusals) {
        FakeServer server;
        const auto refused = run_against(server, {"config", "backup", path});
        EXPECT_EQ(refused.code, 1) << path;
        EXPECT_EQ(refused.out, "") << path;
        EXPECT_EQ(refused.err, "error: " + refusal) << path;
        EXPECT_TRUE(server.requests().empty()) << path;
    }
    EXPECT_EQ(std::filesystem::read_symlink(loop), "round.json");
    EXPECT_EQ(std::filesystem::read_symlink(to_link), "pipe.json");
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

// The backup written onto standard output stays whole: its report goes to stderr; with --json the
// summary follows it on stdout, as before. A descriptor the caller did not hand over is not there.
TEST_F(ConfigBackupTest, OntoStandardOutputTheReportGoesToStderr) {
    FakeServer server;
    server.on("GET", "/settings/backup", FakeReply::json(200, {{"a", 1}}));
    const auto text = test::run_against_process(server, {"config", "backup", "/dev/stdout", "--overwrite"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "{\n  \"a\": 1\n}");
    EXPECT_EQ(text.err, "Settings backup: /dev/stdout\nProvider credentials and sign-in sessions were not included.\n");

    const auto json = test::run_against_process(server, {"--json", "config", "backup", "/dev/fd/1", "--overwrite"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out, "{\n  \"a\": 1\n}{\n  \"path\": \"/dev/fd/1\",\n  \"credentials_included\": false,\n"
                        "  \"provider_count\": 0\n}\n");
    EXPECT_EQ(json.err, "");

    const auto refused = run_against(server, {"config", "backup", "/dev/fd/1", "--overwrite"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "error: writing settings backup to /dev/fd/1: No such file or directory\n");
}

TEST_F(ConfigBackupTest, AMissingFolderFailsWritingAndLeavesNothing) {
    const std::string path = test::make_temp_dir() + "/no/b.json";
    FakeServer server;
    server.on("GET", "/settings/backup", FakeReply::json(200, kBackup));
    const auto result = run_against(server, {"config", "backup", path});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: writing settings backup to " + path + ": No such file or directory\n");
}

class ConfigRestoreTest : public ::testing::Test {
protected:
    void SetUp() override { m_path = test::make_temp_dir() + "/r.json"; }

    std::string m_path;
};

TEST_F(ConfigRestoreTest, PreviewSendsTheFileAndSummarises) {
    write_file(m_path, "  {\"version\": 2,\n\"providers\": {}} \n");
    FakeServer server;
    server.on("POST", "/settings/restore/preview",
              FakeReply::json(200, {{"sections", {"app", 7, "", "providers"}},
                                    {"provider_count", 3},
                                    {"warnings", {"old version", 1, "no \u001b[31m colour"}}}));
    const auto result = run_against(server, {"config", "restore", m_path});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "Settings backup is valid.\n"
              "  sections: app, , providers\n"
              "  providers: 3\n"
              "  credentials: not included\n"
              "\n"
              "Run `tolv config restore " +
                  m_path + " --force` to apply.\n");
    EXPECT_EQ(result.err, "Warning: old version\nWarning: no \uFFFD[31m colour\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.target, "/settings/restore/preview");
    EXPECT_EQ(request.json(), Json::parse(R"({"version": 2, "providers": {}})"));
}

TEST_F(ConfigRestoreTest, ProviderCountOnlyWhenANonNegativeInteger) {
    write_file(m_path, "[1]");
    for (const Json& count : {Json(-1), Json(2.5), Json("4"), Json(nullptr)}) {
        FakeServer server;
        server.on("POST", "/settings/restore/preview", FakeReply::json(200, {{"provider_count", count}}));
        const auto result = run_against(server, {"config", "restore", m_path});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find("\n  sections: \n  providers: 0\n"), std::string::npos) << count.dump();
        EXPECT_EQ(server.only_request().json(), Json::array({1}));
    }
    FakeServer server;
    server.on("POST", "/settings/restore/preview",
              FakeReply::json(200, {{"provider_count", 18446744073709551615ULL}}));
    const auto largest = run_against(server, {"config", "restore", m_path});
    EXPECT_NE(largest.out.find("\n  providers: 18446744073709551615\n"), std::string::npos) << largest.out;
}

TEST_F(ConfigRestoreTest, ForceRestoresAndJsonPrintsTheReplyOnly) {
    write_file(m_path, "42");
    FakeServer server;
    const Json reply = {{"restored", true}, {"warnings", {"w"}}};
    server.on("POST", "/settings/restore", FakeReply::json(200, reply));
    const auto text = run_against(server, {"config", "restore", m_path, "--force"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "Settings restored from " + m_path + ".\n");
    EXPECT_EQ(text.err, "Warning: w\n");
    EXPECT_EQ(server.requests().at(0).body, "42");

    const auto json = run_against(server, {"config", "restore", m_path, "--force", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(Json::parse(json.out), reply);
    EXPECT_EQ(json.err, "");
}

TEST_F(ConfigRestoreTest, AFileThatCannotBeReadOrParsedSendsNothing) {
    const std::string dir = test::make_temp_dir();
    write_file(dir + "/bad.json", "{not json");
    struct Case {
        std::string path;
        std::string prefix;
    };
    const Case cases[] = {
        {dir + "/bad.json", "error: parsing settings backup from " + dir + "/bad.json: "},
        {dir + "/missing.json", "error: reading settings backup from " + dir + "/missing.json: No such file or directory"},
        {dir, "error: reading settings backup from " + dir + ": Is a directory"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        const auto result = run_against(server, {"config", "restore", c.path});
        EXPECT_EQ(result.code, 1) << c.path;
        EXPECT_EQ(result.out, "") << c.path;
        EXPECT_EQ(result.err.rfind(c.prefix, 0), 0U) << result.err;
        EXPECT_TRUE(server.requests().empty()) << c.path;
    }
}

TEST_F(ConfigRestoreTest, TheBackupFileRestoresUnchanged) {
    FakeServer server;
    server.on("GET", "/settings/backup", FakeReply::json(200, kBackup));
    server.on("POST", "/settings/restore/preview", FakeReply::json(200, Json::object()));
    ASSERT_EQ(run_against(server, {"config", "backup", m_path}).code, 0);
    const auto result = run_against(server, {"config", "restore", m_path});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(server.requests().at(1).json(), kBackup);
}

}  // namespace
}  // namespace tolv
