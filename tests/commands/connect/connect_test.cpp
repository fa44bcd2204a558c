// `connect` for real, in process against the fake server with a recorded `codex`: what is saved, the
// requests, the report, the failures that stop it and the registration that fails without stopping;
// and once as the built program, started by a parent that ignores SIGCHLD.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/error.h"
#include "core/file_system.h"
#include "fake_server/fake_server.h"
#include "support/hooked_disk.h"
#include "support/process_variable.h"
#include "support/recording_process_runner.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_line;

void put_connect_file(const std::string& path, const std::string& content) {
    DiskFileSystem().make_dirs(path.substr(0, path.find_last_of('/')), 0755);
    test::write_file(path, content);
}

std::string bin_with_codex() {
    const std::string bin = test::make_temp_dir();
    test::write_file(bin + "/codex", "#!/bin/sh\nexit 0\n");
    ::chmod((bin + "/codex").c_str(), 0755);
    return bin;
}

void script_server(FakeServer& server) {
    server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}, {"version", "0.10.83"}, {"service", "tolv-server"}}));
    server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
    server.on("GET", "/members/me", FakeReply::json(200, {{"workspace_name", "Acme"}, {"display_name", "Ann"}}));
}

class ConnectRun : public ::testing::Test {
protected:
    test::LineOptions options() {
        test::LineOptions line;
        line.env = {{"HOME", m_home}, {"PATH", m_bin}};
        line.transport = m_server.transport();
        line.runner = &m_runner;
        return line;
    }

    std::string m_home = test::make_temp_dir();
    std::string m_bin = bin_with_codex();
    FakeServer m_server;
    test::RecordingProcessRunner m_runner;
};

TEST_F(ConnectRun, SavesProvesAndRegistersCodexThenFindsItConnected) {
    put_connect_file(m_home + "/.codex/config.toml", "[features]\nplugins = false\n");
    script_server(m_server);
    const std::string url = m_server.base_url();
    const auto first = run_line({"connect", "--url", url + "/", "--api-key", " tvk_abcdefgh1234 "}, options());
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string config = m_home + "/.vantorel-orvane/config.json";
    const std::string toml = m_home + "/.codex/config.toml";
    EXPECT_EQ(first.out,
              "\ntolv connect\n"
              "  server     " + url + "\n"
              "  api key    tvk_\u20261234  saved to " + config + "\n"
              "\nAI tools\n"
              "  Codex        registering\u2026\n"
              "  $ codex plugin marketplace add vantorel/vantorel-community --sparse .agents --sparse "
              "vantorel-orvane-codex-plugin\n"
              "  $ codex plugin add vantorel-orvane@vantorel-community\n"
              "  updated " + toml + " (backup: " + toml + ".tolv-backup)\n"
              "  Codex        registered\n"
              "      Run the bundled scripts/install_hooks.py once (see Codex /plugins for the installed package "
              "location).\n"
              "      Restart Codex and trust the Vantorel Orvane hooks when prompted.\n"
              "\n\u2713 Connected: " + url + " \u00b7 workspace \"Acme\" \u00b7 server v0.10.83 \u00b7 as Ann\n\n");
    EXPECT_EQ(nlohmann::ordered_json::parse(test::read_file(config)),
              nlohmann::ordered_json::parse(R"({"apiUrl": ")" + url + R"(", "apiKey": "tvk_abcdefgh1234"})"));
    ASSERT_EQ(m_server.requests().size(), 3u);
    const auto probe = m_server.requests()[1];
    EXPECT_EQ(probe.target, "/threads?limit=1");
    EXPECT_EQ(probe.header("Authorization"), "Bearer tvk_abcdefgh1234");
    EXPECT_EQ(m_runner.calls().size(), 2u);

    const auto second = run_line({"connect", "--url", url, "--api-key", "tvk_abcdefgh1234"}, options());
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("\nAI tools\n  Codex        already connected\n\n\u2713 Connected"), std::string::npos)
        << second.out;
    EXPECT_EQ(m_runner.calls().size(), 2u);
}

