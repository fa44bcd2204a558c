// `wiki page`, `wiki export` and `wiki topics` against the fake server: paths requested, what is
// printed, the missing page, and where the export lands whatever name the server offers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/wiki/wiki.h"
#include "core/env.h"
#include "fake_server/run_against.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

TEST(WikiPageTest, RequestsTheEncodedPathAndPrintsTheBody) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        std::string body;
        std::string out;
    };
    // A page longer than the pieces it is printed in, its bad bytes decoded where they arrived.
    std::string long_page;
    std::string long_text;
    std::string long_json;
    while (long_page.size() < 200 * 1024) {
        long_page += "caf\xC3\xA9 \xFF\xE2\x82 \x1B\n";
        long_text += "caf\u00E9 \uFFFD\uFFFD \uFFFD\n";
        long_json += "caf\u00E9 \uFFFD\uFFFD \\u001b\\n";
    }
    const Case cases[] = {
        {{"wiki", "page", "entity", "a b"}, "/library/wiki-page/entity/a%20b", "# A b", "# A b\n"},
        {{"w", "page", "crystal", "x/.."}, "/library/wiki-page/crystal/x%2F..", "", "\n"},
        {{"wiki", "page", "topic", ".."}, "/library/wiki-page/topic/%2E%2E", "bad \xff byte\n", "bad \uFFFD byte\n\n"},
        {{"wiki", "page", "topic", "7", "--json"}, "/library/wiki-page/topic/7", "# T\n\xc3",
         "{\n  \"kind\": \"topic\",\n  \"id_or_name\": \"7\",\n  \"markdown\": \"# T\\n\uFFFD\"\n}\n"},
        {{"wiki", "page", "topic", "8"}, "/library/wiki-page/topic/8", long_page, long_text + "\n"},
        {{"wiki", "page", "topic", "8", "--json"}, "/library/wiki-page/topic/8", long_page,
         "{\n  \"kind\": \"topic\",\n  \"id_or_name\": \"8\",\n  \"markdown\": \"" + long_json + "\"\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", c.path, FakeReply::text(200, c.body, "text/markdown"));
        const auto result = run_against(server, c.args);
        ASSERT_EQ(result.code, 0) << c.path << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.path;
        EXPECT_EQ(server.only_request().target, c.path);
    }
}

TEST(WikiPageTest, AMissingPageIsDecidedByItsStatus) {
    struct Case {
        std::vector<std::string> args;
        std::string path;
        FakeReply reply;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"wiki", "page", "entity", "a b"}, "/library/wiki-page/entity/a%20b", FakeReply::json(404, {{"detail", "Entity not found"}}), "",
         "Not found: entity a b\n"},
        {{"wiki", "page", "entity", "a b", "--json"}, "/library/wiki-page/entity/a%20b", FakeReply::json(404, {{"detail", "gone"}}),
         "{\n  \"error\": \"not_found\",\n  \"kind\": \"entity\",\n  \"id_or_name\": \"a b\"\n}\n", ""},
        // A message that merely mentions 404 is an ordinary failure.
        {{"wiki", "page", "topic", "1"}, "/library/wiki-page/topic/1", FakeReply::json(500, {{"detail", "upstream returned 404"}}), "",
         "error: /library/wiki-page/topic/1 returned 500: upstream returned 404\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", c.path, c.reply);
        const auto result = run_against(server, c.args);
        EXPECT_EQ(result.code, 1) << c.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(WikiExportTest, NameFromContentDisposition) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"(attachment; filename="wiki-2024.zip")", "wiki-2024.zip"},
        {R"(attachment; filename=wiki.zip)", std::nullopt},
        {R"(attachment; filename*=UTF-8''wiki.zip)", std::nullopt},
        {R"(attachment; filename="wiki.zip)", std::nullopt},
        {R"(attachment; FILENAME="a.zip"; filename="b.zip")", "b.zip"},
        {R"(filename="")", ""},
        {R"(filename=" a%20b.zip ")", " a%20b.zip "},
    };
    for (const auto& [header, name] : cases) {
        EXPECT_EQ(file_name_from_content_disposition(header), name) << header;
    }
}

