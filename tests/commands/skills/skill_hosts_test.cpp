// `skills hosts`, `skills connect`, `skills sync` and `skills disconnect` in process: against a local
// server they drive its host registration; against a remote one the client keeps the hosts' skills
// folders, and these tests look at the files it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/hash/sha256.h"
#include "core/http/http_transport.h"
#include "core/signal_give_back.h"
#include "fake_server/fake_server.h"
#include "skill_projection/install.h"
#include "support/process_variable.h"
#include "support/planted_leftovers.h"
#include "support/plain_scalar_names.h"
#include "support/request_lines.h"
#include "fake_server/run_against.h"
#include "support/manual_clock.h"
#include "support/hooked_disk.h"
#include "support/memory_file_system.h"
#include "support/lock_held_elsewhere.h"
#include "support/run_line.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::methods_and_targets;
using test::names_in;
using test::RunResult;

namespace fs = std::filesystem;

const std::string kRemoteUrl = "http://127.0.0.1:9/remote-api";

std::string digest_hex(const std::string& text) {
    const auto digest = sha256(text);
    std::string hex;
    for (const auto byte : digest) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return hex;
}

// A machine of its own: a home folder, a skills home and the settings file under one temp folder.
class RemoteHostsTest : public ::testing::Test {
protected:
    RemoteHostsTest() : root(test::make_temp_dir()) {
        home = root + "/home";
        skills_home = root + "/skills-home";
        fs::create_directories(home);
    }

    RunResult run_here(const std::vector<std::string>& args, const std::string& url = kRemoteUrl,
                  FakeServer* server = nullptr) {
        test::LineOptions options;
        options.env["HOME"] = home;
        options.env["TOLV_CLIENT_SKILLS_HOME"] = skills_home;
        options.env["TOLV_APP_SETTINGS"] = root + "/app-settings.json";
        options.env["TOLV_API_URL"] = url;
        options.env["CODEX_HOME"] = "\x01unset";
        options.env["CLAUDE_CONFIG_DIR"] = "\x01unset";
        options.env["XDG_CONFIG_HOME"] = "\x01unset";
        if (server != nullptr) {
            options.transport = server->transport();
        }
        options.process_running = process_running;
        options.clock = run_clock;
        return test::run_line(args, options);
    }
    std::string projection_root(const std::string& url = kRemoteUrl) const {
        std::string input = url;
        input.push_back('\0');
        return skills_home + "/skill-projections/" + digest_hex(input) + "/skills-active";
    }
    std::string control() const { return test::read_file(skills_home + "/skill-projection-control.json"); }

    std::string root;
    std::string home;
    std::string skills_home;
    ProcessProbe process_running;  // none: the real process table
    Clock* run_clock = nullptr;    // none: the system clock
};

const std::string kStaysConnected =
    "error: claude stays connected, as an edited copy in its skills folder is not kept yet: disconnect it again once "
    "it is\n";

void write(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    test::write_file(path, content);
}

std::string copy_marker(const std::string& root) {
    return R"({"owner":"vantorel-orvane-client","projection_root":")" + root + R"("})";
}

TEST(LocalHostsTest, SyncSendsNothing) {
    FakeServer server;
    auto run = test::run_against(server, {"skills", "sync"});
    EXPECT_EQ(run.out, "Connected hosts are synchronized automatically by the local server.\n");
    EXPECT_EQ(run.code, 0);
    run = test::run_against(server, {"--json", "skills", "sync"});
    EXPECT_EQ(run.out, "{\n  \"mode\": \"server_projection\",\n  \"action\": \"not_needed\",\n  \"message\": \"The local "
                       "server keeps connected hosts synchronized automatically.\"\n}\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST(LocalHostsTest, HostsRendersRegistrationRows) {
    FakeServer server;
    server.on("GET", "/skills/registration",
              FakeReply::json(200, {{"hosts",
                                     {Json{{"name", "Claude Code"},
                                           {"host", "claude"},
                                           {"installed", true},
                                           {"registered", true},
                                           {"linked_count", 3},
                                           {"projection_issues", {Json{{"skill_name", "A"}}, Json{{"skill_name", "B"}}}}},
                                      Json{{"name", "Codex"},
                                           {"host", "codex"},
                                           {"installed", true},
                                           {"state", "shared"},
                                           {"shared_with", {"cline"}},
                                           {"override", "/x"}},
                                      Json{{"name", "Cursor"}, {"host", "cursor"}, {"installed", false}},
                                      Json{{"name", "Zed"}, {"host", "zed"}, {"registered", true}}}}}));
    const auto run = test::run_against(server, {"skills", "hosts"});
    EXPECT_EQ(run.out,
              "Claude Code  claude  connected (3 live; blocked: A, B)\n"
              "Codex  codex  detected (shared directory active for cline)  path:/x\n"
              "2 more supported but not detected. Installed somewhere custom (e.g. WSL)? tolv skills connect <host> "
              "--path <dir>\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server), (std::vector<std::string>{"GET /skills/registration"}));
}

TEST(LocalHostsTest, ConnectPutsThePathThenPosts) {
    FakeServer server;
    server.on("PUT", "/skills/registration/my%20host/config-dir", FakeReply::json(200, Json::object()));
    server.on("POST", "/skills/registration/my%20host", FakeReply::json(200, {{"linked_count", 4}}));
    auto run = test::run_against(server, {"skills", "connect", "my host", "--path", "/opt/x"});
    EXPECT_EQ(run.out, "Connected: my host (4 skills live)\n");
    EXPECT_EQ(run.code, 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target, "PUT /skills/registration/my%20host/config-dir");
    EXPECT_EQ(requests[0].json(), Json({{"config_dir", "/opt/x"}}));
    EXPECT_EQ(requests[1].method + " " + requests[1].target, "POST /skills/registration/my%20host");
    EXPECT_EQ(requests[1].body, "{}");
}

TEST(LocalHostsTest, FailedPutSendsNoPost) {
    FakeServer server;
    server.on("PUT", "/skills/registration/a%2Fb/config-dir", FakeReply::json(500, {{"detail", "boom"}}));
    const auto run = test::run_against(server, {"skills", "connect", "a/b", "--path", "/x"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(LocalHostsTest, ConnectNotDetectedAndDisconnect) {
    FakeServer server;
    server.on("POST", "/skills/registration/cursor", FakeReply::json(200, {{"installed", false}}));
    server.on("DELETE", "/skills/registration/claude",
              FakeReply::json(200, {{"projection_retained", true}, {"retained_by", {"codex", "cline"}}}));
    auto run = test::run_against(server, {"skills", "connect", "cursor"});
    EXPECT_EQ(run.out,
              "cursor isn't detected on this machine. If it's installed somewhere custom (e.g. WSL), pass --path "
              "<config-dir>.\n");
    run = test::run_against(server, {"skills", "disconnect", "claude"});
    EXPECT_EQ(run.out, "Disconnected: claude (shared projection retained for codex, cline)\n");
    EXPECT_EQ(run.code, 0);
}

TEST(LocalHostsTest, BlankHostIsRefusedBeforeAnyRequest) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"skills", "connect", ""}, {"skills", "connect", " ", "--path", "/x"},
          {"skills", "disconnect", "\t"}}) {
        FakeServer server;
        const auto run = test::run_against(server, args);
        EXPECT_EQ(run.code, 1) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Invalid Input: No host key provided\n");
        EXPECT_TRUE(server.requests().empty());
    }
    FakeServer server;
    const auto json = test::run_against(server, {"--json", "skills", "disconnect", ""});
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(json.out, "{\n  \"error\": \"invalid_input\",\n  \"message\": \"No host key provided\"\n}\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteHostsTest, PathWithAllIsRefusedBeforeAnything) {
    const auto run = run_here({"skills", "connect", "all", "--path", "/x"});
    EXPECT_EQ(run.err, "error: --path cannot be used with host 'all'\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(fs::exists(skills_home));
    EXPECT_FALSE(fs::exists(root + "/app-settings.json"));
}

// The listing names installed tools only; reading it creates the lock file and no control file.
TEST_F(RemoteHostsTest, HostsListsInstalledToolsOnly) {
    const std::string more =
        " more supported but not detected. Installed somewhere custom (e.g. WSL)? tolv skills connect <host> "
        "--path <dir>\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "No supported AI tools detected on this machine.\n56" + more},
        {"/.claude", "Claude Code  claude  detected\n55" + more},
    };
    for (const auto& [installed, expected] : cases) {
        if (!installed.empty()) {
            fs::create_directories(home + installed);
        }
        const auto run = run_here({"skills", "hosts"});
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.code, 0);
        EXPECT_TRUE(fs::exists(skills_home + "/skill-projection-control.lock"));
        EXPECT_EQ(fs::file_size(skills_home + "/skill-projection-control.lock"), 0u);
        EXPECT_FALSE(fs::exists(skills_home + "/skill-projection-control.json"));
    }
}

// The states of hosts sharing ~/.agents/skills, by what its marker lists and which hosts exist.
TEST_F(RemoteHostsTest, SharedFolderStatesFollowTheMarker) {
    struct Case {
        std::string hosts_member;  // the marker's "connected_hosts" member, or "" for a plain marker
        std::string codex_line;
        std::vector<std::pair<std::string, std::string>> states;  // host id, state
        Json codex_shared_with;
    };
    const std::vector<Case> cases = {
        {"[]", "Codex  codex  detected (shared directory active for )",
         {{"codex", "shared"}, {"cline", "shared"}, {"dexto", "shared"}}, Json::array()},
        {"[\"dexto\"]", "Codex  codex  detected (shared directory active for dexto)",
         {{"codex", "shared"}, {"cline", "shared"}, {"dexto", "missing"}}, Json{"dexto"}},
        {"", "Codex  codex  connected (0 live)",
         {{"codex", "registered"}, {"cline", "registered"}, {"dexto", "shared"}}, Json{"cline"}},
    };
    fs::create_directories(home + "/.codex");
    fs::create_directories(home + "/.cline");
    for (const auto& c : cases) {
        const std::string marker = c.hosts_member.empty()
                                       ? projection_root() + "\n"
                                       : R"({"owner": "vantorel-orvane-cli", "projection_root": ")" + projection_root() +
                                             R"(", "connected_hosts": )" + c.hosts_member + "}";
        write(home + "/.agents/skills/.vantorel-orvane", marker);
        auto run = run_here({"skills", "hosts"});
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.codex_line) << c.hosts_member;
        run = run_here({"--json", "skills", "hosts"});
        const Json status = Json::parse(run.out);
        for (const auto& [id, state] : c.states) {
            for (const Json& row : status["hosts"]) {
                if (row["host"] == id) {
                    EXPECT_EQ(row["state"], state) << c.hosts_member << " " << id;
                    EXPECT_EQ(row["registered"], state == "registered") << c.hosts_member << " " << id;
                    EXPECT_EQ(row["linked_count"], 0) << c.hosts_member << " " << id;
                    EXPECT_EQ(row["projection_active"], true) << c.hosts_member << " " << id;
                }
            }
        }
        EXPECT_EQ(status["hosts"][0]["shared_with"], c.codex_shared_with) << c.hosts_member;
    }
}

class ConnectedClaudeTest : public RemoteHostsTest {
protected:
    ConnectedClaudeTest() {
        const std::string projected = projection_root();
        write(projected + "/writer-1/SKILL.md", "---\nname: Writer\n---\n");
        write(projected + "/checklist-1/SKILL.md", "---\nname: Release Checklist\n---\n");
        const std::string skills = home + "/.claude/skills";
        write(skills + "/.vantorel-orvane", "{\n  \"owner\": \"vantorel-orvane-cli\",\n  \"projection_root\": \"" +
                                                projected + "\",\n  \"connected_hosts\": [\n    \"claude\"\n  ]\n}");
        write(skills + "/writer/SKILL.md", "---\nname: Writer\n---\n");
        write(skills + "/writer/.vantorel-orvane-copied", copy_marker(projected));
        write(skills + "/Release-Checklist/SKILL.md", "mine");
        write(skills + "/Release-Checklist/notes.txt", "my notes");
    }
};

TEST_F(ConnectedClaudeTest, HostsShowsTheCollision) {
    auto run = run_here({"skills", "hosts"});
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Claude Code  claude  connected (1 live; blocked: Release Checklist)");
    run = run_here({"--json", "skills", "hosts"});
    const Json status = Json::parse(run.out);
    const Json& claude = status["hosts"][1];
    EXPECT_EQ(claude["state"], "registered");
    EXPECT_EQ(claude["projection_issues"],
              Json::parse(R"([{"skill_name":"Release Checklist","managed_entry":"checklist-1",)"
                          R"("existing_entry":"Release-Checklist","reason":"path_collision"}])"));
    EXPECT_EQ(status["server"], kRemoteUrl);
}

TEST_F(ConnectedClaudeTest, DisconnectRemovesOnlyManagedEntries) {
    const auto run = run_here({"--json", "skills", "disconnect", "claude"});
    EXPECT_EQ(run.out, "{\n  \"host\": \"claude\",\n  \"action\": \"unregistered\",\n  \"removed\": 1,\n"
                       "  \"projection_retained\": false,\n  \"retained_by\": [],\n  \"mode\": \"client_projection\"\n}\n");
    EXPECT_EQ(run.code, 0);
    const std::string skills = home + "/.claude/skills";
    EXPECT_FALSE(fs::exists(skills + "/writer"));
    EXPECT_FALSE(fs::exists(skills + "/.vantorel-orvane"));
    EXPECT_EQ(test::read_file(skills + "/Release-Checklist/SKILL.md"), "mine");
    EXPECT_EQ(test::read_file(skills + "/Release-Checklist/notes.txt"), "my notes");
    const std::string destination = fs::path(projection_root()).parent_path().filename();
    EXPECT_EQ(control(), "{\n  \"version\": 1,\n  \"generation\": 1,\n  \"suspended\": false,\n  \"destination_id\": \"" +
                             destination + "\"\n}\n");
}

