// The known hosts with their environment variables, the Alma probe and folder overrides, and the
// recording of an override into another program's settings file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "skill_projection/hosts.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

const KnownSkillHost& row(const std::vector<KnownSkillHost>& hosts, std::string_view id) {
    return find_known_host(hosts, id);
}

TEST(KnownSkillHostsTest, FixedTableWithSharedFolders) {
    test::MemoryFileSystem fs;
    const MapEnv env;
    const auto hosts = known_skill_hosts(fs, env, "/h", "/c", {});
    ASSERT_EQ(hosts.size(), 56u);
    EXPECT_EQ(hosts.front().id, "codex");
    EXPECT_EQ(hosts[7].id, "alma");
    EXPECT_EQ(hosts.back().id, "trae-cn");
    EXPECT_EQ(hosts.back().display_name, "Trae CN");
    for (const char* id : {"codex", "cline", "dexto", "warp", "zed"}) {
        EXPECT_EQ(row(hosts, id).skills_dir, "/h/.agents/skills") << id;
    }
    EXPECT_EQ(row(hosts, "zed").root_dir, "/c/zed");
    EXPECT_EQ(row(hosts, "antigravity").skills_dir, "/h/.gemini/config/skills");
    EXPECT_EQ(row(hosts, "amp").skills_dir, "/c/agents/skills");
    EXPECT_EQ(row(hosts, "proma").skills_dir, "/h/.proma/agent-workspaces/default/skills");
    EXPECT_EQ(row(hosts, "tabnine-cli").skills_dir, "/h/.tabnine/agent/skills");
    EXPECT_EQ(row(hosts, "cortex").skills_dir, "/h/.snowflake/cortex/skills");
    EXPECT_EQ(row(hosts, "pi").root_dir, "/h/.pi/agent");
    EXPECT_FALSE(row(hosts, "claude").override_dir);
}

TEST(KnownSkillHostsTest, HostIdsMatchExactly) {
    test::MemoryFileSystem fs;
    const auto hosts = known_skill_hosts(fs, MapEnv{}, "/h", "/c", {});
    for (const char* id : {"Claude", "claude ", "all", ""}) {
        try {
            find_known_host(hosts, id);
            ADD_FAILURE() << id;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "unknown host: '" + std::string(id) + "'");
        }
    }
}

TEST(KnownSkillHostsTest, EnvironmentMovesThreeRoots) {
    test::MemoryFileSystem fs;
    const MapEnv env{{"CODEX_HOME", "/ch"}, {"CLAUDE_CONFIG_DIR", "/d"}, {"VIBE_HOME", ""}};
    const auto hosts = known_skill_hosts(fs, env, "/h", "/c", {});
    EXPECT_EQ(row(hosts, "codex").root_dir, "/ch");
    EXPECT_EQ(row(hosts, "codex").skills_dir, "/h/.agents/skills");
    EXPECT_EQ(row(hosts, "claude").root_dir, "/d");
    EXPECT_EQ(row(hosts, "claude").skills_dir, "/d/skills");
    EXPECT_EQ(row(hosts, "mistral-vibe").root_dir, "/h/.vibe");
}

TEST(KnownSkillHostsTest, AlmaRootIsProbed) {
    struct Case {
        std::vector<const char*> present;
        const char* root;
    };
    const std::vector<Case> cases = {
        {{"/h/Library/Application Support/alma", "/h/Library/Application Support/Alma"},
         "/h/Library/Application Support/alma"},
        {{"/h/Library/Application Support/Alma"}, "/h/Library/Application Support/Alma"},
        {{}, "/c/alma"},
    };
    for (const auto& c : cases) {
        test::MemoryFileSystem fs;
        for (const char* dir : c.present) {
            fs.add_dir(dir);
        }
        const auto hosts = known_skill_hosts(fs, MapEnv{}, "/h", "/c", {});
        EXPECT_EQ(row(hosts, "alma").root_dir, c.root);
        EXPECT_EQ(row(hosts, "alma").skills_dir, "/c/alma/skills");
    }
}

TEST(KnownSkillHostsTest, OverridesReplaceBothFolders) {
    test::MemoryFileSystem fs;
    const MapEnv env{{"CODEX_HOME", "/ch"}};
    const HostDirOverrides overrides = {
        {"codex", "~/wsl/codex"}, {"claude", " ~ "}, {"cursor", "~\\x"}, {"Cline", "/ignored"},
        {"cline", "/own/cline"},  {"zed", "   "},
    };
    const auto hosts = known_skill_hosts(fs, env, "/h", "/c", overrides);
    EXPECT_EQ(row(hosts, "codex").root_dir, "/h/wsl/codex");
    EXPECT_EQ(row(hosts, "codex").skills_dir, "/h/wsl/codex/skills");
    EXPECT_EQ(row(hosts, "codex").override_dir, "~/wsl/codex");
    EXPECT_EQ(row(hosts, "claude").root_dir, "/h");
    EXPECT_EQ(row(hosts, "claude").skills_dir, "/h/skills");
    EXPECT_EQ(row(hosts, "claude").override_dir, " ~ ");
    EXPECT_EQ(row(hosts, "cursor").root_dir, "~\\x");
    EXPECT_EQ(row(hosts, "cline").skills_dir, "/own/cline/skills");
    EXPECT_EQ(row(hosts, "dexto").skills_dir, "/h/.agents/skills");
    // A blank entry from a hand-edited file changes nothing.
    EXPECT_EQ(row(hosts, "zed").root_dir, "/c/zed");
    EXPECT_FALSE(row(hosts, "zed").override_dir);
}