// A registration that fails (the tool's program failing, a disk that is full) leaves the report whole on
// stdout, why it failed above what to run by hand; why it failed is also the run's last line, an error
// on stderr, and the run exits 1.
TEST_F(ConnectRun, AFailedRegistrationIsReportedWholeThenEndsInItsError) {
    const std::string toml = m_home + "/.codex/config.toml";
    struct Failure {
        const char* name;
        bool program_fails;  // else the disk is full when the tool's configuration is written
        std::string error;
    };
    const Failure failures[] = {
        {"program", true,
         "error: Codex was not registered: `codex plugin marketplace add vantorel/vantorel-community --sparse "
         ".agents --sparse vantorel-orvane-codex-plugin` failed (exit code: 3):\n    boom\n"},
        {"full disk", false,
         "error: Codex was not registered: could not write " + toml + ": No space left on device\n"},
    };
    for (const Failure& failure : failures) {
        put_connect_file(toml, "");
        m_runner.answer(m_bin + "/codex",
                        failure.program_fails ? CapturedRun{"", "boom\n", ExitStatus{false, 3}} : CapturedRun{});
        test::HookedDisk disk;
        if (!failure.program_fails) {
            disk.before_replace = [&](const std::string& path) {
                if (path == toml) {
                    throw Error(std::strerror(ENOSPC));
                }
            };
        }
        script_server(m_server);
        test::LineOptions line = options();
        line.fs = &disk;
        const auto result = run_line({"connect", "--url", m_server.base_url(), "--api-key", "tvk_abcdefgh1234"}, line);
        EXPECT_EQ(result.code, 1) << failure.name;
        EXPECT_EQ(result.err, failure.error) << failure.name;
        const std::string prefix = "error: Codex was not registered: ";
        const std::string why = failure.error.substr(prefix.size(), failure.error.size() - prefix.size() - 1);
        EXPECT_NE(result.out.find("  Codex        registration failed\n"
                                  "      " + why + "\n"
                                  "      Run manually:\n        codex plugin marketplace add"),
                  std::string::npos)
            << failure.name << "\n" << result.out;
        EXPECT_TRUE(result.out.ends_with(" \u00b7 server v0.10.83 \u00b7 as Ann\n\n")) << failure.name << result.out;

        const auto json = run_line(
            {"--json", "connect", "--url", m_server.base_url(), "--api-key", "tvk_abcdefgh1234"}, line);
        EXPECT_EQ(json.code, 1) << failure.name;
        // The commands it ran are its progress there, before the error.
        EXPECT_TRUE(json.err.ends_with("\n" + failure.error)) << failure.name << "\n" << json.err;
        const auto object = nlohmann::ordered_json::parse(json.out);
        EXPECT_EQ(object["registrationFailed"], true);
        EXPECT_EQ(object["tools"][0]["status"], "failed");
        EXPECT_EQ("error: Codex was not registered: " + object["tools"][0]["error"].get<std::string>() + "\n",
                  failure.error);
        EXPECT_EQ(object["tools"][0]["manual_commands"].size(), 2u);
    }
}

// A link or a key given as "-" is the first line of standard input, where no other user of the machine
// reads it; a line that is no link (a carriage return inside) fails before any request.
TEST_F(ConnectRun, ALinkOrKeyGivenAsDashIsTheLineOfStandardInput) {
    script_server(m_server);
    const std::string redeem = "/api/remote-access/redeem-connect-token";
    m_server.on("POST", redeem, FakeReply::json(200, {{"api_key", "tvk_from_the_link"}}));
    const std::string base = m_server.base_url();
    const std::string config = m_home + "/.vantorel-orvane/config.json";
    test::LineOptions line = options();

    line.stdin_text = base + "/app?tolv_connect=T9\n";
    const auto linked = run_line({"connect", "-", "--skip-tools"}, line);
    ASSERT_EQ(linked.code, 0) << linked.err;
    EXPECT_EQ(m_server.requests_to("POST", redeem).at(0).body, R"({"token":"T9"})");
    EXPECT_EQ(nlohmann::ordered_json::parse(test::read_file(config))["apiKey"], "tvk_from_the_link");

    line.stdin_text = "tvk_typed_in_2\r\n";
    const auto keyed = run_line({"connect", "--skip-tools", "--url", base, "--api-key", "-"}, line);
    ASSERT_EQ(keyed.code, 0) << keyed.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(test::read_file(config))["apiKey"], "tvk_typed_in_2");

    const std::size_t sent = m_server.requests().size();
    line.stdin_text = base + "/app?tolv_connect=T9\r" + base + "/app?tolv_connect=T10\n";
    const auto joined = run_line({"connect", "-"}, line);
    EXPECT_EQ(joined.code, 1);
    EXPECT_EQ(joined.err, "error: reading stdin: the connect link holds a carriage return\n");
    EXPECT_EQ(m_server.requests().size(), sent);
}

