// The built program for `connect`: what other users of the machine read of its command line while it
// runs, a link handed over on standard input, and Codex's configuration on a home whose leases tell
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "fake_server/fake_server.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// Holds a reply until the test lets it go, so that the run waits for it as long as the test looks.
class ReplyGate {
public:
    // `reply` sent in one piece, once the gate opens (20 seconds at most).
    FakeReply holding(FakeReply reply) {
        reply.chunks = {reply.body};
        reply.before_chunk = [this](std::size_t) {
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
        };
        return reply;
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The words of a process's command line as the system shows them to every user.
std::vector<std::string> shown_command_line(int pid) {
    const std::string text = test::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return words;
}

struct ShownConnectLine {
    const char* name;
    std::vector<std::string> words;  // "{base}" stands for the fake server's address
    std::string stdin_text;
    // The words after the program as other users read them; in a word, what follows a "*" is shown as
    // that many "*".
    std::vector<std::string> shown;
    const char* held;  // the path whose reply waits while the test looks
};

std::string with_base(std::string word, const std::string& base) {
    if (const auto at = word.find("{base}"); at != std::string::npos) {
        word.replace(at, 6, base);
    }
    return word;
}

std::string shown_word(const std::string& pattern, const std::string& base) {
    const auto star = pattern.find('*');
    if (star == std::string::npos) {
        return with_base(pattern, base);
    }
    return pattern.substr(0, star) + std::string(with_base(pattern.substr(star + 1), base).size(), '*');
}

TEST(ConnectProcessTest, ALinkOrKeyIsNotShownInTheCommandLineAndALinkComesOnStandardInput) {
    const std::string link_tail = "/app?tolv_connect=tok_only_once_7";
    const std::string redeem = "/api/remote-access/redeem-connect-token";
    const std::vector<ShownConnectLine> rows = {
        {"link", {"connect", "{base}" + link_tail, "--skip-tools"}, "", {"connect", "*{base}" + link_tail,
         "--skip-tools"}, redeem.c_str()},
        {"link on stdin", {"connect", "-", "--skip-tools"}, "{base}" + link_tail, {"connect", "-", "--skip-tools"},
         redeem.c_str()},
        {"key",
         {"connect", "--skip-tools", "--url", "{base}", "--api-key", "tvk_hidden_key_01"},
         "",
         {"connect", "--skip-tools", "--url", "{base}", "--api-key", "*tvk_hidden_key_01"},
         "/health"},
        {"key attached",
         {"connect", "--skip-tools", "--url={base}", "--api-key=tvk_hidden_key_01"},
         "",
         {"connect", "--skip-tools", "--url={base}", "--api-key=*tvk_hidden_key_01"},
         "/health"},
    };
    for (const ShownConnectLine& row : rows) {
        ReplyGate gate;
        FakeServer server;
        const std::string base = server.base_url();
        const FakeReply health = FakeReply::json(200, {{"status", "ok"}, {"version", "3"}});
        const FakeReply key = FakeReply::json(200, {{"api_key", "tvk_from_the_link"}});
        const bool redeems = row.held == redeem;
        if (redeems) {
            server.on("POST", row.held, gate.holding(key));
            server.on("GET", "/health", health);
        } else {
            server.on("GET", "/health", gate.holding(health));
        }
        server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
        server.on("GET", "/members/me", FakeReply::json(200, Json::object()));

        std::vector<std::string> words;
        for (const std::string& word : row.words) {
            words.push_back(with_base(word, base));
        }
        std::vector<std::string> expected;
        for (const std::string& pattern : row.shown) {
            expected.push_back(shown_word(pattern, base));
        }
        const std::string home = test::make_temp_dir();
        std::vector<std::string> shown;
        test::RunOptions options;
        options.env = {{"HOME", home}};
        options.stdin_text = with_base(row.stdin_text, base);
        options.while_running = [&](int pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (server.requests_to(redeems ? "POST" : "GET", row.held).empty() &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            shown = shown_command_line(pid);
            gate.open();
        };
        const auto result = test::run_against_process(server, words, options);
        ASSERT_EQ(result.code, 0) << row.name << "\n" << result.err;
        ASSERT_FALSE(shown.empty()) << row.name;
        EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), expected) << row.name;
        const auto saved = nlohmann::ordered_json::parse(test::read_file(home + "/.vantorel-orvane/config.json"));
        EXPECT_EQ(saved["apiKey"], redeems ? "tvk_from_the_link" : "tvk_hidden_key_01") << row.name;
        if (redeems) {
            EXPECT_EQ(server.requests_to("POST", row.held).at(0).body, R"({"token":"tok_only_once_7"})") << row.name;
        }
    }
}

// A home on a file system whose leases tell nothing, as the preloaded library makes the built program
// see it: an NFSv4 client without a delegation refuses every lease (EAGAIN) though nobody writes, and a
// FUSE home grants leases that no write breaks. Neither answer counts: Codex's config.toml is watched
// until it is quiet, then edited. Where nobody writes, the connect goes on after the watch; where
// Codex cuts its file and writes it 300 ms later, its text is what the edit starts from, kept with the
// plugin's settings and in the backup.
TEST(ConnectProcessTest, CodexConfigurationOnAHomeWhoseLeasesTellNothingIsWatched) {
    const struct {
        const char* kind;
        bool rewritten;  // Codex's `plugin add` cuts config.toml and writes it again 300 ms later
    } rows[] = {{"nfs", false}, {"fuse", true}};
    const std::string users = "model = \"users-model\"\n\n[mcp_servers.docs]\ncommand = \"docs-server\"\n";
    for (const auto& row : rows) {
        FakeServer server;
        server.on("GET", "/health",
                  FakeReply::json(200, {{"status", "ok"}, {"version", "0.10.83"}, {"service", "tolv-server"}}));
        server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
        server.on("GET", "/members/me", FakeReply::json(200, {{"workspace_name", "Acme"}, {"display_name", "Ann"}}));
        const std::string home = test::make_temp_dir();
        const std::string config = home + "/.codex/config.toml";
        ASSERT_EQ(::mkdir((home + "/.codex").c_str(), 0755), 0);
        test::write_file(config, users);
        const std::string bin = test::make_temp_dir();
        test::write_file(bin + "/users.toml", users);
        std::string codex = "#!/bin/sh\n";
        if (row.rewritten) {
            codex += "[ \"$1 $2\" = \"plugin add\" ] || exit 0\n"
                     "here=${0%/*}\n"
                     "( exec 3>\"$HOME/.codex/config.toml\"; : >\"$here/cut\"; /bin/sleep 0.3; "
                     "/bin/cat \"$here/users.toml\" >&3; exec 3>&-; : >\"$here/written\" ) </dev/null >/dev/null 2>&1 &\n"
                     "while [ ! -e \"$here/cut\" ]; do /bin/sleep 0.01; done\n";
        }
        codex += "exit 0\n";
        test::write_file(bin + "/codex", codex);
        ::chmod((bin + "/codex").c_str(), 0755);
        test::RunOptions options;
        options.env = test::preload_shim_env();
        options.env["HOME"] = home;
        options.env["PATH"] = bin;
        options.env["PRELOAD_SHIM_NETWORK_HOME"] = std::string(row.kind) + ":" + home;
        const auto result = test::run_tolv(
            {"connect", "--url", server.base_url(), "--api-key", "tvk_abcdefgh1234", "--tool", "codex"}, options);
        // Codex done, whenever it writes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (row.rewritten && !std::filesystem::exists(bin + "/written") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(result.code, 0) << row.kind << "\n" << result.err << result.out;
        EXPECT_NE(result.out.find("  updated " + config + " (backup: " + config + ".tolv-backup)\n"), std::string::npos)
            << row.kind << "\n" << result.out;
        const std::string edited = test::read_file(config);
        EXPECT_TRUE(edited.starts_with(users)) << row.kind << "\n" << edited;
        EXPECT_NE(edited.find("[features]\nhooks = true\nplugins = true\n"), std::string::npos) << row.kind << "\n" << edited;
        EXPECT_EQ(test::read_file(config + ".tolv-backup"), users) << row.kind;
    }
}

}  // namespace
}  // namespace tolv
