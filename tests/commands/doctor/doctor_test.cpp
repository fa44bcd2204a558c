// `doctor` in process against the fake server: the lines and their columns, the JSON object, the
// credential home's three states and the exit code that only failures decide.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/file_system.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_line;

void put_doctor_file(const std::string& path, const std::string& content) {
    DiskFileSystem().make_dirs(path.substr(0, path.find_last_of('/')), 0755);
    test::write_file(path, content);
}

TEST(Doctor, UnreachableServerFailsOneCheckAfterTheWholeReport) {
    const std::string home = test::make_temp_dir();
    const auto result = run_line({"doctor", "--api-url", "http://127.0.0.1:9/"}, {.env = {{"HOME", home}}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "\ntolv doctor\n\n"
              "  [ok]   credential home  " + home + "/.vantorel-orvane/config.json not present \u2014 using "
              "http://127.0.0.1:9 (flag), no api key\n"
              "  [FAIL] server reachable http://127.0.0.1:9: connecting to http://127.0.0.1:9: no server "
              "in this test\n"
              "  [warn] api key          skipped (server unreachable)\n"
              "\n1 check(s) failed.\n\n");

    const auto json = run_line({"--json", "doctor", "--api-url", "http://127.0.0.1:9/"}, {.env = {{"HOME", home}}});
    EXPECT_EQ(json.code, 1);
    const auto object = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(object["failed"], true);
    ASSERT_EQ(object["checks"].size(), 3u);
    EXPECT_EQ(object["checks"][1]["status"], "fail");
    EXPECT_EQ(object["checks"][2], nlohmann::ordered_json::parse(
                                       R"x({"name": "api key", "status": "warn", "detail": "skipped (server unreachable)", "tool": null})x"));
}

TEST(Doctor, CredentialHomeStates) {
    struct Case {
        std::string content;
        std::string line;
    };
    const std::vector<Case> cases{
        {"[]", "exists but is not valid JSON \u2014 fix or delete it, then run `tolv connect` again"},
        {"", "exists but is not valid JSON"},
        {R"({"apiKey": "tvk_abcdefgh1234"})", "\u2014 url http://127.0.0.1:9 (flag), key tvk_\u20261234"},
        {R"({"apiKey": "short"})", "(flag), key \u2026\n"},
    };
    for (const auto& c : cases) {
        const std::string home = test::make_temp_dir();
        put_doctor_file(home + "/.vantorel-orvane/config.json", c.content);
        const auto result = run_line({"doctor", "--api-url", "http://127.0.0.1:9"}, {.env = {{"HOME", home}}});
        EXPECT_NE(result.out.find(c.line), std::string::npos) << c.content << "\n" << result.out;
        const bool invalid = c.content == "[]" || c.content.empty();
        EXPECT_NE(result.out.find(invalid ? "2 check(s) failed." : "1 check(s) failed."), std::string::npos);
    }
}

TEST(Doctor, ProbeVerdictsVersionBackFillAndToolLines) {
    FakeServer server;
    const std::string home = test::make_temp_dir();
    put_doctor_file(home + "/.codex/config.toml", "[mcp_servers.vantorel-orvane]\nurl = \"http://elsewhere.example/mcp\"\n");
    DiskFileSystem().make_dirs(home + "/.cursor", 0755);
    server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
    server.on("GET", "/health/details", FakeReply::json(200, {{"version", "0.10.83"}}));
    const auto result = test::run_against(server, {"doctor"}, {.env = {{"HOME", home}, {"TOLV_API_KEY", "tvk_abcdefgh1234"}}});
    EXPECT_EQ(result.code, 1);
    const std::string url = server.base_url();
    EXPECT_NE(result.out.find("  [ok]   server reachable " + url + " (server v0.10.83)\n"
                              "  [ok]   api key          authenticated probe ok\n"
                              "  [FAIL] Codex            "),
              std::string::npos)
        << result.out;
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer tvk_abcdefgh1234");

    for (const int status : {401, 403}) {
        FakeServer rejecting;
        rejecting.on("GET", "/health", FakeReply::json(200, {{"version", "1"}}));
        rejecting.on("GET", "/threads", FakeReply::json(status, {{"detail", "no"}}));
        const auto rejected = test::run_against(rejecting, {"--json", "doctor"}, {.env = {{"HOME", home}}});
        EXPECT_EQ(rejected.code, 1);
        const auto object = nlohmann::ordered_json::parse(rejected.out);
        EXPECT_EQ(object["checks"][2]["detail"],
                  "key invalid or rotated \u2014 ask for a fresh connect link or key, then run `tolv connect`");
        EXPECT_EQ(object["checks"][3]["tool"], "codex-cli");
    }
}

TEST(Doctor, AnyOtherProbeFailureAndAVersionNoReplyNames) {
    FakeServer failing;
    failing.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    failing.on("GET", "/threads", FakeReply::json(500, {{"detail", "boom"}}));
    const auto failed = test::run_against(failing, {"doctor"}, {.env = {{"HOME", test::make_temp_dir()}}});
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.out.find("  [ok]   server reachable " + failing.base_url() + " (server v?)\n"
                              "  [FAIL] api key          authenticated probe failed: /threads?limit=1 returned 500: "
                              "boom\n\n1 check(s) failed.\n"),
              std::string::npos)
        << failed.out;
    ASSERT_EQ(failing.requests().size(), 2u);

    // Neither the details nor the plain health reply names a version: "?" stays.
    FakeServer versionless;
    versionless.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    versionless.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
    versionless.on("GET", "/health/details", FakeReply::json(404, {{"detail", "no"}}));
    const auto passed = test::run_against(versionless, {"doctor"}, {.env = {{"HOME", test::make_temp_dir()}}});
    EXPECT_EQ(passed.code, 0) << passed.out;
    EXPECT_NE(passed.out.find("  [ok]   server reachable " + versionless.base_url() + " (server v?)\n"),
              std::string::npos)
        << passed.out;
    std::vector<std::string> targets;
    for (const auto& request : versionless.requests()) {
        targets.push_back(request.target);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"/health", "/threads?limit=1", "/health/details", "/health"}));
}

