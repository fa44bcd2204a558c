// What the home folder says about the five AI tools, the server comparison and the doctor's line.
#include "ai_tools/ai_tools.h"

#include <gtest/gtest.h>

#include "core/env.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using Names = std::vector<std::string>;

constexpr const char* kHome = "/home/me";

class AiToolDetection : public ::testing::Test {
protected:
    AiToolStatus detect(AiToolKind kind) const {
        const auto statuses = detect_ai_tools(kHome, m_env, m_fs);
        return statuses.at(static_cast<std::size_t>(kind));
    }
    void add(const std::string& relative, std::string content) { m_fs.add_file(std::string(kHome) + "/" + relative, std::move(content)); }
    void add_dir(const std::string& relative) { m_fs.add_dir(std::string(kHome) + "/" + relative); }

    test::MemoryFileSystem m_fs;
    MapEnv m_env{{"PATH", "/usr/bin"}};
};

TEST_F(AiToolDetection, AnEmptyHomeHasFiveToolsAndNoneInstalled) {
    m_fs.add_dir(kHome);
    const auto statuses = detect_ai_tools(kHome, m_env, m_fs);
    ASSERT_EQ(statuses.size(), 5u);
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i], AiToolStatus{.kind = kAiToolKinds[i]});
        EXPECT_EQ(ai_tool_action_text(ai_tool_action(statuses[i])), "not-installed");
    }
}

TEST_F(AiToolDetection, ClaudeCodeCollectsPluginAndServerNames) {
    add_dir(".claude");
    // Not JSON at all, yet it names the plugin.
    add(".claude/plugins/installed_plugins.json", "{ vantorel-orvane@vantorel-community");
    add(".claude/settings.json", R"({"mcpServers": {"Mem0-a": {}, "vantorel-mem0": {}}})");
    add(".claude.json", R"({"mcpServers": {"mem0-A": {}}, "projects": {"/p": {"mcpServers": {"my-zep-x": {}, "Mem0-a": {}}},
                            "/q": {"mcpServers": []}}})");
    add(".claude/mcp.json", R"({"mcpServers": "not an object"})");
    m_fs.add_file("/usr/bin/claude", "");
    const AiToolStatus status = detect(AiToolKind::ClaudeCode);
    EXPECT_TRUE(status.installed);
    EXPECT_TRUE(status.registered);
    EXPECT_TRUE(status.binary_available);
    EXPECT_EQ(status.config_url, std::nullopt);
    EXPECT_EQ(status.competing, (Names{"Mem0-a", "mem0-A", "my-zep-x"}));
    EXPECT_EQ(ai_tool_action(status), AiToolAction::AlreadyConnected);
}

TEST_F(AiToolDetection, ClaudeCodePluginListsAsArrayOrObject) {
    add_dir(".claude");
    add(".claude/plugins/installed_plugins.json", R"(["letta-x", {"name": "cognee"}, {"id": "memobase"}, {"name": 3}])");
    EXPECT_EQ(detect(AiToolKind::ClaudeCode).competing, (Names{"letta-x", "cognee", "memobase"}));
    add(".claude/plugins/installed_plugins.json", R"({"supermemory@x": {}, "other": {}})");
    const AiToolStatus status = detect(AiToolKind::ClaudeCode);
    EXPECT_EQ(status.competing, (Names{"supermemory@x"}));
    EXPECT_FALSE(status.registered);
    EXPECT_EQ(ai_tool_action(status), AiToolAction::Manual);  // no claude on PATH
}

TEST_F(AiToolDetection, CodexReadsItsServerTable) {
    add_dir(".codex");
    add(".codex/config.toml",
        "[mcp_servers.mem0]\r\n"
        "command = \"x\"\r\n"
        "  [mcp_servers.vantorel-orvane]  \r\n"
        "url = \"\"\n"
        "url=\"http://127.0.0.1:14242\"\n"
        "[other]\n"
        "url = \"http://later\"\n"
        "[mcp_servers.\"openmemory\"]\n");
    const AiToolStatus status = detect(AiToolKind::Codex);
    EXPECT_TRUE(status.installed);
    EXPECT_TRUE(status.registered);
    EXPECT_EQ(status.config_url, "http://127.0.0.1:14242");
    EXPECT_EQ(status.competing, (Names{"mem0", "openmemory"}));
    EXPECT_FALSE(status.binary_available);
}

TEST_F(AiToolDetection, CodexUrlAfterTheNextTableIsNotTaken) {
    add_dir(".codex");
    add(".codex/config.toml", "[mcp_servers.vantorel-orvane]\n[mcp_servers.vantorel-orvane.env]\nurl = \"http://x\"\n");
    EXPECT_EQ(detect(AiToolKind::Codex).config_url, std::nullopt);
    add(".codex/config.toml", "[plugins.\"vantorel-orvane@vantorel-community\"]\nenabled = true\n");
    const AiToolStatus plugin_only = detect(AiToolKind::Codex);
    EXPECT_TRUE(plugin_only.registered);
    EXPECT_EQ(plugin_only.config_url, std::nullopt);
}

TEST_F(AiToolDetection, CodexProgramFoundAsCmdFile) {
    m_fs.add_file("/tools/codex.cmd", "");
    m_fs.add_dir("/other/codex.exe");
    m_env.set("PATH", "/other:/tools");
    EXPECT_TRUE(detect(AiToolKind::Codex).binary_available);
    m_env.set("PATH", "/other");
    EXPECT_FALSE(detect(AiToolKind::Codex).binary_available);
}