// Root in a home of another user that has no account (a container's volume), with no sudo: Codex's
// folder there is refused, and the way out named says what a connect in a HOME of root's own comes to:
// no tool wired, the report as it always is where none is set up, and Codex wired once its folder is
// made there, as the way out says.
TEST_F(ConnectRun, TheWayOutOfAHomeOfAnotherUserSaysHowCodexIsWiredThen) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to meet the files of another user";
    }
    const test::ProcessVariable no_sudo("SUDO_UID", std::nullopt);
    DiskFileSystem().make_dirs(m_home + "/.codex", 0700);
    for (const std::string& path : {m_home, m_home + "/.codex"}) {
        ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0) << path;
    }
    script_server(m_server);
    const std::string url = m_server.base_url();
    test::LineOptions line = options();
    line.env["TOLV_CLI_CONFIG_DIR"] = test::make_temp_dir();
    const auto refused = run_line({"connect", "--url", url, "--api-key", "tvk_abcdefgh1234"}, line);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: Codex was not registered: " + m_home +
                               "/.codex is owned by another user (4242): run it as that user, or set HOME to a folder "
                               "of your own; a connect there wires no tool, as none is set up in that folder: to wire "
                               "Codex afterwards, make its folder there (mkdir \"$HOME/.codex\") and run tolv connect "
                               "--tool codex-cli again with that HOME, then start Codex with that HOME too\n");
    EXPECT_EQ(test::names_in(m_home + "/.codex"), std::vector<std::string>{});

    const std::string own = test::make_temp_dir();
    line.env = {{"HOME", own}, {"PATH", m_bin}};
    const auto elsewhere = run_line({"connect", "--url", url, "--api-key", "tvk_abcdefgh1234"}, line);
    EXPECT_EQ(elsewhere.code, 0) << elsewhere.err;
    EXPECT_NE(elsewhere.out.find("\nAI tools\n  no supported AI tools detected (Claude Code, Codex, Cursor, Gemini "
                                 "CLI, OpenCode)\n\n\u2713 Connected: "),
              std::string::npos)
        << elsewhere.out;

    DiskFileSystem().make_dirs(own + "/.codex", 0700);
    const auto wired = run_line({"connect", "--tool", "codex-cli"}, line);
    EXPECT_EQ(wired.code, 0) << wired.err;
    EXPECT_NE(wired.out.find("  Codex        registered\n"), std::string::npos) << wired.out;
    EXPECT_NE(test::read_file(own + "/.codex/config.toml").find("[features]\nhooks = true\nplugins = true\n"),
              std::string::npos);
}

// Codex moving a new configuration over its file before every rename of ours: the registration fails
// naming the file, which stays as Codex last wrote it, the backup of an earlier run stays as it was,
// and the run exits 1.
TEST_F(ConnectRun, ACodexConfigurationThatNeverStandsStillFailsTheRegistration) {
    const std::string toml = m_home + "/.codex/config.toml";
    put_connect_file(toml, "model = \"m\"\n");
    put_connect_file(toml + ".tolv-backup", "model = \"earlier\"\n");
    script_server(m_server);
    test::HookedDisk disk;
    int rewrites = 0;
    disk.before_replace = [&](const std::string& path) {
        if (path == toml) {
            test::write_file(toml + ".codex", "model = \"" + std::to_string(++rewrites) + "\"\n");
            ::rename((toml + ".codex").c_str(), toml.c_str());
        }
    };
    test::LineOptions line = options();
    line.fs = &disk;
    const auto result = run_line({"connect", "--url", m_server.base_url(), "--api-key", "tvk_abcdefgh1234"}, line);
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("  Codex        registration failed\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "error: Codex was not registered: " + toml +
                              " changed while it was being edited, 5 times in a row; left as it is\n");
    EXPECT_EQ(test::read_file(toml), "model = \"5\"\n");
    EXPECT_EQ(test::read_file(toml + ".tolv-backup"), "model = \"earlier\"\n");
}