TEST_F(ConnectedClaudeTest, UnknownHostStillRecordsTheDecision) {
    const auto run = run_here({"skills", "disconnect", "Claude"});
    EXPECT_EQ(run.err, "error: unknown host: 'Claude'\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(control().find("\"generation\": 1"), std::string::npos);
    EXPECT_TRUE(fs::exists(home + "/.claude/skills/writer"));
}

TEST_F(RemoteHostsTest, SharedFolderKeepsCopiesForTheOthers) {
    const std::string projected = projection_root();
    const std::string shared = home + "/.agents/skills";
    fs::create_directories(home + "/.codex");
    fs::create_directories(home + "/.cline");
    write(shared + "/.vantorel-orvane", "{\n  \"owner\": \"vantorel-orvane-cli\",\n  \"projection_root\": \"" + projected +
                                            "\",\n  \"connected_hosts\": [\n    \"cline\",\n    \"codex\"\n  ]\n}");
    write(shared + "/writer/.vantorel-orvane-copied", copy_marker(projected));
    const auto run = run_here({"skills", "disconnect", "codex"});
    EXPECT_EQ(run.out, "Disconnected: codex (shared projection retained for cline)\n");
    EXPECT_EQ(test::read_file(shared + "/.vantorel-orvane"),
              "{\n  \"owner\": \"vantorel-orvane-cli\",\n  \"projection_root\": \"" + projected +
                  "\",\n  \"connected_hosts\": [\n    \"cline\"\n  ]\n}");
    EXPECT_TRUE(fs::exists(shared + "/writer"));
}

TEST_F(RemoteHostsTest, DisconnectAllClearsOnlyTheCurrentRoot) {
    const std::string projected = projection_root();
    const std::string other = skills_home + "/skill-projections/" + std::string(64, 'b') + "/skills-active";
    write(home + "/.claude/skills/.vantorel-orvane", projected);
    write(home + "/.claude/skills/writer/.vantorel-orvane-copied", copy_marker(projected));
    write(home + "/.cursor/skills/.vantorel-orvane", other);
    write(home + "/.cursor/skills/writer/.vantorel-orvane-copied", copy_marker(other));
    const auto run = run_here({"skills", "disconnect", "all"});
    EXPECT_EQ(run.out, "Disconnected: all\n");
    EXPECT_FALSE(fs::exists(home + "/.claude/skills/writer"));
    EXPECT_TRUE(fs::exists(home + "/.cursor/skills/writer"));
    EXPECT_TRUE(fs::exists(home + "/.cursor/skills/.vantorel-orvane"));
}

// Runs `hook` once, just before the first request whose URL holds `path_part`, then sends as usual:
// another process's decision recorded while this one waits for the server.
class HookedTransport final : public http::HttpTransport {
public:
    HookedTransport(std::shared_ptr<http::HttpTransport> inner, std::string path_part, std::function<void()> hook)
        : m_inner(std::move(inner)), m_path_part(std::move(path_part)), m_hook(std::move(hook)) {}
    http::HttpReply send(const http::HttpRequest& request) override {
        fire(request);
        return m_inner->send(request);
    }
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override {
        fire(request);
        return m_inner->send_streamed(request, callbacks);
    }

private:
    void fire(const http::HttpRequest& request) {
        if (m_hook && request.url.find(m_path_part) != std::string::npos) {
            auto hook = std::move(m_hook);
            m_hook = nullptr;
            hook();
        }
    }
    std::shared_ptr<http::HttpTransport> m_inner;
    std::string m_path_part;
    std::function<void()> m_hook;
};

class RemoteRefreshTest : public RemoteHostsTest {
protected:
    RunResult run_remote(const std::vector<std::string>& args) {
        return run_here(args, server.base_url() + "/remote-api", &server);
    }
    std::string root_here() const { return projection_root(server.base_url() + "/remote-api"); }
    // A run whose first request with `path_part` in its URL runs `hook` first.
    test::LineOptions hooked_options(std::string path_part, std::function<void()> hook) {
        test::LineOptions options;
        options.env = {{"HOME", home},
                       {"TOLV_CLIENT_SKILLS_HOME", skills_home},
                       {"TOLV_APP_SETTINGS", root + "/app-settings.json"},
                       {"TOLV_API_URL", server.base_url() + "/remote-api"}};
        options.transport = std::make_shared<HookedTransport>(server.transport(), std::move(path_part), std::move(hook));
        return options;
    }
    // A run on a machine of files held in memory, HOME /h, against the server.
    test::LineOptions machine_options(test::MemoryFileSystem& machine, test::ManualClock& clock) {
        test::LineOptions options;
        options.env = {{"HOME", "/h"},
                       {"TOLV_API_URL", server.base_url() + "/remote-api"},
                       {"CODEX_HOME", "\x01unset"},
                       {"CLAUDE_CONFIG_DIR", "\x01unset"},
                       {"XDG_CONFIG_HOME", "\x01unset"}};
        options.transport = server.transport();
        options.clock = &clock;
        options.fs = &machine;
        return options;
    }
    // The server's one skill at `version`, its SKILL.md `skill_md`.
    void script_one_skill(int version = 2, const std::string& skill_md = "---\nname: Release Checklist\n---\n") {
        script_list(version);
        server.on("GET", "/remote-api/skills/sk1",
                  FakeReply::json(200, {{"id", "sk1"},
                                        {"name", "Release Checklist"},
                                        {"files",
                                         {Json{{"path", "SKILL.md"}, {"content", skill_md}},
                                          Json{{"path", "steps/one.md"}, {"content", "one"}}}}}));
    }

    // The list of the server's one skill at `version`, the skill itself not asked for again.
    void script_list(int version = 2) {
        server.on("GET", "/remote-api/skills",
                  FakeReply::json(200, {{"skills", {Json{{"id", "sk1"}, {"name", "Release Checklist"}, {"stage", "active"},
                                                         {"version", version}}}},
                                        {"count", 1}}));
    }

    // `run` kept the edited copy that was set aside at `aside` (holding "mine.md"), as the one copy of
    // claude's kept edits, and said so; nothing else went wrong.
    void expect_edit_kept_by(const RunResult& run, const std::string& aside) {
        const std::string kept_dir = skills_home + "/skill-projections/kept-edits/claude";
        ASSERT_TRUE(fs::is_directory(kept_dir));
        const std::string kept = fs::directory_iterator(kept_dir)->path().string();
        EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept + "\n");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(test::read_file(kept + "/mine.md"), "mine");
        EXPECT_FALSE(fs::exists(aside));
    }

    FakeServer server;
};

TEST_F(RemoteRefreshTest, ConnectCopiesIntoClaude) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    const auto run = run_remote({"skills", "connect", "claude"});
    EXPECT_EQ(run.out, "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /remote-api/skills?stage=active&limit=500&offset=0",
                                        "GET /remote-api/skills/sk1?include_body=true&include_files=true"}));
    EXPECT_NE(control().find("\"generation\": 1"), std::string::npos);
    const std::string copy = home + "/.claude/skills/release-checklist";
    EXPECT_EQ(test::read_file(copy + "/steps/one.md"), "one");
    EXPECT_EQ(test::read_file(copy + "/.vantorel-orvane-copied").rfind(
                  R"({"owner":"vantorel-orvane-client","projection_root":")" + root_here() + R"(","source_fingerprint":")", 0),
              0u);
    EXPECT_TRUE(fs::exists(root_here() + "/.vantorel-orvane-projection.json"));
    EXPECT_NE(test::read_file(home + "/.claude/skills/.vantorel-orvane").find("\"claude\""), std::string::npos);
}

// A run as root with HOME kept as a user's (sudo keeping HOME): a skills folder the user links to a
// folder of root's gets neither skills nor marker, and a skills home in the user's folder is not made;
// each is named, the link's target left as it was.
TEST_F(RemoteRefreshTest, RootWritesNoSkillsThroughAUsersLinkNorInTheirFolders) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to meet the files of another user";
    }
    const test::ProcessVariable sudo("SUDO_UID", "1000");
    fs::create_directories(home + "/.claude");
    fs::create_directories(root + "/roots");
    fs::create_symlink(root + "/roots", home + "/.claude/skills");
    ASSERT_EQ(::lchown((home + "/.claude/skills").c_str(), 65534, 65534), 0);
    script_one_skill();
    auto run = run_remote({"skills", "connect", "claude"});
    EXPECT_EQ(run.err,
              "error: " + home + "/.claude/skills is a symbolic link of another user (nobody); not following it\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(fs::is_empty(root + "/roots"));

    fs::remove(home + "/.claude/skills");
    const std::string users = root + "/user";
    fs::create_directories(users);
    ASSERT_EQ(::chown(users.c_str(), 65534, 65534), 0);
    skills_home = users + "/.vantorel-orvane";
    run = run_remote({"skills", "connect", "claude"});
    EXPECT_EQ(run.err, "error: locking " + skills_home + "/skill-projection-control.lock: " + users +
                           " is owned by another user (nobody): run it as that user, or with sudo -H\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(fs::is_empty(users));
    EXPECT_FALSE(fs::exists(home + "/.claude/skills"));
}

// The folder settings say where skills are written: a settings file in a folder other users can
// write is not used, and the run says which and how to mend it.
TEST_F(RemoteRefreshTest, FolderSettingsOthersCanChangeAreNotUsed) {
    fs::create_directories(home + "/.claude");
    test::write_file(root + "/app-settings.json",
                     R"({"skillHostDirs": {"claude": ")" + root + R"(/neighbours"}})");
    ASSERT_EQ(::chmod(root.c_str(), 0777), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"skills", "connect", "claude"}, {"skills", "hosts"}}) {
        const auto run = run_remote(args);
        EXPECT_EQ(run.err, "error: " + root + "/app-settings.json is in " + root +
                               ", which other users can write, who could change where your skills are written: not "
                               "using it. Make the folder yours alone: chmod go-w " +
                               root + "\n")
            << args[1];
        EXPECT_EQ(run.code, 1) << args[1];
    }
    EXPECT_FALSE(fs::exists(root + "/neighbours"));
    EXPECT_FALSE(fs::exists(home + "/.claude/skills"));
}

TEST_F(RemoteRefreshTest, ConnectAllThenSyncCountTheToolsAndLocations) {
    fs::create_directories(home + "/.claude");
    fs::create_directories(home + "/.codex");
    script_one_skill();
    const auto connected = run_remote({"skills", "connect", "all"});
    EXPECT_EQ(connected.code, 0) << connected.err;
    EXPECT_EQ(connected.out,
              "Connected: 2 tools across 2 host locations (2 skill links live)\n"
              "Refresh after remote changes: tolv skills sync\n");
    const auto synced = run_remote({"skills", "sync"});
    EXPECT_EQ(synced.code, 0) << synced.err;
    EXPECT_EQ(synced.out, "Refreshed 1 active skills for 2 connected tools across 2 host locations.\n");
}

