// Replies that carry a key or a token, cut short inside it or otherwise amiss: every command that asks
// for one fails with its line, in text and in JSON, and shows nothing of the reply's text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/temp_dir.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

// These paths serve both as the routes of the fake server and as part of the expected errors, so
// the two cannot drift apart.
constexpr const char* kRedeemPath = "/api/remote-access/redeem-connect-token";
constexpr const char* kRevealPath = "/api/remote-access/reveal-key";
constexpr const char* kRotatePath = "/api/remote-access/rotate-key";
constexpr const char* kMintPath = "/api/remote-access/connect-token";

// Each row gives a command, the server's replies by path and the exact error line. It runs once in
// text and, unless the row opts out, once with --json, expecting the same line on stderr both
// times and nothing on stdout.
TEST(SecretReplyTest, AReplyCutInsideItsSecretIsNeverShown) {
    const std::string secret = "sk_live_4tQ9SECRETz1Xw";
    // The string is opened and never closed, so the text ends inside the secret.
    const std::string cut_key = R"({"api_key": ")" + secret;
    const std::string cut_token = R"({"connect_token": ")" + secret;
    // The parser's reason for a text cut inside a string, without its quote of what it read.
    const auto cut_reason = [](const std::string& text) {
        // The parser fails at the end of the input, one column past the last character. The cut
        // key body has 13 characters before the secret and 22 in it, so 35 in all, and the error
        // names column 36.
        return "[json.exception.parse_error.101] parse error at line 1, column " + std::to_string(text.size() + 1) +
               ": syntax error while parsing value - invalid string: missing closing quote";
    };
    // Ends each redemption error, as the token may be spent whatever came back, and trying the
    // same link again may not work.
    const std::string single_use =
        "Connect links are single-use: ask for a fresh link \u2014 on the server that is `tolv key --show-login`, or "
        "a new invite from the workspace \u2014 then run tolv connect again.";
    // Stands in for the body of an error status. With an empty body the line ends after the status
    // instead.
    const std::string not_shown = "its body is not shown, as it may hold a credential";
    // `key --show-login` and `--qr` ask for a login token once the key is in hand (not in JSON).
    const FakeReply revealed = FakeReply::json(200, {{"api_key", "tvk_revealed_0000"}});
    // The replies are also the exact number of requests the command may make, one for each path.
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "{link}" stands for a one-time link to the server
        std::vector<std::pair<const char*, FakeReply>> replies;
        std::string err;
        // False for the login token rows, as their second request is not made in JSON mode.
        bool json_too = true;
    };
    // A reply of 200 that cannot be parsed gives the parser's reason, an error status only the
    // status and the note. A reveal refused with 400 goes on to a rotation, while one refused with
    // 500 ends the command, so that row lists a single reply.
    const std::vector<Case> cases = {
        {"a redemption cut inside the key",
         {"connect", "--skip-tools", "{link}"},
         {{kRedeemPath, FakeReply::text(200, cut_key, "application/json")}},
         "error: the connect link may have been used, but the server's reply could not be read (parsing JSON from " +
             std::string(kRedeemPath) + ": " + cut_reason(cut_key) + "). " +
             single_use + "\n"},
        // A gateway's error may come after the server spent the token.
        {"a redemption refused with a body cut inside the key",
         {"connect", "--skip-tools", "{link}"},
         {{kRedeemPath, FakeReply::text(502, cut_key)}},
         "error: the connect link may have been used, but the server answered with an error (" +
             std::string(kRedeemPath) + " returned 502: " + not_shown + "). " + single_use + "\n"},
        {"a redemption refused with an empty body",
         {"connect", "--skip-tools", "{link}"},
         {{kRedeemPath, FakeReply::empty(504)}},
         "error: the connect link may have been used, but the server answered with an error (" +
             std::string(kRedeemPath) + " returned 504). " + single_use + "\n"},
        {"a refused reveal with an empty body",
         {"key"},
         {{kRevealPath, FakeReply::empty(500)}},
         "error: " + std::string(kRevealPath) + " returned 500\n"},
        {"a revealed key cut inside",
         {"key"},
         {{kRevealPath, FakeReply::text(200, cut_key, "application/json")}},
         "error: parsing JSON from " + std::string(kRevealPath) + ": " + cut_reason(cut_key) + "\n"},
        {"a rotated key cut inside",
         {"key", "--rotate"},
         {{kRotatePath, FakeReply::text(200, cut_key, "application/json")}},
         "error: parsing JSON from " + std::string(kRotatePath) + ": " + cut_reason(cut_key) + "\n"},
        {"a rotation after a refused reveal, cut inside",
         {"key"},
         {{kRevealPath, FakeReply::json(400, {{"detail", "cannot reveal"}})},
          {kRotatePath, FakeReply::text(200, cut_key, "application/json")}},
         "error: parsing JSON from " + std::string(kRotatePath) + ": " + cut_reason(cut_key) + "\n"},
        {"a refused reveal with a body cut inside the key",
         {"key"},
         {{kRevealPath, FakeReply::text(500, cut_key)}},
         "error: " + std::string(kRevealPath) + " returned 500: " + not_shown + "\n"},
        {"a login token cut inside",
         {"key", "--show-login"},
         {{kRevealPath, revealed}, {kMintPath, FakeReply::text(200, cut_token, "application/json")}},
         "error: parsing JSON from " + std::string(kMintPath) + ": " + cut_reason(cut_token) + "\n", false},
        {"a login token that is the whole reply",
         {"key", "--qr"},
         {{kRevealPath, revealed}, {kMintPath, FakeReply::json(200, secret)}},
         "error: remote-access connect-token response was malformed: invalid type: string, expected struct "
         "ConnectTokenMintResponse\n",
         false},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            if (json && !c.json_too) {
                continue;
            }
            const std::string shown = std::string(c.what) + (json ? " (--json)" : "");
            // A new server for each run starts its request count at zero. It has to exist before
            // the arguments are filled in, as the link holds its address.
            FakeServer server;
            for (const auto& [path, reply] : c.replies) {
                server.on("POST", path, reply);
            }
            std::vector<std::string> args = c.args;
            for (auto& arg : args) {
                if (arg == "{link}") {
                    arg = server.base_url() + "/app?tolv_connect=T1";
                }
            }
            if (json) {
                // The flag goes ahead of the command name.
                args.insert(args.begin(), "--json");
            }
            test::TempDir conf;
            test::LineOptions options;
            // The config folder is a child of the temporary one that does not exist yet, so even
            // creating it would show in the last check.
            options.env = {{"TOLV_API_URL", server.base_url()}, {"TOLV_CLI_CONFIG_DIR", conf.file("conf")}};
            options.transport = server.transport();
            const auto run = test::run_line(args, options);
            EXPECT_EQ(run.code, 1) << shown;
            EXPECT_EQ(run.err, c.err) << shown;
            EXPECT_EQ(run.out, "") << shown;
            // Holds apart from the exact comparison above: an expected line edited to contain the
            // secret would still fail here.
            EXPECT_EQ(run.err.find(secret), std::string::npos) << shown;
            EXPECT_EQ(run.out.find(secret), std::string::npos) << shown;
            // Neither a retry nor a further step may follow the failure, and no listed reply may
            // go unused.
            EXPECT_EQ(server.requests().size(), c.replies.size()) << shown;
            EXPECT_EQ(test::names_in(conf.path()), std::vector<std::string>{}) << shown << ": nothing saved";
        }
    }
}

}  // namespace
}  // namespace tolv