// A Codex configuration whose table the edit would collide with is left as it was: the registration
// fails naming the line that stopped it and offers the lines to run by hand; the run ends with 1.
TEST_F(ConnectRun, ARefusedCodexEditNamesWhatStoppedIt) {
    const std::string toml = m_home + "/.codex/config.toml";
    put_connect_file(toml, "model = \"m\"\nfeatures.plugins = true\n");
    script_server(m_server);
    const auto result = run_line({"connect", "--url", m_server.base_url(), "--api-key", "tvk_abcdefgh1234"}, options());
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("  Codex        registration failed\n"
                              "      could not update " + toml + ": line 2 sets features through a dotted key\n"
                              "      Run manually:\n        codex plugin marketplace add"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "error: Codex was not registered: could not update " + toml +
                              ": line 2 sets features through a dotted key\n");
    EXPECT_EQ(test::read_file(toml), "model = \"m\"\nfeatures.plugins = true\n");
    struct stat info {};
    EXPECT_NE(::stat((toml + ".tolv-backup").c_str(), &info), 0);
}

TEST_F(ConnectRun, FailuresStopWithTheirMessageAndSayWhetherTheKeyWasSaved) {
    const std::string url = m_server.base_url();
    const std::string config = m_home + "/.vantorel-orvane/config.json";
    m_server.on("POST", "/api/remote-access/redeem-connect-token", FakeReply::json(410, {{"detail", "gone"}}));
    const auto expired = run_line({"connect", url + "/app?tolv_connect=T1"}, options());
    EXPECT_EQ(expired.code, 1);
    EXPECT_TRUE(expired.err.starts_with("error: This connect link has expired or was already used")) << expired.err;
    EXPECT_EQ(test::read_file(config), "");

    const auto unreachable = run_line({"connect", "--skip-tools", "--url", url, "--api-key", "tvk_abcdefgh1234"},
                                      options());
    EXPECT_EQ(unreachable.code, 1);
    EXPECT_TRUE(unreachable.err.starts_with("error: the server at " + url + " is not reachable (")) << unreachable.err;
    EXPECT_TRUE(unreachable.err.ends_with(
        "). The credential was saved; fix the server or URL and run `tolv doctor`.\n"));
    EXPECT_NE(test::read_file(config), "");

    m_server.on("GET", "/health", FakeReply::json(200, {{"version", "1"}}));
    m_server.on("GET", "/threads", FakeReply::json(401, {{"detail", "bad key"}}));
    const auto rejected = run_line({"connect", "--skip-tools", "--url", url, "--api-key", "tvk_zzzzzzzz9999"},
                                   options());
    EXPECT_EQ(rejected.code, 1);
    EXPECT_EQ(rejected.err,
              "error: the server answered but rejected the API key (HTTP 401). The key is invalid or was rotated "
              "\u2014 ask for a fresh connect link or key, then run tolv connect again.\n");
    EXPECT_NE(test::read_file(config).find("tvk_zzzzzzzz9999"), std::string::npos);
}

// A box in between that answers every request 200 with an empty body: connect, by a key link or by
// --url and --api-key, cannot confirm the server, says so and wires no tool (Codex's configuration stays
// as it was); nothing but the server's health is asked.
TEST_F(ConnectRun, AnEmptyHealthReplyConfirmsNoServerAndRegistersNothing) {
    const std::string url = m_server.base_url();
    const std::string toml = m_home + "/.codex/config.toml";
    put_connect_file(toml, "[features]\nplugins = false\n");
    m_server.on("GET", "/health", FakeReply::empty(200));
    const std::vector<std::string> lines[] = {
        {"connect", url + "/app?tolv_api_key=tvk_abcdefgh1234"},
        {"connect", "--url", url, "--api-key", "tvk_abcdefgh1234"},
        {"--json", "connect", "--url", url, "--api-key", "tvk_abcdefgh1234"},
    };
    for (const auto& line : lines) {
        const auto run = run_line(line, options());
        const std::string shown = testing::PrintToString(line);
        EXPECT_EQ(run.code, 1) << shown;
        EXPECT_EQ(run.err, "error: could not confirm the server at " + url +
                               " (/health returned 200 with an empty body). The credential was saved; fix the "
                               "server or URL and run `tolv doctor`.\n")
            << shown;
        EXPECT_EQ(run.out.find("Connected"), std::string::npos) << shown << run.out;
        EXPECT_EQ(run.out.find("registered"), std::string::npos) << shown << run.out;
    }
    EXPECT_TRUE(m_runner.calls().empty());
    EXPECT_EQ(test::read_file(toml), "[features]\nplugins = false\n");
    for (const auto& request : m_server.requests()) {
        EXPECT_TRUE(request.target == "/health" || request.target == "/health/details") << request.target;
    }
}