TEST_F(AiToolDetection, CursorServerUrlFromTheIntegrationEntryOnly) {
    add_dir(".cursor");
    add(".cursor/mcp.json",
        R"({"mcpServers": {"vantorel-orvane": {"url": "   ", "serverUrl": "  http://localhost:14242/mcp  "}}})");
    AiToolStatus status = detect(AiToolKind::Cursor);
    EXPECT_TRUE(status.registered);
    EXPECT_EQ(status.config_url, "http://localhost:14242/mcp");
    add(".cursor/mcp.json", R"({"mcpServers": {"orvane": {"url": "http://x"}}})");
    status = detect(AiToolKind::Cursor);
    EXPECT_FALSE(status.registered);
    EXPECT_EQ(status.config_url, std::nullopt);
    add_dir(".cursor/plugins/local/vantorel-orvane-cursor");
    EXPECT_TRUE(detect(AiToolKind::Cursor).registered);
}

TEST_F(AiToolDetection, GeminiAndOpenCodeLookForIntegrationEntries) {
    add_dir(".gemini/extensions/other");
    add_dir(".config/opencode/plugin");
    EXPECT_FALSE(detect(AiToolKind::GeminiCli).registered);
    EXPECT_TRUE(detect(AiToolKind::GeminiCli).installed);
    add(".gemini/extensions/vantorel-orvane-gemini.json", "{}");
    EXPECT_TRUE(detect(AiToolKind::GeminiCli).registered);

    EXPECT_FALSE(detect(AiToolKind::OpenCode).registered);
    m_fs.add_symlink(std::string(kHome) + "/.config/opencode/plugin/opencode-vantorel-orvane", "/nowhere");
    EXPECT_TRUE(detect(AiToolKind::OpenCode).registered);
}

TEST_F(AiToolDetection, OpenCodeConfigFilesMentioningTheIntegration) {
    add(".config/opencode/package.json", R"({"dependencies": {"opencode-vantorel-orvane": "1"}})");
    const AiToolStatus status = detect(AiToolKind::OpenCode);
    EXPECT_TRUE(status.installed);
    EXPECT_TRUE(status.registered);
    EXPECT_EQ(ai_tool_action(status), AiToolAction::AlreadyConnected);
}

TEST_F(AiToolDetection, UnreadableAndInvalidFilesCountAsAbsent) {
    add_dir(".codex");
    add(".codex/config.toml", "[mcp_servers.vantorel-orvane]\n\xff\n");
    EXPECT_FALSE(detect(AiToolKind::Codex).registered);
    m_fs.add_other(std::string(kHome) + "/.cursor/mcp.json");
    EXPECT_FALSE(detect(AiToolKind::Cursor).registered);
    EXPECT_TRUE(detect(AiToolKind::Cursor).installed);
}

TEST(FindOtherMemoryIntegrations, KeepsForeignMemoryToolsOnceInOrder) {
    const Names names = {"MEM0", "mem0", "vantorel-mem0", "github", "zepp", "MEM0", "Basic-Memory", "letta"};
    EXPECT_EQ(find_other_memory_integrations(names), (Names{"MEM0", "mem0", "zepp", "Basic-Memory", "letta"}));
}

TEST(SameServerUrl, ComparesSchemeHostAndPort) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://localhost:14242/mcp", "http://127.0.0.1:14242", true},
        {"http://[::1]:14242", "http://LOCALHOST:14242/x?y", true},
        {" http://user@example.com/a/ ", "http://example.com:80", true},
        {"https://localhost:14242", "http://127.0.0.1:14242", false},
        {"https://h", "https://h:443/", true},
        {"http://127.0.0.1:9000", "http://127.0.0.1:14242", false},
        {"not a url", "not a url", false},
        {"gopher://h/x", "gopher://h/x", false},  // no port and no default
        {"gopher://h:70", "gopher://h:70/y", true},
        {"http://h:99999", "http://h:99999", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_server_url(c.a, c.b), c.same) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(server_url_key("ws://[::1]"), (ServerUrlKey{"ws", "127.0.0.1", 80}));
}

TEST(AiToolDoctorCheck, LevelsAndTexts) {
    const std::string base = "http://127.0.0.1:14242";
    EXPECT_EQ(ai_tool_doctor_check(AiToolStatus{.kind = AiToolKind::Codex}, base), std::nullopt);
    AiToolStatus codex{.kind = AiToolKind::Codex, .installed = true, .registered = true};
    codex.config_url = "http://localhost:14242/mcp";
    EXPECT_EQ(ai_tool_doctor_check(codex, base), (DoctorCheck{"Codex", "registered", "codex-cli", CheckLevel::Ok}));
    codex.config_url = "http://u:secret@127.0.0.1:9000";
    EXPECT_EQ(ai_tool_doctor_check(codex, base),
              (DoctorCheck{"Codex",
                           "registered but its MCP config points at http://***@127.0.0.1:9000, not "
                           "http://127.0.0.1:14242 \u2014 re-run the tool's MCP setup (`tolv config mcp show --host "
                           "codex`)",
                           "codex-cli", CheckLevel::Fail}));
    const AiToolStatus opencode{.kind = AiToolKind::OpenCode, .installed = true};
    EXPECT_EQ(ai_tool_doctor_check(opencode, base),
              (DoctorCheck{"OpenCode", "not registered \u2014 run `tolv connect`, or see the tool's connector docs",
                           "opencode", CheckLevel::Warn}));
}

}  // namespace
}  // namespace tolv