TEST(WikiExportTest, OnlyAPlainNameIsTaken) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {R"(attachment; filename="wiki-2024.zip")", "wiki-2024.zip"},
        {std::nullopt, "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="../../evil.zip")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="/etc/evil.zip")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="a\\b.zip")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="..")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename=".bashrc")", "vantorel-orvane-wiki.zip"},
        {R"(attachment; filename="")", "vantorel-orvane-wiki.zip"},
    };
    for (const auto& [header, name] : cases) {
        EXPECT_EQ(wiki_export_file_name(header), name) << header.value_or("(none)");
    }
}

TEST(WikiExportTest, HomePrefix) {
    const MapEnv home{{"HOME", "/h"}, {"USERPROFILE", "/u"}};
    const MapEnv profile{{"USERPROFILE", "/u"}};
    const MapEnv empty_home{{"HOME", ""}, {"USERPROFILE", "/u"}};
    const MapEnv none;
    const struct {
        const Env& env;
        std::string dir;
        std::string expanded;
    } cases[] = {
        {home, "~/wiki", "/h/wiki"},   {home, "~wiki", "/hwiki"},       {home, "~", "/h"},
        {home, "a/~", "a/~"},          {home, "", ""},                  {profile, "~/x", "/u/x"},
        {empty_home, "~/x", "/u/x"},   {none, "~/x", "~/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expand_home_prefix(c.env, c.dir), c.expanded) << c.dir;
    }
}

TEST(WikiExportTest, SavesInsideTheFolderAndReplacesWhole) {
    const std::string dir = test::make_temp_dir();
    const std::string out = dir + "/out";
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, std::string("PK\x03\x04zip", 7), "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="../../evil.zip")"));
    const auto result = run_against(server, {"wiki", "export", out});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Saved 7 bytes to " + out +
                              "/vantorel-orvane-wiki.zip\nOpen the folder in Obsidian, Logseq, or any markdown "
                              "reader; wikilinks resolve in all of them.\n");
    EXPECT_EQ(test::read_file(out + "/vantorel-orvane-wiki.zip"), std::string("PK\x03\x04zip", 7));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        names.push_back(entry.path().string().substr(dir.size()));
    }
    EXPECT_EQ(names.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "evil.zip"));
}

TEST(WikiExportTest, JsonReportAndReplacingAnExistingFile) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/wiki.zip", "old content that is longer");
    ::chmod((dir + "/wiki.zip").c_str(), 0640);
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, "", "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="wiki.zip")"));
    const auto result = run_against(server, {"wiki", "export", dir + "/", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"saved_to\": \"" + dir + "/wiki.zip\",\n  \"size_bytes\": 0\n}\n");
    EXPECT_EQ(test::read_file(dir + "/wiki.zip"), "");
    struct stat st{};
    ASSERT_EQ(::stat((dir + "/wiki.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The name in the folder is a link kept elsewhere: the file it leads to gets the export, keeping its
// bits, and the link stays.
TEST(WikiExportTest, ALinkInTheFolderStaysAndItsFileGetsTheExport) {
    const std::string dir = test::make_temp_dir();
    const std::string kept = test::make_temp_dir() + "/wiki-archive.zip";
    test::write_file(kept, "old");
    ::chmod(kept.c_str(), 0640);
    std::filesystem::create_symlink(kept, dir + "/wiki.zip");
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, "new zip", "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="wiki.zip")"));
    const auto result = run_against(server, {"wiki", "export", dir});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "Saved 7 bytes to " + dir + "/wiki.zip");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/wiki.zip"));
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/wiki.zip"), kept);
    EXPECT_EQ(test::read_file(kept), "new zip");
    struct stat st{};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The export lands on standard output (the folder of the process's descriptors, a name the server
// offered): stdout carries the archive alone and the report goes to stderr.
TEST(WikiExportTest, AnExportOntoStandardOutputHasItsReportOnStderr) {
    FakeServer server;
    server.on("GET", "/library/wiki-export",
              FakeReply::text(200, "zip", "application/zip")
                  .with_header("Content-Disposition", R"(attachment; filename="1")"));
    const auto result = test::run_against_process(server, {"wiki", "export", "/dev/fd"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "zip");
    EXPECT_EQ(result.err, "Saved 3 bytes to /dev/fd/1\nOpen the folder in Obsidian, Logseq, or any markdown "
                          "reader; wikilinks resolve in all of them.\n");
}

TEST(WikiExportTest, HomeFolderFromUserProfileAndFoldersCreated) {
    const std::string profile = test::make_temp_dir();
    FakeServer server;
    server.on("GET", "/library/wiki-export", FakeReply::text(200, "zip", "application/zip"));
    const auto result = run_against(server, {"wiki", "export", "~/exports/wiki"},
                                    {.env = {{"HOME", "\x01unset"}, {"USERPROFILE", profile}}});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(test::read_file(profile + "/exports/wiki/vantorel-orvane-wiki.zip"), "zip");
}

TEST(WikiExportTest, FailuresLeaveTheFileSystemAlone) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/vantorel-orvane-wiki.zip", "kept");
    {
        FakeServer server;
        server.on("GET", "/library/wiki-export", FakeReply::json(404, {{"detail", "no wiki"}}));
        const auto result = run_against(server, {"wiki", "export", dir});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err, "error: /library/wiki-export returned 404: no wiki\n");
    }
    {
        // The name is taken by a folder: the write fails, and the file beside it is untouched.
        std::filesystem::create_directory(dir + "/taken.zip");
        FakeServer server;
        server.on("GET", "/library/wiki-export",
                  FakeReply::text(200, "new", "application/zip")
                      .with_header("Content-Disposition", R"(attachment; filename="taken.zip")"));
        const auto result = run_against(server, {"wiki", "export", dir});
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
    }
    EXPECT_EQ(test::read_file(dir + "/vantorel-orvane-wiki.zip"), "kept");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"taken.zip", "vantorel-orvane-wiki.zip"}));
}