// A server is taken as named once its details were asked where /health named nothing: a health reply
// holding any member a health reader reads names it, and a 2xx key probe then confirms the key whatever
// its body, so the run is "Connected" and wires Codex. Where no reply names the server (a box in between
// answering {} to all), connect cannot confirm it, says so, is not "Connected" and wires no tool; the
// credential stays saved either way.
TEST_F(ConnectRun, TheServerIsConfirmedByAnyReplyThatNamesIt) {
    const std::string url = m_server.base_url();
    const std::string toml = m_home + "/.codex/config.toml";
    const std::string before = "[features]\nplugins = false\n";
    const std::string kProbe = "/threads?limit=1";
    const struct {
        std::string name;
        std::vector<std::pair<std::string, FakeReply>> replies;  // each path's replies in the order given
        std::string version;  // "" : the server is not confirmed
        std::vector<std::string> targets;
    } cases[] = {
        {"a version, a probe of {}",
         {{"/health", FakeReply::json(200, {{"version", "0.10.83"}})},
          {"/threads", FakeReply::json(200, Json::object())},
          {"/health/details", FakeReply::json(200, Json::object())},
          {"/members/me", FakeReply::json(200, Json::object())}},
         "0.10.83", {"/health", kProbe, "/health/details", "/members/me"}},
        {"{}, then the details name it; a probe listing null",
         {{"/health", FakeReply::json(200, Json::object())},
          {"/health/details", FakeReply::json(200, {{"version", "0.10.84"}, {"service", "tolv-server"}})},
          {"/threads", FakeReply::json(200, {{"threads", nullptr}, {"total", 0}})},
          {"/members/me", FakeReply::json(404, {{"detail", "no"}})}},
         "0.10.84", {"/health", "/health/details", kProbe, "/members/me"}},
        {"a database word",
         {{"/health", FakeReply::json(200, {{"database_connected", "yes"}})},
          {"/threads", FakeReply::json(200, {{"threads", Json::array()}})},
          {"/health/details", FakeReply::json(404, {{"detail", "no"}})},
          {"/members/me", FakeReply::json(200, {{"display_name", "Ann"}})}},
         "?", {"/health", kProbe, "/health/details", "/health", "/members/me"}},
        {"{} to all",
         {{"/health", FakeReply::json(200, Json::object())},
          {"/health/details", FakeReply::json(200, Json::object())},
          {"/threads", FakeReply::json(200, Json::object())},
          {"/members/me", FakeReply::json(200, Json::object())}},
         "", {"/health", "/health/details"}},
        {"a reply of a box, the details failing",
         {{"/health", FakeReply::json(200, {{"ok", true}})},
          {"/health/details", FakeReply::json(502, {{"detail", "bad gateway"}})}},
         "", {"/health", "/health/details"}},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.name + (json ? " --json" : ""));
            put_connect_file(toml, before);
            FakeServer box;
            box.allow_unused_replies();
            for (const auto& [path, reply] : c.replies) {
                box.on("GET", path, reply);
            }
            auto line = options();
            line.transport = box.transport();
            std::vector<std::string> args{"connect", "--url", url, "--api-key", "tvk_abcdefgh1234"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            const std::size_t calls = m_runner.calls().size();
            const auto run = run_line(args, line);
            std::vector<std::string> targets;
            for (const auto& request : box.requests()) {
                targets.push_back(request.target);
            }
            EXPECT_EQ(targets, c.targets);
            EXPECT_NE(test::read_file(m_home + "/.vantorel-orvane/config.json").find("tvk_abcdefgh1234"),
                      std::string::npos);
            if (c.version.empty()) {
                EXPECT_EQ(run.code, 1);
                EXPECT_EQ(run.err, "error: could not confirm the server at " + url +
                                       " (/health answered without naming the server: no status, version or service). "
                                       "The credential was saved; fix the server or URL and run `tolv doctor`.\n");
                EXPECT_EQ(run.out.find("Connected"), std::string::npos) << run.out;
                EXPECT_EQ(run.out.find("registered"), std::string::npos) << run.out;
                EXPECT_EQ(m_runner.calls().size(), calls);
                EXPECT_EQ(test::read_file(toml), before);
                continue;
            }
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_EQ(m_runner.calls().size(), calls + 2);
            EXPECT_NE(test::read_file(toml), before);
            if (json) {
                const auto object = nlohmann::ordered_json::parse(run.out);
                EXPECT_EQ(object["serverVersion"], c.version);
                EXPECT_EQ(object["tools"][0]["status"], "registered");
                EXPECT_EQ(object["registrationFailed"], false);
            } else {
                EXPECT_NE(run.out.find("  Codex        registered\n"), std::string::npos) << run.out;
                EXPECT_NE(run.out.find("\n\u2713 Connected: " + url + " \u00b7 "), std::string::npos) << run.out;
                EXPECT_NE(run.out.find(" \u00b7 server v" + c.version), std::string::npos) << run.out;
            }
        }
    }
}