// A /health reply that says nothing is no sign of the server: the details are asked before it is
// judged, and where they name nothing either the reachability check fails naming the reply; no probe is
// sent, and the key's line says why.
TEST(Doctor, AnEmptyHealthReplyFailsReachability) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::empty(200));
    const auto result = test::run_against(server, {"doctor"}, {.env = {{"HOME", test::make_temp_dir()}}});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("  [FAIL] server reachable " + server.base_url() +
                              ": /health returned 200 with an empty body\n"
                              "  [warn] api key          skipped (server not confirmed)\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("[ok]   server reachable"), std::string::npos) << result.out;
    std::vector<std::string> targets;
    for (const auto& request : server.requests()) {
        targets.push_back(request.target);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"/health", "/health/details", "/health"}));
}

// The server is judged once its details were asked where /health named nothing: a reply that names
// the server (any member a health reader reads, whatever its value), from /health or from the details
// (or /health again after their 404), makes it reachable, and a 2xx key probe then confirms the key
// whatever its body. Where nothing named the server, the check fails saying what answered and the key,
// not probed, is skipped saying why; a /health that failed keeps "server unreachable".
TEST(Doctor, RepliesAreJudgedOnceTheDetailsWereAsked) {
    const std::string kProbe = "/threads?limit=1";
    const std::string kKeyOk = "  [ok]   api key          authenticated probe ok\n";
    const std::string kNotConfirmed = "  [warn] api key          skipped (server not confirmed)\n";
    const std::string kNamesNothing = ": /health answered without naming the server: no status, version or service\n";
    const struct {
        std::string name;
        std::vector<std::pair<std::string, FakeReply>> replies;  // each path's replies in the order given
        std::string reachable;  // the server's line from its detail on, the URL left out
        std::string key;        // the key's line
        std::vector<std::string> targets;
    } cases[] = {
        {"named, a probe of {}",
         {{"/health", FakeReply::json(200, {{"status", "ok"}, {"version", "1"}})},
          {"/threads", FakeReply::json(200, Json::object())}},
         " (server v1)\n", kKeyOk, {"/health", kProbe}},
        {"a database word, a probe listing null",
         {{"/health", FakeReply::json(200, {{"database_connected", "yes"}})},
          {"/threads", FakeReply::json(200, {{"threads", nullptr}, {"total", 0}})},
          {"/health/details", FakeReply::json(404, {{"detail", "no"}})}},
         " (server v?)\n", kKeyOk, {"/health", kProbe, "/health/details", "/health"}},
        {"{}, then the details' version",
         {{"/health", FakeReply::json(200, Json::object())},
          {"/health/details", FakeReply::json(200, {{"version", "0.10.83"}})},
          {"/threads", FakeReply::json(200, {{"ok", true}, {"threads", 0}})}},
         " (server v0.10.83)\n", kKeyOk, {"/health", "/health/details", kProbe}},
        {"an empty body, then /health names it after the details' 404",
         {{"/health", FakeReply::empty(200)},
          {"/health/details", FakeReply::json(404, {{"detail", "no"}})},
          {"/health", FakeReply::json(200, {{"status", "ok"}})},
          {"/threads", FakeReply::json(200, {{"threads", Json::array()}})}},
         " (server v?)\n", kKeyOk, {"/health", "/health/details", "/health", kProbe}},
        {"{} twice",
         {{"/health", FakeReply::json(200, Json::object())}, {"/health/details", FakeReply::json(200, Json::object())}},
         kNamesNothing, kNotConfirmed, {"/health", "/health/details"}},
        {"a reply of a box, the details failing",
         {{"/health", FakeReply::json(200, {{"ok", true}})},
          {"/health/details", FakeReply::json(500, {{"detail", "boom"}})}},
         kNamesNothing, kNotConfirmed, {"/health", "/health/details"}},
        {"no object, then null",
         {{"/health", FakeReply::json(200, Json::array())},
          {"/health/details", FakeReply::json(404, {{"detail", "no"}})},
          {"/health", FakeReply::text(200, "null", "application/json")}},
         ": /health returned 200 with a body that is not a JSON object\n", kNotConfirmed,
         {"/health", "/health/details", "/health"}},
        {"a page that is no JSON",
         {{"/health", FakeReply::text(200, "<html>sign in</html>", "text/html")}},
         ": parsing JSON from /health: ", "  [warn] api key          skipped (server unreachable)\n", {"/health"}},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.name + (json ? " --json" : ""));
            FakeServer server;
            server.allow_unused_replies();
            for (const auto& [path, reply] : c.replies) {
                server.on("GET", path, reply);
            }
            const bool named = c.key == kKeyOk;
            std::vector<std::string> args{"doctor"};
            if (json) {
                args.insert(args.begin(), "--json");
            }
            const auto result = test::run_against(server, args, {.env = {{"HOME", test::make_temp_dir()}}});
            EXPECT_EQ(result.code, named ? 0 : 1) << result.out;
            std::vector<std::string> targets;
            for (const auto& request : server.requests()) {
                targets.push_back(request.target);
            }
            EXPECT_EQ(targets, c.targets);
            if (!json) {
                const std::string line = std::string(named ? "  [ok]  " : "  [FAIL]") + " server reachable " +
                                         server.base_url() + c.reachable;
                const auto at = result.out.find(line);
                ASSERT_NE(at, std::string::npos) << result.out;
                EXPECT_NE(result.out.find("\n" + c.key, at), std::string::npos) << result.out;
                EXPECT_TRUE(result.out.ends_with(named ? "\nAll checks passed.\n\n" : "\n1 check(s) failed.\n\n"))
                    << result.out;
                continue;
            }
            const auto object = nlohmann::ordered_json::parse(result.out);
            EXPECT_EQ(object["failed"], !named);
            EXPECT_EQ(object["checks"][1]["status"], named ? "pass" : "fail");
            std::string detail = server.base_url() + c.reachable;
            if (detail.ends_with('\n')) {
                detail.pop_back();
            }
            EXPECT_TRUE(object["checks"][1]["detail"].get<std::string>().starts_with(detail))
                << object["checks"][1]["detail"];
            EXPECT_EQ(object["checks"][2]["status"], named ? "pass" : "warn");
            EXPECT_EQ("  [" + std::string(named ? "ok]   " : "warn] ") + "api key          " +
                          object["checks"][2]["detail"].get<std::string>() + "\n",
                      c.key);
        }
    }
}