class OverridesTest : public ::testing::Test {
protected:
    OverridesTest() {
        paths.skills_home = "/h/.vantorel-orvane";
        paths.home_dir = "/h";
        paths.config_dir = "/h/.config";
        paths.desktop_settings_file = "/h/.config/co.vantorel.orvane.desktop/app-settings.json";
        fs.set_current_dir("/work");
    }
    std::string settings() const { return fs.content(paths.desktop_settings_file).value_or("<none>"); }
    std::string fail(std::string_view host, std::string_view folder) {
        try {
            record_skill_host_dir(io, paths, host, folder);
        } catch (const Error& error) {
            return error.chain();
        }
        return "<no error>";
    }

    test::MemoryFileSystem fs;
    MapEnv env;
    test::ManualClock clock;
    ProjectionIo io{fs, env, clock};
    ProjectionPaths paths;
};

TEST_F(OverridesTest, RecordingKeepsOtherMembersExactAndAppends) {
    fs.add_file(paths.desktop_settings_file,
                "{\"theme\": \"dark\", \"zoom\": 1.25, \"big\": 12345678901234567890123, \"exp\": 1.0E+2,\n"
                " \"nested\": {\"a\": [1, 2.50, {}], \"e\": []}, \"esc\": \"\\u00e9\"}");
    record_skill_host_dir(io, paths, "codex", "  ~/wsl/codex  ");
    EXPECT_EQ(settings(),
              "{\n  \"theme\": \"dark\",\n  \"zoom\": 1.25,\n  \"big\": 12345678901234567890123,\n  \"exp\": 1.0E+2,\n"
              "  \"nested\": {\n    \"a\": [\n      1,\n      2.50,\n      {}\n    ],\n    \"e\": []\n  },\n"
              "  \"esc\": \"\\u00e9\",\n  \"skillHostDirs\": {\n    \"codex\": \"~/wsl/codex\"\n  }\n}\n");
    // Only the settings file is in its folder: the temporary sibling was moved over it.
    EXPECT_EQ(fs.list("/h/.config/co.vantorel.orvane.desktop").size(), 1u);
}

TEST_F(OverridesTest, RelativeFolderIsRecordedAbsoluteAndBlankRemoves) {
    fs.add_file(paths.desktop_settings_file, R"({"skillHostDirs": {"claude": "/c"}, "zoom": 1.25})");
    record_skill_host_dir(io, paths, "codex", "wsl/codex");
    EXPECT_EQ(settings(), "{\n  \"skillHostDirs\": {\n    \"claude\": \"/c\",\n    \"codex\": \"/work/wsl/codex\"\n"
                          "  },\n  \"zoom\": 1.25\n}\n");
    record_skill_host_dir(io, paths, "claude", " \t");
    record_skill_host_dir(io, paths, "codex", "");
    EXPECT_EQ(settings(), "{\n  \"skillHostDirs\": {},\n  \"zoom\": 1.25\n}\n");
}

TEST_F(OverridesTest, FirstRecordingCreatesTheFileAndCopiesTheClientConfig) {
    fs.add_file("/h/.vantorel-orvane/skill-hosts.json", R"({"other": 1, "skillHostDirs": {"cline": "/x"}})");
    EXPECT_EQ(load_skill_host_dirs(fs, paths), (HostDirOverrides{{"cline", "/x"}}));
    record_skill_host_dir(io, paths, "codex", "~");
    EXPECT_EQ(settings(), "{\n  \"skillHostDirs\": {\n    \"cline\": \"/x\",\n    \"codex\": \"~\"\n  }\n}\n");
}

TEST_F(OverridesTest, SettingsMemberHidesTheClientConfig) {
    fs.add_file("/h/.vantorel-orvane/skill-hosts.json", R"({"skillHostDirs": {"cline": "/x"}})");
    fs.add_file(paths.desktop_settings_file, R"({"skillHostDirs": {}})");
    EXPECT_TRUE(load_skill_host_dirs(fs, paths).empty());
}

TEST_F(OverridesTest, BadDocumentsAndHostsAreRefused) {
    EXPECT_EQ(fail("Codex", "/x"), "unknown host: 'Codex'");
    EXPECT_EQ(fail("all", "/x"), "unknown host: 'all'");
    fs.add_file(paths.desktop_settings_file, "[1]");
    EXPECT_EQ(fail("codex", "/x"), paths.desktop_settings_file + " must contain a JSON object");
    EXPECT_EQ(settings(), "[1]");
    fs.add_file(paths.desktop_settings_file, R"({"skillHostDirs": {"codex": 1}})");
    EXPECT_EQ(fail("codex", "/x"),
              "reading skillHostDirs from " + paths.desktop_settings_file + ": invalid type for `codex`: expected a string");
    fs.add_file(paths.desktop_settings_file, "{");
    EXPECT_EQ(fail("codex", "/x").rfind("reading " + paths.desktop_settings_file + ": ", 0), 0u);
    fs.add_file(paths.desktop_settings_file, "{}");
    fs.add_file("/h/.vantorel-orvane/skill-hosts.json", "[]");
    EXPECT_EQ(fail("codex", "/x"),
              "reading /h/.vantorel-orvane/skill-hosts.json: invalid type: expected struct ClientHostConfig");
}

}  // namespace
}  // namespace tolv