TEST_F(ConnectRun, ReusesAKeylessLoopbackServerForANamedTool) {
    m_server.on("GET", "/health", FakeReply::json(200, {{"version", "2"}}));
    m_server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
    m_server.on("GET", "/health/details", FakeReply::json(200, {{"version", "2.1"}, {"service", "tolv-server"}}));
    m_server.on("GET", "/members/me", FakeReply::json(404, Json::object()));
    auto line = options();
    line.env["TOLV_API_URL"] = m_server.base_url();
    const auto result = run_line({"--json", "connect", "--tool", "cursor"}, line);
    ASSERT_EQ(result.code, 0) << result.err;
    const auto object = nlohmann::ordered_json::parse(result.out);
    EXPECT_EQ(object, nlohmann::ordered_json::parse(R"({"url": ")" + m_server.base_url() +
                                                    R"(", "apiKeyMasked": "\u2026", "configFile": ")" + m_home +
                                                    R"(/.vantorel-orvane/config.json", "serverVersion": "2.1",
        "workspace": null, "member": null, "tools": [], "registrationFailed": false})"));
    EXPECT_EQ(test::read_file(m_home + "/.vantorel-orvane/config.json"), "");
    EXPECT_FALSE(m_server.requests()[1].header("Authorization"));
}

// A password written into --url is saved with the URL (the server needs it) but shown masked.
TEST_F(ConnectRun, APasswordInTheUrlIsSavedButNeverShown) {
    script_server(m_server);
    const std::string authority = m_server.base_url().substr(std::string_view("http://").size());
    const std::string url = "http://ann:s3cret@" + authority;
    const std::string masked = "http://***@" + authority;
    const auto text = run_line({"connect", "--skip-tools", "--url", url, "--api-key", "tvk_abcdefgh1234"}, options());
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out.find("s3cret"), std::string::npos) << text.out;
    EXPECT_TRUE(text.out.starts_with("\ntolv connect\n  server     " + masked + "\n")) << text.out;
    EXPECT_NE(text.out.find("\u2713 Connected: " + masked + " \u00b7 workspace"), std::string::npos) << text.out;
    const auto saved = nlohmann::ordered_json::parse(test::read_file(m_home + "/.vantorel-orvane/config.json"));
    EXPECT_EQ(saved["apiUrl"], url);

    const auto json =
        run_line({"--json", "connect", "--skip-tools", "--url", url, "--api-key", "tvk_abcdefgh1234"}, options());
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(json.out)["url"], masked);

    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string err;
    } failures[] = {
        {{"connect", "--skip-tools", "--url", "http://ann:s3cret@127.0.0.1:9", "--api-key", "k"},
         {},
         "error: the server at http://***@127.0.0.1:9 is not reachable (connecting to http://***@127.0.0.1:9: "},
        {{"connect", "--url", "ftp://ann:s3cret@h", "--api-key", "k"},
         {},
         "error: 'ftp://***@h' is not a valid http(s) URL\n"},
        {{"connect", "--tool", "cursor"},
         {{"HOME", test::make_temp_dir()}, {"TOLV_API_URL", "https://ann:s3cret@remote.example"}},
         "error: no saved credential to reuse (https://***@remote.example, env), and no connect link"},
    };
    for (const auto& failure : failures) {
        auto line = options();
        for (const auto& [name, value] : failure.env) {
            line.env[name] = value;
        }
        line.transport = nullptr;
        const auto result = run_line(failure.args, line);
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(result.err.starts_with(failure.err)) << result.err;
        EXPECT_EQ(result.err.find("s3cret"), std::string::npos) << result.err;
    }
}