TEST(WikiTopicsTest, SendsTheLimitAndPrintsTheBlock) {
    FakeServer server;
    server.on("GET", "/library/wiki-index", FakeReply::text(200, R"({"communities":[
        {"community_id":"7f3a","name":"Release work","member_count":12,"top_entities":[1,2],"top_crystals":[1]},
        {"community_id":42,"member_count":3.5},
        {"name":"Neg","member_count":-4,"top_entities":{},"extra":true},
        {"community_id":null,"name":5}
      ]})", "application/json"));
    const auto result = run_against(server, {"wiki", "topics", "-n", "3"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "\n"
              "Wiki topics  (4 found)\n"
              "\n"
              "  Release work  (12 members \u00b7 1 crystals \u00b7 2 entities)\n"
              "    tolv wiki page topic 7f3a\n"
              "  Unnamed  (0 members \u00b7 0 crystals \u00b7 0 entities)\n"
              "    tolv wiki page topic 42\n"
              "  Neg  (-4 members \u00b7 0 crystals \u00b7 0 entities)\n"
              "    tolv wiki page topic ?\n"
              "  Unnamed  (0 members \u00b7 0 crystals \u00b7 0 entities)\n"
              "    tolv wiki page topic null\n"
              "\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.query, (test::HeaderPairs{{"community_limit", "3"}, {"top_per_community", "5"}}));
}

TEST(WikiTopicsTest, NoTopicsAndJson) {
    const std::string none =
        "\nNo topics yet. Run community detection (or `tolv c detect`) to populate them.\n\n";
    const std::pair<std::string, std::string> cases[] = {
        {R"({})", none},
        {R"({"communities":{}})", none},
        {R"({"communities":[]})", none},
    };
    for (const auto& [reply, out] : cases) {
        FakeServer server;
        server.on("GET", "/library/wiki-index", FakeReply::text(200, reply, "application/json"));
        const auto result = run_against(server, {"wiki", "topics"});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, out) << reply;
        EXPECT_EQ(server.only_request().query_value("community_limit"), "20");
    }
    FakeServer server;
    server.on("GET", "/library/wiki-index", FakeReply::json(200, {{"communities", Json::array()}, {"x", 1}}));
    const auto result = run_against(server, {"--json", "wiki", "topics"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"communities\": [],\n  \"x\": 1\n}\n");
}

}  // namespace
}  // namespace tolv