// A neighbour who opened the projection's lock file while an earlier build left it open to them (0644
// in a 0755 skills home) holds it as long as they like, also after the process that took it handed
// it on and ended: the owner's sync is held by none of it. The lock file is replaced by one of the
// owner's alone, and nothing else is left beside it.
TEST_F(RemoteRefreshTest, ALockFileOpenedWhileItWasOpenToOthersHoldsNoSync) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run a process of another user";
    }
    ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
    fs::create_directories(home + "/.claude");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    const std::string lock = skills_home + "/skill-projection-control.lock";
    for (const bool handed_on : {false, true}) {
        ASSERT_EQ(::chmod(skills_home.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
        const test::LockHeldElsewhere neighbour(lock, 65534, handed_on);
        ASSERT_TRUE(neighbour.held());
        const auto synced = run_remote({"skills", "sync"});
        EXPECT_EQ(synced.err, "") << handed_on;
        EXPECT_EQ(synced.out, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n") << handed_on;
        EXPECT_EQ(synced.code, 0) << handed_on;
        struct stat info {};
        ASSERT_EQ(::lstat(lock.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << handed_on;
        EXPECT_FALSE(fs::exists(lock + ".new")) << handed_on;
    }
}

// A server that caps its pages of the catalogue at two skills, offsets honoured, over the three it
// holds: what a short page's reply says of the rest decides whether the next page is asked for. A skill
// left unlisted would be taken from claude's folder by every sync.
TEST_F(RemoteRefreshTest, AShortPageEndsTheCatalogOnlyWhereItsReplySaysNoMoreFollow) {
    const std::vector<std::string> catalog = {"alpha", "beta", "gamma"};
    struct Row {
        std::string label;
        // What a page's reply says besides its skills, from the offset asked for.
        std::function<Json(std::size_t offset)> says;
        std::vector<std::string> offsets;  // those asked for, in order
        std::vector<std::string> installed;
    };
    const auto more_after = [&](std::size_t offset) { return offset + 2 < catalog.size(); };
    const std::vector<std::string> all = {".vantorel-orvane", "alpha", "beta", "gamma"};
    const std::vector<std::string> first_page = {".vantorel-orvane", "alpha", "beta"};
    const std::vector<Row> rows = {
        {"count and has_more", [&](std::size_t o) { return Json{{"count", 3}, {"has_more", more_after(o)}}; },
         {"0", "2"}, all},
        {"has_more alone", [&](std::size_t o) { return Json{{"has_more", more_after(o)}}; }, {"0", "2"}, all},
        {"count alone", [](std::size_t) { return Json{{"count", 3}}; }, {"0", "2"}, all},
        // One more request, which lists nothing: the listing ends with what it listed.
        {"a count above what it lists", [](std::size_t) { return Json{{"count", 5}}; }, {"0", "2", "3"}, all},
        {"has_more true to the end", [](std::size_t) { return Json{{"has_more", true}}; }, {"0", "2", "3"}, all},
        // Nothing says more follow: the short page ends the listing.
        {"nothing said", [](std::size_t) { return Json::object(); }, {"0"}, first_page},
        {"has_more false, count reached", [](std::size_t) { return Json{{"count", 2}, {"has_more", false}}; }, {"0"},
         first_page},
        {"a count and has_more of other types", [](std::size_t) { return Json{{"count", "3"}, {"has_more", "true"}}; },
         {"0"}, first_page},
        {"a count written with a fraction", [](std::size_t) { return Json::parse(R"({"count": 3.0})"); }, {"0"},
         first_page},
    };
    std::vector<Json> listed;
    for (const auto& name : catalog) {
        listed.push_back({{"id", name}, {"name", name}, {"stage", "active"}, {"version", 1}});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        FakeServer pages;
        pages.on_each("GET", "/remote-api/skills", [&](const test::RecordedRequest& request) {
            return test::offset_page(request, listed, 2, "skills",
                                     row.says(std::stoul(request.query_value("offset").value_or("0"))));
        });
        for (const auto& name : catalog) {
            pages.on_each("GET", "/remote-api/skills/" + name, [name](const test::RecordedRequest&) {
                return FakeReply::json(
                    200, {{"id", name},
                          {"name", name},
                          {"files", {Json{{"path", "SKILL.md"}, {"content", "---\nname: " + name + "\n---\n"}}}}});
            });
        }
        home = root + "/home-" + std::to_string(i);
        skills_home = root + "/skills-home-" + std::to_string(i);
        fs::create_directories(home + "/.claude");
        const std::string url = pages.base_url() + "/remote-api";
        const auto connected = run_here({"skills", "connect", "claude"}, url, &pages);
        EXPECT_EQ(connected.code, 0) << row.label << ": " << connected.err;
        std::vector<std::string> offsets;
        for (const auto& request : pages.requests_to("GET", "/remote-api/skills")) {
            EXPECT_EQ(request.query_value("limit"), "500") << row.label;
            offsets.push_back(request.query_value("offset").value_or(""));
        }
        EXPECT_EQ(offsets, row.offsets) << row.label;
        EXPECT_EQ(names_in(home + "/.claude/skills"), row.installed) << row.label;
        const auto synced = run_here({"skills", "sync"}, url, &pages);
        EXPECT_EQ(synced.code, 0) << row.label << ": " << synced.err;
        EXPECT_EQ(synced.out, "Refreshed " + std::to_string(row.installed.size() - 1) +
                                  " active skills for 1 connected tools across 1 host locations.\n")
            << row.label;
        EXPECT_EQ(names_in(home + "/.claude/skills"), row.installed) << row.label;
    }
}

// A sync on a full disk: whichever write fails (a folder, the lock, a temporary file, a rename, a
// removal), its error line names the file or folder it failed on. Each changing step is made to fail
// in turn, in order; the stamps of temporary names ("{pid}-{nanos}") are written {stamp}.
TEST_F(RemoteRefreshTest, AFailedWriteOfASyncNamesItsFile) {
    script_one_skill();
    test::ManualClock clock;
    test::MemoryFileSystem machine;
    machine.add_dir("/h/.claude");
    test::LineOptions options = machine_options(machine, clock);
    ASSERT_EQ(test::run_line({"skills", "connect", "claude"}, options).code, 0);
    // A new revision replaces the copy, so that every kind of step of a sync runs.
    script_one_skill(3, "---\nname: Release Checklist\n---\n3\n");

    std::string url = server.base_url() + "/remote-api";
    url.push_back('\0');
    const std::string destination = "/h/.vantorel-orvane/skill-projections/" + digest_hex(url);
    const std::string snapshot = destination + "/.skills-active-snapshot-{stamp}";
    const std::string copy = snapshot + "/release-checklist-824256195ce7";
    const std::string staging = "/h/.claude/skills/.release-checklist.vantorel-orvane-staging-{stamp}";
    const std::string lock = "locking /h/.vantorel-orvane/skill-projection-control.lock";
    const std::string control =
        "replacing Skill projection control: replacing /h/.vantorel-orvane/skill-projection-control.json";
    const std::string removing_backup = "removing " + destination + "/.skills-active-backup-{stamp}";
    const std::string marker = "replacing /h/.claude/skills/.vantorel-orvane";
    const std::string copy_marker =
        "staging a managed Skill replacement: replacing " + staging + "/.vantorel-orvane-copied";
    const std::string committed =
        "removing committed Skill host backup /h/.claude/skills/.release-checklist.vantorel-orvane-backup-{stamp}";
    const std::vector<std::pair<int, std::string>> expected = {
        {2, lock},
        {4, control},
        {2, lock},
        {2, "creating " + snapshot},
        {2, "writing " + copy + "/SKILL.md"},
        {2, "writing " + copy + "/steps/one.md"},
        {1, "writing " + snapshot + "/.vantorel-orvane-projection.json"},
        {1, "moving " + destination + "/skills-active aside"},
        {1, "installing the local Skill projection: moving " + snapshot + " into place"},
        {1, "syncing " + destination},
        {6, removing_backup},
        {3, marker},
        {1, "creating /h/.claude/skills"},
        {1, "staging a managed Skill replacement: creating " + staging},
        {1, "staging a managed Skill replacement: writing " + staging + "/SKILL.md"},
        {1, "staging a managed Skill replacement: creating " + staging + "/steps"},
        {1, "staging a managed Skill replacement: writing " + staging + "/steps/one.md"},
        {3, copy_marker},
        {1, "backing up a managed Skill entry: moving /h/.claude/skills/release-checklist aside"},
        {1, "installing a managed Skill replacement: moving " + staging + " into place"},
        {5, committed},
    };
    std::vector<std::string> expected_lines;
    for (const auto& [count, context] : expected) {
        expected_lines.insert(expected_lines.end(), count, "error: " + context + ": No space left on device\n");
    }

    const std::regex stamp("-[0-9]+-[0-9]+");
    std::vector<std::string> lines;
    for (std::size_t n = 1;; ++n) {
        ASSERT_LT(n, 200u);
        test::MemoryFileSystem sweep = machine;
        options.fs = &sweep;
        sweep.fail_change(n, ENOSPC);
        const RunResult run = test::run_line({"skills", "sync"}, options);
        if (run.code == 0) {
            EXPECT_EQ(run.out, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n");
            break;
        }
        EXPECT_EQ(run.code, 1) << "step " << n;
        EXPECT_EQ(run.out, "") << "step " << n;
        lines.push_back(std::regex_replace(run.err, stamp, "-{stamp}"));
    }
    EXPECT_EQ(lines, expected_lines);
}

// On a file system whose renames take no flags (a network home, one served through FUSE), every rename
// that must replace nothing looks first and then renames plainly: a connect, and a sync after the
// catalog changed, install as on a local disk and leave nothing aside. Empty folders planted at the
// names the sync would set the old projection aside under are not replaced: it takes the next free one.
TEST_F(RemoteRefreshTest, SkillsWorkWhereRenamesTakeNoFlags) {
    test::ManualClock clock;
    test::MemoryFileSystem machine;
    machine.add_dir("/h/.claude");
    machine.refuse_rename_flags(EINVAL);
    test::LineOptions options = machine_options(machine, clock);
    const std::string copy = "/h/.claude/skills/release-checklist";
    script_one_skill(2, "---\nname: Release Checklist\n---\n2\n");
    const RunResult connected = test::run_line({"skills", "connect", "claude"}, options);
    EXPECT_EQ(connected.err, "");
    EXPECT_EQ(connected.out, "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(connected.code, 0);
    EXPECT_EQ(machine.content(copy + "/SKILL.md"), "---\nname: Release Checklist\n---\n2\n");

    script_one_skill(3, "---\nname: Release Checklist\n---\n3\n");
    std::string url = server.base_url() + "/remote-api";
    url.push_back('\0');
    const std::string destination = "/h/.vantorel-orvane/skill-projections/" + digest_hex(url);
    // The stamps the sync draws come after this one: its snapshot's, then the first for the old
    // projection's aside name.
    const std::string drawn = aside_stamp(clock);
    const std::size_t dash = drawn.find('-');
    const std::int64_t last = std::stoll(drawn.substr(dash + 1));
    // Made just now, they are no leftovers for the sync to sweep.
    const std::int64_t now_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count();
    std::vector<std::string> planted;
    for (std::int64_t n = last + 1; n <= last + 8; ++n) {
        planted.push_back(destination + "/.skills-active-backup-" + drawn.substr(0, dash) + "-" + std::to_string(n));
        machine.add_dir(planted.back());
        machine.set_modified(planted.back(), now_ns);
    }
    const RunResult synced = test::run_line({"skills", "sync"}, options);
    EXPECT_EQ(synced.err, "");
    EXPECT_EQ(synced.out, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n");
    EXPECT_EQ(synced.code, 0);
    EXPECT_EQ(machine.content(copy + "/SKILL.md"), "---\nname: Release Checklist\n---\n3\n");
    EXPECT_EQ(machine.content(copy + "/steps/one.md"), "one");
    std::vector<std::string> projected;
    std::vector<std::string> aside;
    for (const auto& path : machine.paths()) {
        if (path.starts_with(destination + "/skills-active/") && path.ends_with("/SKILL.md")) {
            projected.push_back(machine.content(path).value_or(""));
        }
        if (path.find("-backup-") != std::string::npos || path.find("-snapshot-") != std::string::npos ||
            path.find("-staging-") != std::string::npos) {
            aside.push_back(path);
        }
    }
    EXPECT_EQ(projected, (std::vector<std::string>{"---\nname: Release Checklist\n---\n3\n"}));
    // Each planted folder is where it was, empty, and nothing else lies aside.
    EXPECT_EQ(aside, planted);
    // The sync drew each planted name before it found a free one.
    EXPECT_GT(std::stoll(aside_stamp(clock).substr(dash + 1)), last + 9);
}

// Where the file system keeps no locks (some network homes), the projection goes on as config.json's
// writers do: each run says once that it could not lock, and connects and syncs.
TEST_F(RemoteRefreshTest, SkillsWorkWhereTheFileSystemKeepsNoLocks) {
    test::ManualClock clock;
    test::MemoryFileSystem machine;
    machine.add_dir("/h/.claude");
    machine.keep_no_locks(ENOLCK);
    test::LineOptions options = machine_options(machine, clock);
    script_one_skill();
    const std::string warning = "Warning: the skill projection in /h/.vantorel-orvane could not be locked against "
                                "other tolv runs (No locks available); changing it all the same\n";
    const RunResult connected = test::run_line({"skills", "connect", "claude"}, options);
    EXPECT_EQ(connected.err, warning);
    EXPECT_EQ(connected.out, "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(connected.code, 0);
    EXPECT_EQ(machine.content("/h/.claude/skills/release-checklist/steps/one.md"), "one");
    const RunResult synced = test::run_line({"skills", "sync"}, options);
    EXPECT_EQ(synced.err, warning);
    EXPECT_EQ(synced.out, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n");
    EXPECT_EQ(synced.code, 0);
    EXPECT_EQ(machine.locks_held(), 0);
}

// The refusal names the endpoint and the status once, before the server's own words.
TEST_F(RemoteRefreshTest, RefusedListSuspends) {
    fs::create_directories(home + "/.claude");
    const std::vector<std::pair<int, std::string>> rows = {
        {401, "error: /skills returned 401: bad key\n"},
        {403, "error: /skills returned 403: bad key\n"},
    };
    std::uint64_t generation = 0;
    for (const auto& [status, line] : rows) {
        server.on("GET", "/remote-api/skills", FakeReply::json(status, {{"detail", "bad key"}}));
        auto run = run_remote({"skills", "connect", "claude"});
        EXPECT_EQ(run.err, line);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.code, 1);
        generation += 2;  // the claim, then the suspension
        EXPECT_NE(control().find("\"generation\": " + std::to_string(generation) + ",\n  \"suspended\": true"),
                  std::string::npos)
            << control();
        run = run_remote({"--json", "skills", "sync"});
        EXPECT_EQ(Json::parse(run.out)["skipped"], "suspended");
    }
}

TEST_F(RemoteRefreshTest, SyncWithNothingConnected) {
    auto run = run_remote({"skills", "sync"});
    EXPECT_EQ(run.out, "Refreshed 0 active skills for 0 connected tools across 0 host locations.\n");
    run = run_remote({"--json", "skills", "sync"});
    EXPECT_EQ(run.out, "{\n  \"mode\": \"client_projection\",\n  \"projection_root\": \"" + root_here() +
                           "\",\n  \"skill_count\": 0,\n  \"tool_count\": 0,\n  \"hosts\": [],\n  \"skipped\": "
                           "\"no_connected_hosts\",\n  \"suspended\": false\n}\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteRefreshTest, SyncRefusesAnotherOwner) {
    write(skills_home + "/skill-projection-control.json",
          "{\"version\": 1, \"generation\": 4, \"suspended\": false, \"destination_id\": \"" + std::string(64, 'e') + "\"}");
    const auto run = run_remote({"skills", "sync"});
    EXPECT_EQ(run.err, "error: another remote workspace owns the local Skill projection\n");
    EXPECT_EQ(run.code, 1);
}

TEST_F(RemoteRefreshTest, ConnectWithPathRecordsAfterTheSettingsMembers) {
    write(root + "/app-settings.json", "{\"theme\": \"dark\", \"zoom\": 1.25}");
    fs::create_directories(root + "/wsl/codex");
    script_one_skill();
    const auto run = run_remote({"skills", "connect", "codex", "--path", "  " + root + "/wsl/codex  "});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(test::read_file(root + "/app-settings.json"),
              "{\n  \"theme\": \"dark\",\n  \"zoom\": 1.25,\n  \"skillHostDirs\": {\n    \"codex\": \"" + root +
                  "/wsl/codex\"\n  }\n}\n");
    EXPECT_TRUE(fs::exists(root + "/wsl/codex/skills/release-checklist/SKILL.md"));
}

TEST_F(RemoteRefreshTest, ConnectMissingHostCreatesNothing) {
    script_one_skill();
    const auto run = run_remote({"skills", "connect", "cursor"});
    EXPECT_EQ(run.out,
              "cursor isn't detected on this machine. If it's installed somewhere custom (e.g. WSL), pass --path "
              "<config-dir>.\n");
    EXPECT_FALSE(fs::exists(home + "/.cursor"));
}

TEST_F(RemoteRefreshTest, UnsafePathFailsTheConnect) {
    fs::create_directories(home + "/.claude");
    server.on("GET", "/remote-api/skills",
              FakeReply::json(200, {{"skills", {Json{{"id", "sk1"}, {"name", "Evil"}, {"stage", "active"}}}}}));
    server.on("GET", "/remote-api/skills/sk1",
              FakeReply::json(200, {{"files", {Json{{"path", "../evil"}, {"content", "x"}}}}}));
    const auto run = run_remote({"skills", "connect", "claude"});
    EXPECT_EQ(run.err, "error: unsafe skill bundle path: \"../evil\"\n");
    EXPECT_FALSE(fs::exists(root_here()));
    EXPECT_FALSE(fs::exists(home + "/.claude/skills"));
}

// Codex and Cline share one skills folder: connect all links three tools in two folders, and sync
// refreshes the shared folder once, through Codex, while counting both tools.
TEST_F(RemoteRefreshTest, ConnectAllThenSyncSharedFolderOnce) {
    for (const char* dir : {"/.codex", "/.claude", "/.cline"}) {
        fs::create_directories(home + dir);
    }
    script_one_skill();
    auto run = run_remote({"skills", "connect", "all"});
    EXPECT_EQ(run.out,
              "Connected: 3 tools across 2 host locations (3 skill links live)\n"
              "Refresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string shared = home + "/.agents/skills";
    EXPECT_EQ(test::read_file(shared + "/.vantorel-orvane"),
              "{\n  \"owner\": \"vantorel-orvane-cli\",\n  \"projection_root\": \"" + root_here() +
                  "\",\n  \"connected_hosts\": [\n    \"cline\",\n    \"codex\"\n  ]\n}");
    EXPECT_TRUE(fs::exists(shared + "/release-checklist/steps/one.md"));

    run = run_remote({"--json", "skills", "sync"});
    EXPECT_EQ(run.code, 0) << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result["skill_count"], 1);
    EXPECT_EQ(result["tool_count"], 3);
    ASSERT_EQ(result["hosts"].size(), 2u);
    EXPECT_EQ(result["hosts"][0]["host"], "codex");
    EXPECT_EQ(result["hosts"][0]["link_path"], shared);
    EXPECT_EQ(result["hosts"][1]["host"], "claude");
    // The catalog did not change: the sync lists and downloads nothing more.
    EXPECT_EQ(methods_and_targets(server),
              (std::vector<std::string>{"GET /remote-api/skills?stage=active&limit=500&offset=0",
                                        "GET /remote-api/skills/sk1?include_body=true&include_files=true",
                                        "GET /remote-api/skills?stage=active&limit=500&offset=0"}));

    run = run_remote({"skills", "hosts"});
    EXPECT_EQ(run.out,
              "Codex  codex  connected (1 live)\n"
              "Claude Code  claude  connected (1 live)\n"
              "Cline  cline  connected (1 live)\n"
              "53 more supported but not detected. Installed somewhere custom (e.g. WSL)? tolv skills connect <host> "
              "--path <dir>\n");
}

// A kill during a copy leaves its hidden staging folder holding SKILL.md but no marker yet. It is no
// skill of the user's: every sync keeps the real copy, and removes the leftover once its process is
// gone (no process has an id this large).
TEST_F(RemoteRefreshTest, AStagingFolderAKillLeftIsNoSkillOfTheUsers) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    const std::string skills = home + "/.claude/skills";
    const std::string leftover = skills + "/.release-checklist.vantorel-orvane-staging-9999999-1";
    write(leftover + "/SKILL.md", "---\nname: Release Checklist\n---\n");
    // Killed long ago: a leftover younger than the age limit may be another machine's copy under way.
    ASSERT_TRUE(test::set_modified_seconds(leftover, test::kLongAgoSeconds));
    for (int run = 0; run < 2; ++run) {
        const auto synced = run_remote({"--json", "skills", "sync"});
        EXPECT_EQ(synced.code, 0) << synced.err;
        const Json result = Json::parse(synced.out);
        EXPECT_EQ(result["hosts"][0]["linked_count"], 1) << run;
        EXPECT_EQ(result["hosts"][0]["projection_issues"], Json::array()) << run;
        EXPECT_EQ(test::read_file(skills + "/release-checklist/steps/one.md"), "one") << run;
        EXPECT_FALSE(fs::exists(leftover)) << run;
    }
}

TEST_F(RemoteRefreshTest, DisconnectDuringTheFetchOvertakesTheSync) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    server.on("GET", "/remote-api/skills",
              FakeReply::json(200, {{"skills", {Json{{"id", "sk1"}, {"name", "Release Checklist"}, {"stage", "active"},
                                                     {"version", 3}}}},
                                    {"count", 1}}));
    const auto options = hooked_options("/remote-api/skills/sk1", [&] {
        EXPECT_EQ(run_remote({"skills", "disconnect", "claude"}).code, 0);
    });
    const auto run = test::run_line({"--json", "skills", "sync"}, options);
    EXPECT_EQ(Json::parse(run.out)["skipped"], "authority_changed");
    EXPECT_FALSE(fs::exists(home + "/.claude/skills/release-checklist"));
}

// A connect given a folder that does not finish, overtaken by another connect during its fetch or
// failing at it, takes back the folder it recorded for its host; the other connect's folder stays.
TEST_F(RemoteRefreshTest, AConnectThatDoesNotFinishLeavesNoFolderOfItsOwnRecorded) {
    script_one_skill();
    fs::create_directories(root + "/alt-claude");
    fs::create_directories(root + "/alt-codex");
    const std::string settings = root + "/app-settings.json";
    const std::string dark = "{\"theme\": \"dark\"}";
    struct Row {
        std::string name;
        std::function<test::LineOptions()> options;
        std::string err;
        std::string settings;
    };
    const Row rows[] = {
        {"overtaken by another connect",
         [&] {
             return hooked_options("/remote-api/skills", [&] {
                 EXPECT_EQ(run_remote({"skills", "connect", "codex", "--path", root + "/alt-codex"}).code, 0);
             });
         },
         "error: Skill projection refresh was cancelled by a newer authority decision\n",
         "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {\n    \"codex\": \"" + root + "/alt-codex\"\n  }\n}\n"},
        {"failing at the fetch",
         [&] {
             return hooked_options("/remote-api/skills", [&] {
                 server.on("GET", "/remote-api/skills", FakeReply::json(500, {{"error", "down"}}));
             });
         },
         "", dark},
    };
    for (const Row& row : rows) {
        write(settings, dark);
        const RunResult run = test::run_line({"skills", "connect", "claude", "--path", root + "/alt-claude"}, row.options());
        EXPECT_EQ(run.code, 1) << row.name;
        if (!row.err.empty()) {
            EXPECT_EQ(run.err, row.err) << row.name;
        }
        EXPECT_EQ(test::read_file(settings), row.settings) << row.name;
        EXPECT_FALSE(fs::exists(root + "/alt-claude/skills/.vantorel-orvane")) << row.name;
    }
}

// Two runs of one connect given the same folder, the second while the first fetches: the second
// connects; the first, overtaken, fails saying why and takes back nothing of the second's, so the folder
// stays recorded with claude connected in it, and no claim of either is left in the control file.
TEST_F(RemoteRefreshTest, TwoConnectsToOneFolderLeaveItRecordedForTheOneThatConnected) {
    script_one_skill();
    fs::create_directories(root + "/alt");
    const std::string settings = root + "/app-settings.json";
    write(settings, "{\"theme\": \"dark\"}");
    const std::vector<std::string> args = {"skills", "connect", "claude", "--path", root + "/alt"};
    RunResult second;
    const RunResult first = test::run_line(args, hooked_options("/remote-api/skills", [&] { second = run_remote(args); }));
    EXPECT_EQ(second.out, "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(first.err, "error: Skill projection refresh was cancelled by a newer authority decision\n");
    EXPECT_EQ(first.code, 1);
    EXPECT_EQ(test::read_file(settings),
              "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {\n    \"claude\": \"" + root + "/alt\"\n  }\n}\n");
    EXPECT_TRUE(fs::exists(root + "/alt/skills/release-checklist/SKILL.md"));
    EXPECT_EQ(control().find("pending_connects"), std::string::npos) << control();
}

// Every changing step of a connect given a folder failing in turn, on a full disk: whichever fails, the
// connect leaves the folder recorded only where the host is connected in it, and the settings file
// otherwise as it was.
TEST_F(RemoteRefreshTest, AConnectFailingAtAnyStepLeavesNoFolderOfItsOwnRecorded) {
    script_one_skill();
    test::ManualClock clock;
    test::MemoryFileSystem machine;
    machine.add_dir("/h/.claude");
    machine.add_dir("/alt");
    const std::string settings = "/h/.config/co.vantorel.orvane.desktop/app-settings.json";
    const std::string dark = "{\"theme\": \"dark\"}";
    machine.add_file(settings, dark);
    test::LineOptions options = machine_options(machine, clock);
    int connected = 0;
    for (std::size_t n = 1;; ++n) {
        ASSERT_LT(n, 200u);
        test::MemoryFileSystem sweep = machine;
        options.fs = &sweep;
        sweep.fail_change(n, ENOSPC);
        const RunResult run = test::run_line({"skills", "connect", "claude", "--path", "/alt"}, options);
        if (run.code == 0) {
            break;
        }
        EXPECT_EQ(run.code, 1) << "step " << n;
        if (sweep.content("/alt/skills/.vantorel-orvane")) {
            ++connected;
            EXPECT_NE(sweep.content(settings).value_or("").find("\"claude\": \"/alt\""), std::string::npos)
                << "step " << n;
        } else {
            EXPECT_EQ(sweep.content(settings), dark) << "step " << n << ": " << run.err;
        }
    }
    EXPECT_GT(connected, 0);
}

// A settings file the desktop application holds open for writing throughout: the connect waits for it
// 5 seconds in all on the run's clock, says so, and leaves the file as it was, with nothing fetched or
// connected.
TEST_F(RemoteRefreshTest, ASettingsFileHeldOpenIsWaitedForAsLongAsItSays) {
    test::ManualClock clock;
    test::MemoryFileSystem machine;
    machine.add_dir("/h/.claude");
    machine.add_dir("/alt");
    const std::string settings = "/h/.config/co.vantorel.orvane.desktop/app-settings.json";
    machine.add_file(settings, "{\"theme\": \"dark\"}");
    machine.set_open_for_writing(settings, true);
    const RunResult run =
        test::run_line({"skills", "connect", "claude", "--path", "/alt"}, machine_options(machine, clock));
    EXPECT_EQ(run.err, "error: " + settings + " was still being written by another program after 5 seconds\n");
    EXPECT_EQ(run.code, 1);
    std::chrono::milliseconds slept{0};
    for (const auto sleep : clock.sleeps()) {
        slept += sleep;
    }
    EXPECT_EQ(slept, std::chrono::milliseconds(5000));
    EXPECT_EQ(machine.content(settings), "{\"theme\": \"dark\"}");
    EXPECT_FALSE(machine.info("/alt/skills").exists());
    EXPECT_TRUE(server.requests().empty());
}

// On a home where no lease tells (a network or FUSE one), the desktop settings are watched for a second
// once a run: its later reads of the file, and its edit of it, find it as it was found quiet. A run
// after it watches it again.
TEST_F(RemoteRefreshTest, ASettingsFileWithoutLeasesIsWatchedOnceARun) {
    test::ManualClock clock;
    test::MemoryFileSystem machine;
    machine.set_leases(false);
    machine.add_dir("/h/.claude");
    machine.add_dir("/alt");
    const std::string settings = "/h/.config/co.vantorel.orvane.desktop/app-settings.json";
    machine.add_file(settings, "{\"theme\": \"dark\"}");
    const test::LineOptions options = machine_options(machine, clock);
    script_one_skill();
    const struct {
        std::vector<std::string> line;
        std::string out;
    } rows[] = {
        {{"skills", "connect", "claude", "--path", "/alt"},
         "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n"},
        {{"skills", "sync"}, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n"},
    };
    for (const auto& row : rows) {
        const std::size_t before = clock.sleeps().size();
        const RunResult run = test::run_line(row.line, options);
        EXPECT_EQ(run.err, "") << row.line[1];
        EXPECT_EQ(run.out, row.out) << row.line[1];
        EXPECT_EQ(run.code, 0) << row.line[1];
        std::chrono::milliseconds slept{0};
        for (std::size_t at = before; at < clock.sleeps().size(); ++at) {
            slept += clock.sleeps()[at];
        }
        EXPECT_EQ(slept, std::chrono::milliseconds(1000)) << row.line[1];
    }
    EXPECT_EQ(machine.content(settings), "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {\n    \"claude\": \"/alt\"\n  }\n}\n");
}

// What a sync that refreshed nothing prints in text: the way back from a suspension, the refresh that
// took over; with nothing connected, the counts. Exit code 0 and the JSON as they were.
TEST_F(RemoteRefreshTest, SkippedSyncsSayWhatHappened) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    const auto overtaking_options = [&] {
        return hooked_options("/remote-api/skills?", [&] { EXPECT_EQ(run_remote({"skills", "connect", "claude"}).code, 0); });
    };
    struct Row {
        std::string skipped;
        std::function<RunResult(const std::vector<std::string>&)> run;
        std::string line;
    };
    const std::vector<Row> rows = {
        {"no_connected_hosts", [&](const auto& args) { return run_remote(args); },
         "Refreshed 0 active skills for 0 connected tools across 0 host locations.\n"},
        {"authority_changed",
         [&](const auto& args) {
             if (!fs::exists(home + "/.claude/skills/.vantorel-orvane")) {
                 EXPECT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
             }
             return test::run_line(args, overtaking_options());
         },
         "Skipped: another refresh of the skill projection took over.\n"},
        {"suspended",
         [&](const auto& args) {
             write(skills_home + "/skill-projection-control.json",
                   "{\"version\": 1, \"generation\": 9, \"suspended\": true, \"destination_id\": \"" +
                       fs::path(root_here()).parent_path().filename().string() + "\"}");
             return run_remote(args);
         },
         "Skill projection is suspended: the server refused the API key. Fix the key, then run 'tolv skills connect "
         "<host>' to restore the skills.\n"},
    };
    for (const Row& row : rows) {
        auto run = row.run({"skills", "sync"});
        EXPECT_EQ(run.out, row.line) << row.skipped;
        EXPECT_EQ(run.err, "") << row.skipped;
        EXPECT_EQ(run.code, 0) << row.skipped;
        run = row.run({"--json", "skills", "sync"});
        EXPECT_EQ(Json::parse(run.out)["skipped"], row.skipped);
        EXPECT_EQ(run.code, 0) << row.skipped;
    }
}

// The skill sk1 as one server answers in turn: its list entry (`listed` beside its id, name and stage)
// and the replies of its download (each reply's fields beside its files, steps/one.md holding the step).
struct ListedSkillScript {
    Json listed;
    std::vector<std::pair<Json, std::string>> downloads;
};

// A number too long for the JSON library to hold exactly, as a reply writes it: `written_number("…")`
// stands for it in a scripted field.
Json written_number(const std::string& digits) {
    return "#written-number:" + digits;
}

// The reply of `body`, each `written_number` in it written as the number it stands for.
FakeReply reply_with_written_numbers(const Json& body) {
    std::string text = body.dump();
    const std::string mark = "\"#written-number:";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        const std::size_t end = text.find('"', at + mark.size());
        text = text.substr(0, at) + text.substr(at + mark.size(), end - at - mark.size()) + text.substr(end + 1);
    }
    return FakeReply::text(200, text, "application/json");
}

void script_listed_skill(FakeServer& server, const ListedSkillScript& script) {
    Json item = {{"id", "sk1"}, {"name", "Release Checklist"}, {"stage", "active"}};
    item.update(script.listed);
    server.on("GET", "/remote-api/skills", reply_with_written_numbers({{"skills", {item}}, {"count", 1}}));
    for (const auto& [fields, step] : script.downloads) {
        Json reply = {{"id", "sk1"},
                      {"name", "Release Checklist"},
                      {"files",
                       {Json{{"path", "SKILL.md"}, {"content", "---\nname: Release Checklist\n---\n"}},
                        Json{{"path", "steps/one.md"}, {"content", step}}}}};
        reply.update(fields);
        server.on("GET", "/remote-api/skills/sk1", reply_with_written_numbers(reply));
    }
}

// A skill's download that is not its listed entry (a cache or a replica behind the list) installs
// nothing and records nothing, text and --json alike: the list's fingerprint is not recorded over the
// files the projection holds, so every later sync downloads again until the download is the listed
// one, which is installed and recorded. A field one side leaves out or gives as null tells nothing,
// nor does updated_at beside another field both give, nor a value written otherwise with the same
// meaning: what came is installed. Integers are compared at any length; updated_at, where it is the
// only field both give, is compared.
TEST_F(RemoteRefreshTest, ADownloadThatIsNotItsListedEntryInstallsNothingUntilItIs) {
    struct Row {
        std::string label;
        Json listed;      // the list's entry at the second revision
        Json downloaded;  // the first download's fields
        std::string line;  // the error, or none: the download is installed at once
    };
    const std::string skill = "error: skill \"Release Checklist\" (id \"sk1\") changed while it was fetched: ";
    const std::string again = "; nothing was installed, try again\n";
    const std::vector<Row> rows = {
        {"older version", {{"version", 2}}, {{"version", 1}},
         skill + "listed with version 2, downloaded with version 1" + again},
        {"other content_hash", {{"version", 2}, {"content_hash", "c2"}}, {{"version", 2}, {"content_hash", "c1"}},
         skill + "listed with content_hash \"c2\", downloaded with content_hash \"c1\"" + again},
        {"other bundle_hash", {{"bundle_hash", "b2"}}, {{"bundle_hash", "b1"}},
         skill + "listed with bundle_hash \"b2\", downloaded with bundle_hash \"b1\"" + again},
        {"two fields", {{"version", 2}, {"content_hash", "c2"}, {"bundle_hash", "b2"}},
         {{"version", 1}, {"content_hash", "c2"}, {"bundle_hash", "b1"}},
         skill + "listed with version 2 and bundle_hash \"b2\", downloaded with version 1 and bundle_hash \"b1\"" +
             again},
        {"no version in the download", {{"version", 2}}, Json::object(), ""},
        {"a null version in the download", {{"version", 2}}, {{"version", nullptr}}, ""},
        {"no version in the list", {{"updated_at", "t2"}}, {{"version", 1}}, ""},
        {"the same number written otherwise", {{"version", 2}}, {{"version", 2.0}}, ""},
        {"the number written as a string", {{"version", 2}}, {{"version", "2"}}, ""},
        {"the string written as a number", {{"version", "2"}}, {{"version", 2.0}}, ""},
        {"a digest in capitals", {{"content_hash", "ABCDEF12"}, {"bundle_hash", "b2"}},
         {{"content_hash", "abcdef12"}, {"bundle_hash", "b2"}}, ""},
        {"long integers", {{"version", written_number("12345678901234567890123")}},
         {{"version", written_number("12345678901234567890122")}},
         skill + "listed with version 12345678901234567890123, downloaded with version 12345678901234567890122" +
             again},
        {"another updated_at", {{"version", 2}, {"updated_at", "t2"}}, {{"version", 2}, {"updated_at", "t1"}}, ""},
        {"another updated_at in a list of nothing else", {{"updated_at", "t2"}}, {{"updated_at", "t1"}},
         skill + "listed with updated_at \"t2\", downloaded with updated_at \"t1\"" + again},
        {"another updated_at, the only field both give", {{"version", 2}, {"updated_at", "t2"}},
         {{"updated_at", "t1"}}, skill + "listed with updated_at \"t2\", downloaded with updated_at \"t1\"" + again},
    };
    const std::string base = root;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        FakeServer revisions;
        const std::string url = revisions.base_url() + "/remote-api";
        home = base + "/" + row.label + "/home";
        skills_home = base + "/" + row.label + "/skills-home";
        fs::create_directories(home + "/.claude");
        const std::string step = home + "/.claude/skills/release-checklist/steps/one.md";
        const std::string manifest = projection_root(url) + "/.vantorel-orvane-projection.json";
        script_listed_skill(revisions, {{{"updated_at", "t1"}}, {{Json::object(), "first"}}});
        ASSERT_EQ(run_here({"skills", "connect", "claude"}, url, &revisions).code, 0);
        const std::string recorded = test::read_file(manifest);

        // The list's second revision; its download answers as the row says, then as listed. Each
        // route's replies are served in turn, the last one for good.
        script_listed_skill(revisions, {row.listed, {{row.downloaded, "stale"}, {row.downloaded, "stale"},
                                                     {row.listed, "second"}}});
        if (row.line.empty()) {
            const RunResult run = run_here({"skills", "sync"}, url, &revisions);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.code, 0);
            EXPECT_EQ(test::read_file(step), "stale");
            revisions.allow_unused_replies();
            continue;
        }
        for (const std::string json : {"", "--json"}) {
            std::vector<std::string> args = {"skills", "sync"};
            if (!json.empty()) {
                args.insert(args.begin(), json);
            }
            const RunResult run = run_here(args, url, &revisions);
            EXPECT_EQ(run.err, row.line) << json;
            EXPECT_EQ(run.out, "") << json;
            EXPECT_EQ(run.code, 1) << json;
            EXPECT_EQ(test::read_file(step), "first") << json;
            EXPECT_EQ(test::read_file(manifest), recorded) << json;
        }
        RunResult run = run_here({"skills", "sync"}, url, &revisions);
        EXPECT_EQ(run.out, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(test::read_file(step), "second");
        EXPECT_NE(test::read_file(manifest), recorded);
        // Recorded as the list it got: the next sync finds it unchanged and downloads nothing.
        const std::size_t asked = revisions.requests_to("GET", "/remote-api/skills/sk1").size();
        run = run_here({"skills", "sync"}, url, &revisions);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(revisions.requests_to("GET", "/remote-api/skills/sk1").size(), asked);
        EXPECT_EQ(test::read_file(step), "second");
    }
}

// Names far longer than a recursion a character could read, in the server's skill and in a skill of
// the user's own in the same folder: the sync finishes; a number is no name (the server's skill is
// not placed, the user's own names nothing), a long word is one (the two collide).
TEST_F(RemoteRefreshTest, LongFrontMatterNamesNeverEndTheSync) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    const std::string managed = "release-checklist-824256195ce7";
    int version = 3;
    for (const auto& row : test::long_scalar_names()) {
        ASSERT_TRUE(!row.is_string || row.name.size() <= test::kLongestFrontMatterName) << row.label;
        const std::string skill_md = "---\nname: " + row.name + "\n---\n";
        script_one_skill(version++, skill_md);
        write(home + "/.claude/skills/own/SKILL.md", skill_md);
        const RunResult run = run_remote({"--json", "skills", "sync"});
        ASSERT_EQ(run.code, 0) << row.label << ": " << run.err;
        EXPECT_EQ(run.err, "") << row.label;
        const Json issues = Json::parse(run.out)["hosts"][0]["projection_issues"];
        const Json expected =
            row.is_string
                ? Json::array({Json{{"skill_name", row.name},
                                    {"managed_entry", managed},
                                    {"existing_entry", "own"},
                                    {"reason", "name_collision"}}})
                : Json::array({Json{{"skill_name", managed}, {"managed_entry", managed}, {"reason", "invalid_skill_name"}}});
        EXPECT_EQ(issues, expected) << row.label;
        EXPECT_EQ(test::read_file(home + "/.claude/skills/own/SKILL.md"), skill_md) << row.label;
    }
}

// An edited copy leaving a host folder is told where it went: a line on stderr in text, the report's
// "projection_issues" with --json, and the line before the error of a run that fails.
TEST_F(RemoteRefreshTest, KeptCopiesAreToldWhereTheyAre) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    const std::string copy = home + "/.claude/skills/release-checklist";
    const std::string kept_dir = skills_home + "/skill-projections/kept-edits/claude";
    std::vector<std::string> kept_before;
    const auto connect_and_edit = [&] {
        ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
        write(copy + "/SKILL.md", test::read_file(copy + "/SKILL.md") + "My own step.\n");
        write(copy + "/mine.md", "mine");
    };
    // The one folder kept since the last look.
    const auto newly_kept = [&] {
        std::vector<std::string> added;
        for (const auto& entry : fs::directory_iterator(kept_dir)) {
            if (std::find(kept_before.begin(), kept_before.end(), entry.path().string()) == kept_before.end()) {
                added.push_back(entry.path().string());
            }
        }
        EXPECT_EQ(added.size(), 1u);
        kept_before.insert(kept_before.end(), added.begin(), added.end());
        const std::string kept = added.empty() ? "" : added.front();
        EXPECT_EQ(test::read_file(kept + "/mine.md"), "mine");
        EXPECT_FALSE(fs::exists(kept + "/.vantorel-orvane-copied"));
        return kept;
    };

    connect_and_edit();
    auto run = run_remote({"skills", "disconnect", "claude"});
    EXPECT_EQ(run.out, "Disconnected: claude\n");
    std::string kept = newly_kept();
    EXPECT_TRUE(std::regex_match(fs::path(kept).filename().string(),
                                 std::regex("release-checklist-[0-9]{8}T[0-9]{6}Z(-[0-9]+)?")))
        << kept;
    EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept + "\n");
    EXPECT_EQ(run.code, 0);

    connect_and_edit();
    run = run_remote({"--json", "skills", "disconnect", "claude"});
    kept = newly_kept();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "{\n  \"host\": \"claude\",\n  \"action\": \"unregistered\",\n  \"removed\": 1,\n"
                       "  \"projection_retained\": false,\n  \"retained_by\": [],\n  \"projection_issues\": [\n"
                       "    {\n      \"skill_name\": \"Release Checklist\",\n      \"managed_entry\": "
                       "\"release-checklist\",\n      \"existing_entry\": \"release-checklist\",\n      \"reason\": "
                       "\"modified_copy_kept\",\n      \"kept_path\": \"" +
                           kept + "\"\n    }\n  ],\n  \"mode\": \"client_projection\"\n}\n");

    connect_and_edit();
    server.on("GET", "/remote-api/skills", FakeReply::json(401, {{"detail", "bad key"}}));
    run = run_remote({"--json", "skills", "sync"});
    kept = newly_kept();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept + "\nerror: /skills returned 401: bad key\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(fs::exists(copy));
}

// An edited copy that cannot be kept (the kept place is a file) fails the run after its result: in
// text the cause and where the copy still is on stderr, with --json an issue of the host's report,
// no conflict. Each later run tells it again while the copy stays, hidden under its aside name, and a
// disconnect leaves the host connected. Once the cause is mended the next run keeps it, and the
// disconnect is made.
TEST_F(RemoteRefreshTest, AnEditThatCannotBeKeptFailsTheRunAndIsToldAgain) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    const std::string skills = home + "/.claude/skills";
    write(skills + "/release-checklist/mine.md", "mine");
    write(skills_home + "/skill-projections/kept-edits", "not a folder");
    // A new revision of the skill replaces the copy, whose backup holds the edit.
    script_one_skill(3, "---\nname: Release Checklist\n---\n3\n");
    const std::string cause =
        "keeping your edited copy of release-checklist in " + skills_home + "/skill-projections/kept-edits/claude: ";
    const auto hidden_entry = [&] {
        std::vector<std::string> hidden;
        for (const auto& entry : fs::directory_iterator(skills)) {
            if (entry.path().filename().string().starts_with(".release-checklist.vantorel-orvane-backup-")) {
                hidden.push_back(entry.path().string());
            }
        }
        EXPECT_EQ(hidden.size(), 1u);
        return hidden.empty() ? std::string() : hidden.front();
    };
    const auto still_at = [](const std::string& path) {
        return "Your edited copy of release-checklist is still at " + path +
               ", where nothing removes it: copy your changes from there, or mend the cause and a later run keeps "
               "it.\n";
    };

    auto run = run_remote({"skills", "sync"});
    const std::string hidden = hidden_entry();
    EXPECT_EQ(run.out, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n");
    EXPECT_EQ(run.err, "error: " + cause + "Not a directory\n" + still_at(hidden));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(test::read_file(hidden + "/mine.md"), "mine");
    EXPECT_FALSE(fs::exists(skills + "/release-checklist/mine.md"));

    run = run_remote({"--json", "skills", "sync"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 1);
    const Json report = Json::parse(run.out)["hosts"][0];
    EXPECT_EQ(report["linked_count"], 1);
    EXPECT_EQ(report["conflicts"], Json::array());
    ASSERT_EQ(report["projection_issues"].size(), 1u);
    const Json& issue = report["projection_issues"][0];
    EXPECT_EQ(issue["reason"], "modified_copy_not_kept");
    EXPECT_EQ(issue["skill_name"], "Release Checklist");
    EXPECT_EQ(issue["copy_path"], hidden);
    EXPECT_TRUE(issue["message"].get<std::string>().starts_with(cause)) << issue;

    const std::string marker = test::read_file(skills + "/.vantorel-orvane");
    run = run_remote({"skills", "disconnect", "claude"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: " + cause + "Not a directory\n" + still_at(hidden) + kStaysConnected);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(hidden_entry(), hidden);
    EXPECT_EQ(test::read_file(hidden + "/mine.md"), "mine");
    EXPECT_EQ(test::read_file(skills + "/.vantorel-orvane"), marker);
    EXPECT_TRUE(fs::exists(skills + "/release-checklist/SKILL.md"));

    // Mended: the next run, moments later, keeps it.
    fs::remove(skills_home + "/skill-projections/kept-edits");
    expect_edit_kept_by(run_remote({"skills", "sync"}), hidden);

    run = run_remote({"skills", "disconnect", "claude"});
    EXPECT_EQ(run.out, "Disconnected: claude\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(fs::is_empty(skills));
}

// An edited copy left by a run that was killed moments ago (its process is gone, the entry young: it
// may be another machine's run under way) is kept only once it reaches the age limit: until then each
// run says when, in local time, and that is no error.
TEST_F(RemoteRefreshTest, AKilledRunsEditIsToldWhenItWillBeKept) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    const std::string skills = home + "/.claude/skills";
    write(skills + "/release-checklist/mine.md", "mine");
    const std::string entry = skills + "/.release-checklist.vantorel-orvane-backup-" + test::kDeadPid + "-17";
    fs::rename(skills + "/release-checklist", entry);
    // Set aside at 11:55:10 local time (UTC+2), under five minutes before the run.
    test::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1768471200)));
    clock.set_utc_offset(std::chrono::hours(2));
    ASSERT_TRUE(test::set_modified_seconds(entry, 1768471200 - 5 * 60 + 10));
    process_running = test::only_live_writer_runs;
    run_clock = &clock;
    const std::string told = "Your edited copy of release-checklist, set aside at " + entry +
                             " by a run that may still be under way, is kept by a run after 12:11.\n";

    auto run = run_remote({"skills", "sync"});
    EXPECT_EQ(run.out, "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n");
    EXPECT_EQ(run.err, told);
    EXPECT_EQ(run.code, 0);

    run = run_remote({"--json", "skills", "sync"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    const Json report = Json::parse(run.out)["hosts"][0];
    EXPECT_EQ(report["linked_count"], 1);
    EXPECT_EQ(report["conflicts"], Json::array());
    EXPECT_EQ(report["projection_issues"],
              Json::array({Json{{"skill_name", "Release Checklist"},
                                {"managed_entry", "release-checklist"},
                                {"existing_entry", "release-checklist"},
                                {"reason", "modified_copy_waiting"},
                                {"copy_path", entry},
                                {"message", told.substr(0, told.size() - 1)}}}));

    clock.advance(std::chrono::minutes(11));  // 12:11 local time
    expect_edit_kept_by(run_remote({"skills", "sync"}), entry);
}

// The skills home on another file system than the host folder (a memory file system here, where the
// machine has one): an edited copy is copied to the kept place as the user left it, each file's
// permission bits and each link kept; one holding a FIFO stays where it is, whole, and fails the run.
TEST_F(RemoteRefreshTest, AnEditKeptOnAnotherFileSystemIsCopiedAsItIs) {
    std::string other = "/dev/shm/tolv-test-XXXXXX";
    if (!fs::is_directory("/dev/shm") || mkdtemp(other.data()) == nullptr) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const std::unique_ptr<std::string, void (*)(std::string*)> removed(&other, [](std::string* dir) {
        std::error_code ignored;
        fs::remove_all(*dir, ignored);
    });
    struct stat home_stat{};
    struct stat other_stat{};
    if (::stat(root.c_str(), &home_stat) != 0 || ::stat(other.c_str(), &other_stat) != 0 ||
        home_stat.st_dev == other_stat.st_dev) {
        GTEST_SKIP() << "/dev/shm is on the same file system as " << root;
    }
    skills_home = other + "/skills-home";
    fs::create_directories(home + "/.claude");
    script_one_skill();
    const std::string copy = home + "/.claude/skills/release-checklist";
    const std::string kept_dir = skills_home + "/skill-projections/kept-edits/claude";

    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    write(copy + "/secret.env", "TOKEN=1");
    fs::permissions(copy + "/secret.env", fs::perms::owner_read | fs::perms::owner_write);
    write(copy + "/steps/run.sh", "echo run");
    fs::permissions(copy + "/steps/run.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
    fs::create_symlink("steps/one.md", copy + "/first-step");
    auto run = run_remote({"skills", "disconnect", "claude"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(kept_dir)) {
        kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept[0].string() + "\n");
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(test::read_file(kept[0] / "secret.env"), "TOKEN=1");
    EXPECT_EQ(fs::status(kept[0] / "secret.env").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(kept[0] / "steps/run.sh").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    EXPECT_TRUE(fs::is_symlink(kept[0] / "first-step"));
    EXPECT_EQ(fs::read_symlink(kept[0] / "first-step"), "steps/one.md");
    EXPECT_FALSE(fs::exists(kept[0] / ".vantorel-orvane-copied"));

    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    write(copy + "/mine.md", "mine");
    ASSERT_EQ(::mkfifo((copy + "/steps/pipe").c_str(), 0600), 0);
    run = run_remote({"skills", "disconnect", "claude"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: keeping your edited copy of release-checklist in " + kept_dir + ": " + copy +
                           "/steps/pipe cannot be copied to another file system: it is a FIFO, a socket or a device\n"
                           "Your edited copy of release-checklist is still at " + copy +
                           ", where nothing removes it: copy your changes from there, or mend the cause and a later "
                           "run keeps it.\n" + kStaysConnected);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(test::read_file(copy + "/mine.md"), "mine");
    EXPECT_TRUE(fs::is_fifo(copy + "/steps/pipe"));
    EXPECT_TRUE(fs::exists(copy + "/.vantorel-orvane-copied"));
    EXPECT_TRUE(fs::exists(home + "/.claude/skills/.vantorel-orvane"));
    std::size_t in_kept_place = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(kept_dir)) {
        ++in_kept_place;
    }
    EXPECT_EQ(in_kept_place, 1u);

    // The FIFO gone, the copy is the user's working copy in the connected folder until the disconnect,
    // which keeps it.
    fs::remove(copy + "/steps/pipe");
    run = run_remote({"skills", "sync"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(test::read_file(copy + "/mine.md"), "mine");
    run = run_remote({"skills", "disconnect", "claude"});
    kept.clear();
    for (const auto& entry : fs::directory_iterator(kept_dir)) {
        if (fs::exists(entry.path() / "mine.md")) {
            kept.push_back(entry.path());
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(run.out, "Disconnected: claude\n");
    EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept[0].string() + "\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(fs::is_empty(home + "/.claude/skills"));
}

// A connect that gives claude another folder takes it out of the former one as a disconnect does: the
// edited copy kept, the other copies and the marker gone, the user's own skill left. --path "" leads
// back, out of the other folder the same way (told in the result with --json). A --path naming the
// folder claude is in moves nothing: an edited copy there stays where the user works on it.
TEST_F(RemoteRefreshTest, AConnectThatMovesAHostLeavesItsFormerFolder) {
    fs::create_directories(home + "/.claude");
    fs::create_directories(root + "/alt");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    const std::string former = home + "/.claude/skills";
    const std::string other = root + "/alt/skills";
    const std::string kept_dir = skills_home + "/skill-projections/kept-edits/claude";
    write(former + "/release-checklist/mine.md", "mine");
    write(former + "/my-own/SKILL.md", "mine");

    auto run = run_remote({"skills", "connect", "claude", "--path", "~/.claude"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(test::read_file(former + "/release-checklist/mine.md"), "mine");
    EXPECT_FALSE(fs::exists(kept_dir));

    run = run_remote({"skills", "connect", "claude", "--path", root + "/alt"});
    ASSERT_EQ(names_in(kept_dir).size(), 1u);
    const std::string kept = kept_dir + "/" + names_in(kept_dir)[0];
    EXPECT_EQ(run.out, "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept + "\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(test::read_file(kept + "/mine.md"), "mine");
    EXPECT_EQ(names_in(former), std::vector<std::string>{"my-own"});
    EXPECT_EQ(names_in(other), (std::vector<std::string>{".vantorel-orvane", "release-checklist"}));
    EXPECT_NE(test::read_file(other + "/.vantorel-orvane").find("\"claude\""), std::string::npos);

    write(other + "/release-checklist/mine.md", "mine, elsewhere");
    run = run_remote({"--json", "skills", "connect", "claude", "--path", ""});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(names_in(kept_dir).size(), 2u);
    std::string kept_back;
    for (const auto& name : names_in(kept_dir)) {
        if (kept_dir + "/" + name != kept) {
            kept_back = kept_dir + "/" + name;
        }
    }
    EXPECT_EQ(test::read_file(kept_back + "/mine.md"), "mine, elsewhere");
    const Json result = Json::parse(run.out);
    EXPECT_EQ(result["link_path"], former);
    EXPECT_EQ(result["projection_issues"],
              Json::array({Json{{"skill_name", "Release Checklist"},
                                {"managed_entry", "release-checklist"},
                                {"existing_entry", "release-checklist"},
                                {"reason", "modified_copy_kept"},
                                {"kept_path", kept_back}}}));
    EXPECT_EQ(names_in(other), std::vector<std::string>{});
    EXPECT_EQ(names_in(former), (std::vector<std::string>{".vantorel-orvane", "my-own", "release-checklist"}));
    EXPECT_EQ(test::read_file(root + "/app-settings.json"), "{\n  \"skillHostDirs\": {}\n}\n");
}

// An edited copy in the former folder that is not kept yet, refused (the kept place is a file) or
// waiting for the age limit, holds the host there: the folder is not recorded, nothing is claimed,
// the former folder is as it was, and the connect fails saying so after the copy's lines. Once the
// cause is gone the same connect keeps the copy and moves the host.
TEST_F(RemoteRefreshTest, AMoveWaitsForAnEditThatIsNotKeptYet) {
    test::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1768471200)));
    const std::string skills = home + "/.claude/skills";
    const std::string cause =
        "keeping your edited copy of release-checklist in " + skills_home + "/skill-projections/kept-edits/claude: ";
    struct Row {
        std::string name;
        // Leaves the edited copy not kept in claude's folder; returns where it is.
        std::function<std::string()> leave_unkept;
        std::function<std::string(const std::string& copy)> told;
        std::function<void()> mend;
    };
    const std::vector<Row> rows = {
        {"refused",
         [&] {
             write(skills_home + "/skill-projections/kept-edits", "not a folder");
             script_one_skill(3, "---\nname: Release Checklist\n---\n3\n");
             EXPECT_EQ(run_remote({"skills", "sync"}).code, 1);
             for (const auto& name : names_in(skills)) {
                 if (name.starts_with(".release-checklist.vantorel-orvane-backup-0-")) {
                     return skills + "/" + name;
                 }
             }
             ADD_FAILURE() << "not set aside";
             return std::string();
         },
         [&](const std::string& copy) {
             return "error: " + cause + "Not a directory\nYour edited copy of release-checklist is still at " + copy +
                    ", where nothing removes it: copy your changes from there, or mend the cause and a later run "
                    "keeps it.\n";
         },
         [&] { fs::remove(skills_home + "/skill-projections/kept-edits"); }},
        {"waiting for the age limit",
         [&] {
             const std::string entry = skills + "/.release-checklist.vantorel-orvane-backup-" + test::kDeadPid + "-17";
             fs::rename(skills + "/release-checklist", entry);
             EXPECT_TRUE(test::set_modified_seconds(entry, 1768471200 - 5 * 60));
             process_running = test::only_live_writer_runs;
             run_clock = &clock;
             return entry;
         },
         [&](const std::string& copy) {
             return "Your edited copy of release-checklist, set aside at " + copy +
                    " by a run that may still be under way, is kept by a run after 10:10.\n";
         },
         [&] { clock.advance(std::chrono::minutes(10)); }},
    };
    for (const Row& row : rows) {
        for (const std::string& dir : {home, skills_home, root + "/alt"}) {
            fs::remove_all(dir);
        }
        fs::remove(root + "/app-settings.json");
        fs::create_directories(home + "/.claude");
        fs::create_directories(root + "/alt");
        process_running = nullptr;
        run_clock = nullptr;
        script_one_skill();
        ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0) << row.name;
        write(skills + "/release-checklist/mine.md", "mine");
        const std::string copy = row.leave_unkept();
        const std::string control_before = control();
        const std::string marker = test::read_file(skills + "/.vantorel-orvane");
        const std::vector<std::string> names = names_in(skills);

        auto run = run_remote({"skills", "connect", "claude", "--path", root + "/alt"});
        EXPECT_EQ(run.out, "") << row.name;
        EXPECT_EQ(run.err, row.told(copy) + "error: claude stays in " + skills +
                               ", as an edited copy there is not kept yet: mend the cause, then connect it again\n")
            << row.name;
        EXPECT_EQ(run.code, 1) << row.name;
        EXPECT_FALSE(fs::exists(root + "/app-settings.json")) << row.name;
        EXPECT_EQ(control(), control_before) << row.name;
        EXPECT_EQ(test::read_file(skills + "/.vantorel-orvane"), marker) << row.name;
        EXPECT_EQ(names_in(skills), names) << row.name;
        EXPECT_EQ(test::read_file(copy + "/mine.md"), "mine") << row.name;
        EXPECT_FALSE(fs::exists(root + "/alt/skills")) << row.name;

        row.mend();
        run = run_remote({"skills", "connect", "claude", "--path", root + "/alt"});
        expect_edit_kept_by(run, copy);
        EXPECT_EQ(run.out, "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n")
            << row.name;
        EXPECT_EQ(names_in(skills), std::vector<std::string>{}) << row.name;
        EXPECT_TRUE(fs::exists(root + "/alt/skills/release-checklist/SKILL.md")) << row.name;
    }
}

// The desktop application's settings kept behind a link (a dotfiles checkout): `skills connect --path`
// edits the file the link leads to, which keeps its permission bits, and the link stays; a link that
// leads nowhere fails the connect, naming it.
TEST_F(RemoteRefreshTest, ALinkedSettingsFileIsEditedWhereItLeads) {
    fs::create_directories(root + "/alt");
    script_one_skill();
    const std::string settings = root + "/app-settings.json";
    const std::string kept = root + "/dotfiles/settings.json";
    write(kept, "{\"theme\": \"dark\"}");
    ::chmod(kept.c_str(), 0644);
    fs::create_symlink(kept, settings);
    auto run = run_remote({"skills", "connect", "claude", "--path", root + "/alt"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(fs::is_symlink(settings));
    EXPECT_EQ(test::read_file(kept),
              "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {\n    \"claude\": \"" + root + "/alt\"\n  }\n}\n");
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0644));

    fs::remove(kept);
    run = run_remote({"skills", "connect", "claude", "--path", root + "/alt"});
    EXPECT_EQ(run.err, "error: " + settings + " is a dangling symbolic link; not replacing it\n");
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(fs::is_symlink(settings));
    EXPECT_FALSE(fs::exists(kept));
}

// A move that cannot be made leaves claude connected where it was, with every file as it was: the
// settings file (the desktop application's members included), the control file, the marker and the
// former folder with the user's edit in its copy; nothing is made at the new path. A folder that does
// not exist is told as a host not detected (no request sent); a path that is a file, or a server that
// fails, fail the connect; each says where claude stays. The same move to a real folder is then made.
TEST_F(RemoteRefreshTest, AMoveThatCannotBeMadeLeavesTheHostWhereItWas) {
    fs::create_directories(home + "/.claude");
    script_one_skill();
    const std::string settings = "{\"theme\": \"dark\"}";
    write(root + "/app-settings.json", settings);
    ASSERT_EQ(run_remote({"skills", "connect", "claude"}).code, 0);
    const std::string former = home + "/.claude/skills";
    write(former + "/release-checklist/mine.md", "mine");
    write(root + "/file", "a file");
    const std::string control_before = control();
    const std::string marker = test::read_file(former + "/.vantorel-orvane");
    const std::vector<std::string> names = names_in(former);
    const std::string not_detected =
        "claude isn't detected on this machine. If it's installed somewhere custom (e.g. WSL), pass --path "
        "<config-dir>.\n";
    const std::string stays = "claude stays connected in " + former + "\n";
    struct Row {
        std::string name;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int code;
        bool fetches;
    };
    const std::vector<Row> rows = {
        {"missing folder", {"skills", "connect", "claude", "--path", root + "/missing"}, not_detected, stays, 0, false},
        {"missing folder, --json",
         {"--json", "skills", "connect", "claude", "--path", root + "/missing"},
         "{\n  \"host\": \"claude\",\n  \"name\": \"Claude Code\",\n  \"installed\": false,\n  \"action\": "
         "\"not_installed\"\n}\n",
         stays, 0, false},
        {"a file", {"skills", "connect", "claude", "--path", root + "/file"}, "", "error: Not a directory\n" + stays,
         1, true},
        {"server fails", {"skills", "connect", "claude", "--path", root + "/alt"}, "",
         "error: /skills returned 503: down\n" + stays, 1, true},
    };
    fs::create_directories(root + "/alt");
    for (const Row& row : rows) {
        if (row.name == "server fails") {
            server.on("GET", "/remote-api/skills", FakeReply::json(503, {{"detail", "down"}}));
        }
        const std::size_t requests = server.requests().size();
        const auto run = run_remote(row.args);
        EXPECT_EQ(run.out, row.out) << row.name;
        EXPECT_EQ(run.err, row.err) << row.name;
        EXPECT_EQ(run.code, row.code) << row.name;
        EXPECT_EQ(server.requests().size() > requests, row.fetches) << row.name;
        EXPECT_EQ(test::read_file(root + "/app-settings.json"), settings) << row.name;
        EXPECT_EQ(control(), control_before) << row.name;
        EXPECT_EQ(test::read_file(former + "/.vantorel-orvane"), marker) << row.name;
        EXPECT_EQ(names_in(former), names) << row.name;
        EXPECT_EQ(test::read_file(former + "/release-checklist/mine.md"), "mine") << row.name;
        EXPECT_FALSE(fs::exists(skills_home + "/skill-projections/kept-edits")) << row.name;
        EXPECT_FALSE(fs::exists(root + "/alt/skills")) << row.name;
        EXPECT_FALSE(fs::exists(root + "/missing")) << row.name;
        EXPECT_EQ(test::read_file(root + "/file"), "a file") << row.name;
        EXPECT_EQ(run_remote({"skills", "hosts"}).out.rfind("Claude Code  claude  connected (1 live)\n", 0), 0u)
            << row.name;
    }

    script_list();
    const auto run = run_remote({"skills", "connect", "claude", "--path", root + "/alt"});
    const std::string kept_dir = skills_home + "/skill-projections/kept-edits/claude";
    ASSERT_EQ(names_in(kept_dir).size(), 1u);
    EXPECT_EQ(run.out, "Connected: claude (1 skills live)\nRefresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept_dir + "/" + names_in(kept_dir)[0] + "\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(test::read_file(kept_dir + "/" + names_in(kept_dir)[0] + "/mine.md"), "mine");
    EXPECT_EQ(names_in(former), std::vector<std::string>{});
    EXPECT_EQ(names_in(root + "/alt/skills"), (std::vector<std::string>{".vantorel-orvane", "release-checklist"}));
    EXPECT_EQ(test::read_file(root + "/app-settings.json"),
              "{\n  \"theme\": \"dark\",\n  \"skillHostDirs\": {\n    \"claude\": \"" + root + "/alt\"\n  }\n}\n");
    EXPECT_EQ(control().find("pending_moves"), std::string::npos) << control();
    const std::string moved_row = "Claude Code  claude  connected (1 live)  path:" + root + "/alt\n";
    EXPECT_EQ(run_remote({"skills", "hosts"}).out.rfind(moved_row, 0), 0u);
}

// A move failing at any of its steps says where claude stays, after the error, whenever it stays
// connected in its former folder, and only then: a new folder that cannot be made is named
// ("creating /alt/skills: Permission denied"). An edited copy the move could not keep says it itself,
// and the first hold of the lock (the skills home made, the lock taken) fails before the move is known.
TEST_F(RemoteRefreshTest, AFailedMoveSaysWhereTheHostStays) {
    script_one_skill();
    test::ManualClock clock;
    test::MemoryFileSystem machine;
    machine.add_dir("/h/.claude");
    machine.add_dir("/alt");
    test::LineOptions options = machine_options(machine, clock);
    ASSERT_EQ(test::run_line({"skills", "connect", "claude"}, options).code, 0);
    machine.add_file("/h/.claude/skills/release-checklist/mine.md", "mine");
    const std::vector<std::string> move = {"skills", "connect", "claude", "--path", "/alt"};
    test::MemoryFileSystem reference = machine;
    options.fs = &reference;
    ASSERT_EQ(test::run_line(move, options).code, 0);
    const std::size_t steps = reference.changes() - machine.changes();

    const std::string stays = "claude stays connected in /h/.claude/skills\n";
    // The first line of `skills hosts` while claude is connected in its own folder: no path of its own.
    const auto connected_in_former = [](const std::string& hosts) {
        const std::string line = hosts.substr(0, hosts.find('\n'));
        return line.starts_with("Claude Code  claude  connected (") && line.find("path:") == std::string::npos;
    };
    const std::string cannot_make = "error: creating /alt/skills: Permission denied\n";
    std::size_t told = 0;
    bool made_told = false;
    for (std::size_t n = 1; n <= steps; ++n) {
        test::MemoryFileSystem sweep = machine;
        options.fs = &sweep;
        sweep.fail_change(n, EACCES);
        const RunResult run = test::run_line(move, options);
        if (run.code == 0) {
            continue;
        }
        EXPECT_EQ(run.code, 1) << "step " << n;
        const bool stayed = connected_in_former(test::run_line({"skills", "hosts"}, options).out);
        const bool told_itself = n <= 2 || run.err.find("claude stays in /h/.claude/skills, as an edited copy") !=
                                               std::string::npos;
        EXPECT_EQ(run.err.ends_with(stays), stayed && !told_itself) << "step " << n << ": " << run.err;
        EXPECT_EQ(run.err.find("stays connected in"), run.err.rfind("stays connected in")) << "step " << n;
        told += run.err.ends_with(stays) ? 1 : 0;
        if (run.err.starts_with(cannot_make)) {
            EXPECT_EQ(run.err, cannot_make + stays) << "step " << n;
            made_told = true;
        }
    }
    EXPECT_TRUE(made_told);
    EXPECT_GT(told, 10u);
}

// Codex and Cline share ~/.agents/skills: the first to move is taken off the marker there, the copies
// (an edited one too) left for the other; the last to move takes the copies and the marker with it,
// the edited copy kept.
TEST_F(RemoteRefreshTest, AMoveOutOfASharedFolderLeavesItToTheOtherHost) {
    fs::create_directories(home + "/.codex");
    fs::create_directories(home + "/.cline");
    fs::create_directories(root + "/alt");
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "all"}).code, 0);
    const std::string shared = home + "/.agents/skills";
    const auto marker_of = [&](const std::vector<std::string>& hosts) {
        std::string listed;
        for (const auto& host : hosts) {
            listed += (listed.empty() ? "\n    \"" : ",\n    \"") + host + "\"";
        }
        return "{\n  \"owner\": \"vantorel-orvane-cli\",\n  \"projection_root\": \"" + root_here() +
               "\",\n  \"connected_hosts\": [" + listed + "\n  ]\n}";
    };
    write(shared + "/release-checklist/mine.md", "mine");

    auto run = run_remote({"skills", "connect", "codex", "--path", root + "/alt"});
    EXPECT_EQ(run.out, "Connected: codex (1 skills live)\nRefresh after remote changes: tolv skills sync\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(test::read_file(shared + "/.vantorel-orvane"), marker_of({"cline"}));
    EXPECT_EQ(test::read_file(shared + "/release-checklist/mine.md"), "mine");
    EXPECT_EQ(test::read_file(root + "/alt/skills/.vantorel-orvane"), marker_of({"codex"}));

    run = run_remote({"skills", "connect", "cline", "--path", root + "/alt"});
    const std::string kept_dir = skills_home + "/skill-projections/kept-edits/cline";
    ASSERT_EQ(names_in(kept_dir).size(), 1u);
    const std::string kept = kept_dir + "/" + names_in(kept_dir)[0];
    EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept + "\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(test::read_file(kept + "/mine.md"), "mine");
    EXPECT_EQ(names_in(shared), std::vector<std::string>{});
    EXPECT_EQ(test::read_file(root + "/alt/skills/.vantorel-orvane"), marker_of({"cline", "codex"}));
}

// With claude and codex holding an edited copy that cannot be kept and Gemini CLI none, a disconnect
// of all clears Gemini CLI's folder and says so, as its result (the summary of that folder with
// --json), then fails for the rest. Once the copies can be kept it disconnects all.
TEST_F(RemoteRefreshTest, APartialDisconnectOfAllSaysWhatItDisconnected) {
    for (const char* dir : {"/.claude", "/.codex", "/.gemini"}) {
        fs::create_directories(home + dir);
    }
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "all"}).code, 0);
    const std::string gemini = home + "/.gemini/config/skills";
    ASSERT_TRUE(fs::exists(gemini + "/.vantorel-orvane"));
    const std::vector<std::pair<std::string, std::string>> edited = {{"codex", home + "/.agents/skills"},
                                                                     {"claude", home + "/.claude/skills"}};
    std::string told;
    for (const auto& [host, folder] : edited) {
        write(folder + "/release-checklist/mine.md", "mine");
        told += "error: keeping your edited copy of release-checklist in " + skills_home +
                "/skill-projections/kept-edits/" + host +
                ": Not a directory\nYour edited copy of release-checklist is still at " + folder +
                "/release-checklist, where nothing removes it: copy your changes from there, or mend the cause and "
                "a later run keeps it.\n";
    }
    told += "error: claude, codex stay connected, as an edited copy in their skills folders is not kept yet: "
            "disconnect them again once it is\n";
    write(skills_home + "/skill-projections/kept-edits", "not a folder");

    auto run = run_remote({"skills", "disconnect", "all"});
    EXPECT_EQ(run.out, "Disconnected: gemini-cli\n");
    EXPECT_EQ(run.err, told);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(names_in(gemini), std::vector<std::string>{});
    for (const auto& [host, folder] : edited) {
        EXPECT_TRUE(fs::exists(folder + "/.vantorel-orvane")) << host;
        EXPECT_EQ(test::read_file(folder + "/release-checklist/mine.md"), "mine") << host;
    }

    ASSERT_EQ(run_remote({"skills", "connect", "gemini-cli"}).code, 0);
    run = run_remote({"--json", "skills", "disconnect", "all"});
    EXPECT_EQ(run.out,
              "{\n  \"host\": \"all\",\n  \"action\": \"unregistered\",\n  \"removed\": 1,\n  \"results\": [\n"
              "    {\n      \"host\": \"gemini-cli\",\n      \"action\": \"unregistered\",\n      \"removed\": 1,\n"
              "      \"projection_retained\": false,\n      \"retained_by\": [],\n      \"mode\": "
              "\"client_projection\"\n    }\n  ],\n  \"mode\": \"client_projection\"\n}\n");
    EXPECT_EQ(run.err, told);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(names_in(gemini), std::vector<std::string>{});

    fs::remove(skills_home + "/skill-projections/kept-edits");
    run = run_remote({"skills", "disconnect", "all"});
    EXPECT_EQ(run.out, "Disconnected: all\n");
    EXPECT_EQ(run.code, 0);
    for (const auto& [host, folder] : edited) {
        EXPECT_EQ(names_in(folder), std::vector<std::string>{}) << host;
    }
}

// A folder shared by codex and cline is one report in the summary, under the first of them; the text
// names both hosts it disconnected.
TEST_F(RemoteRefreshTest, APartialDisconnectOfAllNamesEveryHostOfASharedFolder) {
    for (const char* dir : {"/.claude", "/.codex", "/.cline"}) {
        fs::create_directories(home + dir);
    }
    script_one_skill();
    ASSERT_EQ(run_remote({"skills", "connect", "all"}).code, 0);
    write(home + "/.claude/skills/release-checklist/mine.md", "mine");
    write(skills_home + "/skill-projections/kept-edits", "not a folder");

    auto run = run_remote({"skills", "disconnect", "all"});
    EXPECT_EQ(run.out, "Disconnected: cline, codex\n");
    EXPECT_NE(run.err.find("error: claude stays connected, as an edited copy in its skills folder is not kept yet"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(names_in(home + "/.agents/skills"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(home + "/.claude/skills/.vantorel-orvane"));

    run = run_remote({"--json", "skills", "disconnect", "all"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.code, 1);
}

// Kills between writing a temporary file and moving it into place left one beside the control file,
// the desktop settings file and a host marker, and one inside the staging folder of a copy. A connect
// writes in each of those folders: it removes what runs that are over left there, never a running
// process's file nor a name that only looks like one of ours.
TEST_F(RemoteRefreshTest, ConnectRemovesTheTemporaryFilesOfKilledRunsOnly) {
    const std::string host_dir = root + "/wsl/codex";
    fs::create_directories(host_dir);
    script_one_skill();
    const std::string& dead = test::kDeadPid;
    const std::string& live = test::kLivePid;
    const std::string staging = ".release-checklist.vantorel-orvane-staging-";
    const std::vector<test::PlantedLeftovers> planted{
        {skills_home,
         {".skill-projection-control-" + dead + "-17.tmp"},
         {".skill-projection-control-" + live + "-17.tmp", ".skill-projection-control-" + dead + "-17.tmp.bak",
          ".skill-projection-control-" + dead + ".tmp", "skill-projection-control-" + dead + "-17.tmp",
          ".skill-projection-control-" + dead + "-1x.tmp", ".skill-projection-control-" + dead + "-17.TMP"}},
        {root,
         {".app-settings-" + dead + "-17.tmp"},
         {".app-settings-" + live + "-17.tmp", ".app-settings-" + dead + "_17.tmp",
          ".app-settings-" + dead + "-17.tmp.json", ".app-settings--17.tmp"}},
        {host_dir + "/skills",
         {".vantorel-orvane-marker-" + dead + "-17.tmp",
          staging + dead + "-17/.vantorel-orvane-copied-" + dead + "-17.tmp"},
         {".vantorel-orvane-marker-" + live + "-17.tmp", "vantorel-orvane-marker-" + dead + "-17.tmp",
          ".vantorel-orvane-marker-" + dead + "-17.tmpx",
          staging + live + "-17/.vantorel-orvane-copied-" + live + "-17.tmp"}},
    };
    for (const auto& leftovers : planted) {
        leftovers.plant();
    }
    process_running = test::only_live_writer_runs;
    const auto run = run_remote({"skills", "connect", "codex", "--path", host_dir});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(host_dir + "/skills/release-checklist/SKILL.md"));
    EXPECT_NE(test::read_file(root + "/app-settings.json").find("skillHostDirs"), std::string::npos);
    for (const auto& leftovers : planted) {
        EXPECT_EQ(leftovers.remaining(), leftovers.kept) << leftovers.folder;
    }
    EXPECT_FALSE(fs::exists(host_dir + "/skills/" + staging + dead + "-17"));
}

using RenamePick = std::function<bool(const std::string& from, const std::string& to)>;

// The disk, where SIGINT lands at the start of the first rename `interrupts_at` picks.
class SignalAtRenameDisk final : public test::HookedDisk {
public:
    explicit SignalAtRenameDisk(RenamePick interrupts_at) {
        before_rename = [pick = std::move(interrupts_at)](const std::string& from, const std::string& to) {
            if (pick(from, to)) {
                ::raise(SIGINT);
            }
        };
    }
};

// How the child ended: "signal N" or "exit N".
std::string child_ending(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                               : "exit " + std::to_string(WEXITSTATUS(status));
}

// The server's one skill, Release Checklist, at `revision`.
void offer_revision(FakeServer& server, int revision) {
    server.on("GET", "/remote-api/skills",
              FakeReply::json(200, {{"skills", {Json{{"id", "sk1"},
                                                     {"name", "Release Checklist"},
                                                     {"stage", "active"},
                                                     {"version", revision}}}},
                                    {"count", 1}}));
    server.on("GET", "/remote-api/skills/sk1",
              FakeReply::json(200, {{"id", "sk1"},
                                    {"name", "Release Checklist"},
                                    {"files",
                                     {Json{{"path", "SKILL.md"},
                                           {"content", "---\nname: Release Checklist\n---\nRevision " +
                                                           std::to_string(revision) + ".\n"}}}}}));
}

// A `skills sync` interrupted while the user's edited copy lies under its backup name, in a child
// process of the test that gives back as the program does, stopped by SIGINT at the step the row
// names: the run leaves the copy under the name an ended run gives it, so the next run, a sync or a
// disconnect, keeps it at once rather than once the entry is 15 minutes old.
TEST(InterruptedSkillSync, LeavesTheEditedCopyForTheNextRunToKeepAtOnce) {
    struct Row {
        std::string name;
        RenamePick interrupts_at;
        std::vector<std::string> next_run;
        std::string next_out;
    };
    const auto new_copy_into_place = [](const std::string& from, const std::string& to) {
        return from.find(".vantorel-orvane-staging-") != std::string::npos && to.ends_with("/release-checklist");
    };
    const auto keeping_the_backup = [](const std::string& from, const std::string& to) {
        return from.find(".vantorel-orvane-backup-") != std::string::npos &&
               to.find("/kept-edits/") != std::string::npos;
    };
    const std::string refreshed = "Refreshed 1 active skills for 1 connected tools across 1 host locations.\n";
    const std::vector<Row> rows = {
        {"before the new copy takes its place, then a sync", new_copy_into_place, {"skills", "sync"}, refreshed},
        {"before the new copy takes its place, then a disconnect", new_copy_into_place,
         {"skills", "disconnect", "claude"}, "Disconnected: claude\n"},
        {"as the commit keeps it, then a sync", keeping_the_backup, {"skills", "sync"}, refreshed},
        {"as the commit keeps it, then a disconnect", keeping_the_backup, {"skills", "disconnect", "claude"},
         "Disconnected: claude\n"},
    };
    const std::regex ended_backup(R"(\.release-checklist\.vantorel-orvane-backup-0-[0-9]+)");
    for (const Row& row : rows) {
        const std::string root = test::make_temp_dir();
        const std::string home = root + "/home";
        const std::string folder = home + "/.claude/skills";
        const std::string skills_home = root + "/skills-home";
        fs::create_directories(home + "/.claude");
        FakeServer server;
        server.allow_unused_replies();
        test::LineOptions options;
        options.env = {{"HOME", home},
                       {"TOLV_CLIENT_SKILLS_HOME", skills_home},
                       {"TOLV_APP_SETTINGS", root + "/app-settings.json"},
                       {"TOLV_API_URL", server.base_url() + "/remote-api"},
                       {"CODEX_HOME", "\x01unset"},
                       {"CLAUDE_CONFIG_DIR", "\x01unset"},
                       {"XDG_CONFIG_HOME", "\x01unset"}};
        options.transport = server.transport();
        offer_revision(server, 1);
        ASSERT_EQ(test::run_line({"skills", "connect", "claude"}, options).code, 0) << row.name;
        test::write_file(folder + "/release-checklist/mine.md", "mine");
        offer_revision(server, 2);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            install_signal_give_back();
            SignalAtRenameDisk disk(row.interrupts_at);
            test::LineOptions interrupted = options;
            interrupted.fs = &disk;
            test::run_line({"skills", "sync"}, interrupted);
            ::_exit(0);
        }
        ASSERT_EQ(child_ending(child), "signal " + std::to_string(SIGINT)) << row.name;
        std::vector<std::string> ended;
        for (const std::string& name : test::names_in(folder)) {
            if (std::regex_match(name, ended_backup)) {
                ended.push_back(name);
            }
        }
        ASSERT_EQ(ended.size(), 1u) << row.name;
        const std::string aside = folder + "/" + ended[0];
        EXPECT_EQ(test::read_file(aside + "/mine.md"), "mine") << row.name;

        const test::RunResult run = test::run_line(row.next_run, options);
        const std::string kept_dir = skills_home + "/skill-projections/kept-edits/claude";
        ASSERT_EQ(test::names_in(kept_dir).size(), 1u) << row.name;
        const std::string kept = kept_dir + "/" + test::names_in(kept_dir)[0];
        EXPECT_EQ(run.out, row.next_out) << row.name;
        EXPECT_EQ(run.err, "Kept your edited copy of release-checklist: " + kept + "\n") << row.name;
        EXPECT_EQ(run.code, 0) << row.name;
        EXPECT_EQ(test::read_file(kept + "/mine.md"), "mine") << row.name;
        EXPECT_FALSE(fs::exists(aside)) << row.name;
    }
}

}  // namespace
}  // namespace tolv