// A config.json that is there but cannot be read is said so, with the reason, right under the run's
// warning; one that holds no UTF-8 text is not valid JSON. Either is a failed check.
TEST(Doctor, AConfigFileThatCannotBeReadIsNoMissingOne) {
    const struct {
        std::function<void(const std::string& path)> make;
        std::string line;
        std::string warning;
    } cases[] = {
        {[](const std::string& path) { DiskFileSystem().make_dirs(path, 0755); },
         " could not be read (Is a directory) \u2014 fix or delete it, then run `tolv connect` again\n",
         "could not read {path}: Is a directory; going on without its settings"},
        {[](const std::string& path) { put_doctor_file(path, "{\"apiKey\": \"tvk_\xff\xfe\"}"); },
         " exists but is not valid JSON \u2014 fix or delete it, then run `tolv connect` again\n", ""},
    };
    for (const auto& c : cases) {
        const std::string home = test::make_temp_dir();
        const std::string path = home + "/.vantorel-orvane/config.json";
        DiskFileSystem().make_dirs(home + "/.vantorel-orvane", 0700);
        c.make(path);
        const auto result = run_line({"doctor", "--api-url", "http://127.0.0.1:9"}, {.env = {{"HOME", home}}});
        SCOPED_TRACE(result.err);
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(result.out.starts_with("\ntolv doctor\n\n  [FAIL] credential home  " + path + c.line)) << result.out;
        EXPECT_NE(result.out.find("2 check(s) failed."), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("not present"), std::string::npos) << result.out;
        std::string warning = c.warning;
        if (const auto at = warning.find("{path}"); at != std::string::npos) {
            warning.replace(at, 6, path);
        }
        if (warning.empty()) {
            EXPECT_EQ(result.err.find("could not read"), std::string::npos) << result.err;
        } else {
            EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
        }
    }
}

