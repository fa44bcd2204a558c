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

// A /health reply that says nothing is no sign of the server: the reachability check fails naming the
// reply, and no probe is sent on it.
TEST(Doctor, AnEmptyHealthReplyFailsReachability) {
    FakeServer server;
    server.on("GET", "/health", FakeReply::empty(200));
    const auto result = test::run_against(server, {"doctor"}, {.env = {{"HOME", test::make_temp_dir()}}});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("  [FAIL] server reachable " + server.base_url() +
                              ": /health returned 200 with an empty body\n"
                              "  [warn] api key          skipped (server unreachable)\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("[ok]   server reachable"), std::string::npos) << result.out;
    EXPECT_EQ(server.requests().size(), 1u);
}

// A /health reply that names nothing of the server ({} from a box in between) is no sign of it, and a
// key probe answered without a list of threads confirms no key: neither is called ok, and the run fails.
TEST(Doctor, RepliesThatNameNothingConfirmNeitherServerNorKey) {
    const std::string kNoServer = ": /health answered without naming the server: no status, version or service\n"
                                  "  [warn] api key          skipped (server unreachable)\n";
    const std::string kNoKey = "  [FAIL] api key          not confirmed \u2014 /threads?limit=1 answered without a list "
                               "of threads\n";
    const struct {
        Json health;
        std::optional<Json> threads;
        std::string lines;  // after the server reachable line's name
    } cases[] = {
        {Json::object(), std::nullopt, kNoServer},
        {{{"ok", true}, {"database_connected", "yes"}}, std::nullopt, kNoServer},
        {{{"status", "ok"}}, Json::object(), " (server v?)\n" + kNoKey},
        {{{"version", "2"}}, Json({{"ok", true}, {"threads", 0}}), " (server v2)\n" + kNoKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health.dump());
        FakeServer server;
        server.on("GET", "/health", FakeReply::json(200, c.health));
        if (c.threads) {
            server.on("GET", "/threads", FakeReply::json(200, *c.threads));
        }
        const auto result = test::run_against(server, {"doctor"}, {.env = {{"HOME", test::make_temp_dir()}}});
        EXPECT_EQ(result.code, 1) << result.out;
        const std::string reachable = c.threads ? "  [ok]   server reachable " : "  [FAIL] server reachable ";
        EXPECT_NE(result.out.find(reachable + server.base_url() + c.lines + "\n1 check(s) failed.\n\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("authenticated probe ok"), std::string::npos) << result.out;
        EXPECT_EQ(server.requests().size(), c.threads ? 2u : 1u) << "no back-fill, no probe after no server";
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