// With another memory integration registered, `abort` leaves the tool alone with the line that
// proceeds; `proceed` notes it and registers. `--no-install` never runs a program; an empty home
// names the tools it looked for.
TEST_F(ConnectRun, ConflictsNoInstallAndNoToolsAreReportedAsTheyChoose) {
    script_server(m_server);
    const std::string url = m_server.base_url();
    const std::vector<std::string> base = {"connect", "--url", url, "--api-key", "tvk_abcdefgh1234"};
    auto with = [&](std::vector<std::string> extra) {
        auto words = base;
        words.insert(words.end(), extra.begin(), extra.end());
        return run_line(words, options());
    };

    const auto none = with({});
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_NE(none.out.find("\nAI tools\n  no supported AI tools detected (Claude Code, Codex, Cursor, Gemini CLI, "
                            "OpenCode)\n"),
              std::string::npos)
        << none.out;

    put_connect_file(m_home + "/.codex/config.toml", "[mcp_servers.mem0]\ncommand = \"x\"\n");
    const auto aborted = with({"--on-conflict", "abort"});
    ASSERT_EQ(aborted.code, 0) << aborted.err;
    EXPECT_NE(aborted.out.find("\nAI tools\n  Codex        left alone \u2014 another memory integration is registered "
                               "here: mem0\n      Connect it anyway with: tolv connect --tool codex-cli --on-conflict "
                               "proceed\n\n"),
              std::string::npos)
        << aborted.out;
    EXPECT_TRUE(m_runner.calls().empty());

    const auto manual = with({"--no-install"});
    ASSERT_EQ(manual.code, 0) << manual.err;
    EXPECT_NE(manual.out.find("  Codex        note: another memory integration is registered here: mem0\n"
                              "  Codex        detected, not connected \u2014 run:\n      codex plugin marketplace add"),
              std::string::npos)
        << manual.out;
    EXPECT_TRUE(m_runner.calls().empty());

    const auto proceeded = with({"--on-conflict", "proceed"});
    ASSERT_EQ(proceeded.code, 0) << proceeded.err;
    EXPECT_NE(proceeded.out.find("  Codex        note: another memory integration is registered here: mem0\n"
                                 "  Codex        registering\u2026\n"),
              std::string::npos)
        << proceeded.out;
    EXPECT_EQ(m_runner.calls().size(), 2u);
}

// The built program started by a parent that ignores SIGCHLD (some hook runners and daemons do): it
// still learns how Codex's own program ended, and registers it; that program runs with SIGCHLD at its
// default, as it would have without tolv between (it writes down the signals it was started ignoring).
TEST(ConnectProcessTest, RegistersCodexUnderAnIgnoredSigchld) {
    FakeServer server;
    script_server(server);
    const std::string home = test::make_temp_dir();
    put_connect_file(home + "/.codex/config.toml", "");
    const std::string bin = test::make_temp_dir();
    test::write_file(bin + "/codex",
                     "#!/bin/sh\nwhile read -r name mask; do [ \"$name\" = SigIgn: ] && echo \"$mask\"; done "
                     "< /proc/$$/status >> \"${0%/*}/ignored\"\nexit 0\n");
    ::chmod((bin + "/codex").c_str(), 0755);
    test::RunOptions options;
    options.env = {{"HOME", home}, {"PATH", bin}};
    options.sigchld_ignored = true;
    const auto result =
        test::run_tolv({"connect", "--url", server.base_url(), "--api-key", "tvk_abcdefgh1234"}, options);
    EXPECT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("  Codex        registered\n"), std::string::npos) << result.out;
    // Two runs of the program, neither ignoring SIGCHLD (signal 17, the mask's bit 16).
    std::istringstream masks(test::read_file(bin + "/ignored"));
    int runs = 0;
    for (std::string mask; std::getline(masks, mask); ++runs) {
        EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ULL << (SIGCHLD - 1)), 0u) << mask;
    }
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace tolv