// A password written into the URL never reaches the report.
TEST(Doctor, APasswordInTheUrlIsMasked) {
    const std::string home = test::make_temp_dir();
    const auto result =
        run_line({"doctor", "--api-url", "http://ann:s3cret@127.0.0.1:9/"}, {.env = {{"HOME", home}}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out.find("s3cret"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("not present \u2014 using http://***@127.0.0.1:9 (flag), no api key\n"
                              "  [FAIL] server reachable http://***@127.0.0.1:9: connecting to "
                              "http://***@127.0.0.1:9: "),
              std::string::npos)
        << result.out;
}

TEST(Doctor, WarningsAloneStillPass) {
    FakeServer server;
    const std::string home = test::make_temp_dir();
    DiskFileSystem().make_dirs(home + "/.cursor", 0755);
    server.on("GET", "/health", FakeReply::json(200, {{"version", "1"}}));
    server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
    const auto result = test::run_against(server, {"doctor"}, {.env = {{"HOME", home}}});
    EXPECT_EQ(result.code, 0) << result.out;
    EXPECT_NE(result.out.find("  [warn] Cursor           "), std::string::npos) << result.out;
    EXPECT_TRUE(result.out.ends_with("\nAll checks passed.\n\n"));
}

TEST(Doctor, OnePassAsAProcess) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::json(200, {{"version", "3"}}));
    server.on("GET", "/threads", FakeReply::json(200, {{"threads", Json::array()}}));
    const auto result = test::run_against_process(server, {"doctor"});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("(server v3)"), std::string::npos);
}

}  // namespace
}  // namespace tolv
