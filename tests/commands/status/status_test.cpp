// `status` against the fake memory server: health (with its fallback), the feed probe, the cached
// update state and the restart hint. The update cache is seeded as freshly checked, so the notice
// that follows a `status` run never asks the package index here.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Compared with the raw query as one string, so the order of the parameters counts as well as
// their values.
const char* const kFeedQuery = "review_only=true&unresolved_only=true&last_n_days=365&limit=1&include_total=false";

// Makes a new temporary home whose update cache says the last check was this very second. `latest`
// is pasted in as raw JSON: pass null for no known release, or a string with its own quotes, such
// as "\"0.11.0\"".
std::string seeded_home(const std::string& latest) {
    const std::string home = test::make_temp_dir();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    test::write_file(home + "/.vantorel-orvane/cli-update-check.json",
                     "{\n  \"last_checked_epoch\": " + std::to_string(now) + ",\n  \"latest\": " + latest +
                         ",\n  \"last_hinted_epoch\": 0\n}");
    return home;
}

// Runs the command line in process, with requests going through the fake server's transport. The
// base URL comes from the environment, which is why the reports mark it "(env)". `program` is the
// path the CLI believes it was started from; it decides whether the update line is shown.
RunResult run_status(FakeServer& server, const std::vector<std::string>& args, const std::string& home,
                     std::optional<std::string> program = "/usr/local/bin/tolv") {
    test::LineOptions options;
    options.env = {{"HOME", home}, {"TOLV_API_URL", server.base_url()}};
    options.transport = server.transport();
    options.program_path = std::move(program);
    return test::run_line(args, options);
}

// The CLI is 0.10.83 and the local server 0.10.80, so the restart paragraph follows the report.
// The embedding line appears because degraded is true, with its mode in brackets. A 401 from the
// feed costs only the attention line: stderr stays empty and the exit code is 0.
TEST(StatusTest, DegradedLocalServerWithAFeedThatRefuses) {
    FakeServer server;
    server.on("GET", "/health/details",
              FakeReply::json(200, Json::parse(R"({"status":"degraded","version":"0.10.80","database_connected":false,
                  "embedding":{"degraded":true,"mode":"cpu"}})")));
    server.on("GET", "/agent/feed/events", FakeReply::json(401, {{"detail", "no"}}));
    const std::string home = seeded_home("null");
    const RunResult run = run_status(server, {"status"}, home);
    EXPECT_EQ(run.out,
              "\n"
              "tolv\n"
              "  cli      v0.10.83\n"
              "  server   v0.10.80\n"
              "  status   degraded\n"
              "  mode     local\n"
              "  api      " + server.base_url() + "  (env)\n"
              "  database disconnected\n"
              "  embedding degraded (cpu)\n"
              "\n"
              "restart The installed CLI and running local server differ. Restart the Orvane app or run "
              "'tolv service restart'.\n"
              "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    // The feed is asked once; the refusal must not lead to a second try.
    const auto feed = server.requests_to("GET", "/agent/feed/events");
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0].raw_query, kFeedQuery);
    EXPECT_TRUE(server.no_unmatched_requests());
}

TEST(StatusTest, JsonFromTheHealthFallbackWithAnUpdateAndAttention) {
    FakeServer server;
    // The 404 is what sends the command on to /health.
    server.on("GET", "/health/details", FakeReply::json(404, {{"detail", "Not Found"}}));
    server.on("GET", "/health", FakeReply::json(200, {{"status", "ok"}}));
    server.on("GET", "/agent/feed/events", FakeReply::json(200, {{"total", 1}}));
    const std::string home = seeded_home("\"0.11.0\"");
    // Read before the run and compared after it, so a JSON run that rewrote the cache, for
    // instance to record a hint, would fail here.
    const std::string cache_before = test::read_file(home + "/.vantorel-orvane/cli-update-check.json");
    const RunResult run = run_status(server, {"--json", "status"}, home);
    // The fallback reply has no version, so both version members are "?" and restart_required
    // stays false, though "?" differs from 0.10.83. The database counts as connected by default.
    // The cached 0.11.0 is newer than the CLI, which makes update_available true, and the feed's
    // total of 1 becomes an exact count.
    EXPECT_EQ(Json::parse(run.out).dump(),
              R"({"status":"ok","version":"?","server_version":"?","cli_version":"0.10.83",)"
              R"("restart_required":false,"api_url":")" + server.base_url() + R"(","mode":"local","database":true,)"
              R"("embedding":null,"update":{"current":"0.10.83","latest":"0.11.0","update_available":true,)"
              R"("command":"pipx upgrade tolv-cli"},"attention":{"has_pending_reviews":true,"pending_reviews":1,)"
              R"("count_is_exact":true,"command":"tolv feed inbox","mcp":{"list_reviews":"list_timeline_reviews",)"
              R"("resolve_review":"resolve_timeline_review"},"zaz":{"pending_reviews":"/feed/pending"}}})");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(test::read_file(home + "/.vantorel-orvane/cli-update-check.json"), cache_before);
}

TEST(StatusTest, TheUpdateLineShowsOnlyOutsideTheApp) {
    FakeServer server;
    server.on("GET", "/health/details", FakeReply::json(200, {{"status", "starting"}, {"version", "0.10.83"}}));
    // There is no total and no event, but has_more is true: something is pending, the number
    // unknown, so the attention line carries no count.
    server.on("GET", "/agent/feed/events", FakeReply::json(200, {{"events", Json::array()}, {"has_more", true}}));
    const std::string home = seeded_home("\"0.11.0\"");
    // Shared by both runs. Joined directly to the database line in the second, it shows that the
    // update line is gone and not merely moved.
    const std::string tail =
        "  attention pending reviews · tolv feed inbox\n"
        "\n";
    RunResult run = run_status(server, {"status"}, home);
    EXPECT_NE(run.out.find("  status   starting\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  database connected\n  update   v0.11.0 available · pipx upgrade tolv-cli\n" + tail),
              std::string::npos)
        << run.out;
    // Same home and same cached release; only the program path differs, and with this one the
    // update line is dropped.
    run = run_status(server, {"status"}, home, "/opt/App/tolv");
    EXPECT_NE(run.out.find("  database connected\n" + tail), std::string::npos) << run.out;
}

TEST(StatusTest, FeedRepliesAndTheirAttention) {
    struct Case {
        std::string reply;
        std::string line;  // "" : no attention line
        // The part of the attention object that follows the has_pending_reviews key, beginning
        // with that key's value.
        std::string json;
    };
    // A total of zero or more is exact and wins over the events, so 0 with one event means nothing
    // is pending. A total of -1 is ignored and the non-empty events decide, without a count. A
    // bare array is read as the list of events. has_more must be a real true: "yes" does not
    // count. An empty body means nothing pending, with the count marked inexact.
    const Case cases[] = {
        {R"({"total": 3})", "3 pending reviews · tolv feed inbox", R"(true,"pending_reviews":3,"count_is_exact":true)"},
        {R"({"total": 0, "events": [{}]})", "", R"(false,"pending_reviews":0,"count_is_exact":true)"},
        {R"({"total": -1, "events": [{}]})", "pending reviews · tolv feed inbox",
         R"(true,"pending_reviews":null,"count_is_exact":false)"},
        {R"([{"id": "e"}])", "pending reviews · tolv feed inbox",
         R"(true,"pending_reviews":null,"count_is_exact":false)"},
        {R"({"events": [], "has_more": "yes"})", "", R"(false,"pending_reviews":null,"count_is_exact":false)"},
        {"", "", R"(false,"pending_reviews":null,"count_is_exact":false)"},
    };
    const std::string home = seeded_home("null");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        FakeServer server;
        server.on("GET", "/health/details", FakeReply::json(200, {{"version", "0.10.83"}}));
        server.on("GET", "/agent/feed/events", FakeReply::text(200, c.reply, "application/json"));
        RunResult run = run_status(server, {"status"}, home);
        const auto at = run.out.find("  attention ");
        if (c.line.empty()) {
            EXPECT_EQ(at, std::string::npos) << run.out;
        } else {
            // The blank line straight after the text shows that attention closes the report; the
            // server version equals the CLI's, so no restart paragraph follows.
            EXPECT_NE(run.out.find("  attention " + c.line + "\n\n"), std::string::npos) << run.out;
        }
        run = run_status(server, {"status", "--json"}, home);
        // Compares only the start of the object, since the commands after the counts are the same
        // for every row. 23 is the length of {"has_pending_reviews": with its brace, quotes and
        // colon.
        EXPECT_EQ(Json::parse(run.out)["attention"].dump().substr(0, 23 + c.json.size()),
                  R"({"has_pending_reviews":)" + c.json);
    }
}

// A health reply that says nothing (a box in between may answer so for the server) is no health:
// neither "ok" nor "database connected" is made of it; the command fails naming the reply.
TEST(StatusTest, AHealthReplyThatSaysNothingIsTheCommandsError) {
    // `plain` is the /health reply and is set only in the row where /health/details answers 404.
    // In the other rows the details endpoint answered 200, so its own reply is the error, and the
    // message names the path that gave the bad reply.
    const struct {
        FakeReply details;
        std::optional<FakeReply> plain;
        std::string err;
    } cases[] = {
        {FakeReply::empty(200), std::nullopt, "error: /health/details returned 200 with an empty body\n"},
        {FakeReply::json(200, Json::array()), std::nullopt,
         "error: /health/details returned 200 with a body that is not a JSON object\n"},
        {FakeReply::json(404, {{"detail", "Not Found"}}), FakeReply::empty(204),
         "error: /health returned 204 with an empty body\n"},
    };
    const std::string home = seeded_home("null");
    for (const auto& c : cases) {
        for (const char* mode : {"", "--json"}) {
            FakeServer server;
            // The feed reply is registered in every round, but the run may end on the health error
            // without asking for it.
            server.allow_unused_replies();
            server.on("GET", "/health/details", c.details);
            if (c.plain) {
                server.on("GET", "/health", *c.plain);
            }
            server.on("GET", "/agent/feed/events", FakeReply::json(200, {{"total", 0}}));
            std::vector<std::string> args{"status"};
            // The empty mode means a plain run and must not become an empty argument. With --json
            // the expectations stay the same: nothing on stdout, the error as plain text on
            // stderr, exit code 1.
            if (*mode != '\0') {
                args.insert(args.begin(), mode);
            }
            const RunResult run = run_status(server, args, home);
            EXPECT_EQ(run.out, "") << c.err << mode;
            EXPECT_EQ(run.err, c.err) << mode;
            EXPECT_EQ(run.code, 1) << c.err << mode;
        }
    }
}

// A health reply that names the server (any member the report reads, whatever its value) is read with
// the defaults for what it lacks or holds of another type: "ok", "?", connected, no embedding line; the
// fallback to /health reads the same. A reply that names nothing ({} of a box in between answering for
// the server) is called neither ok nor connected: unknown, null in its JSON.
TEST(StatusTest, AReplyNamingTheServerTakesTheDefaultsOfWhatItLacks) {
    // A member counts as naming the server even when its value is unusable: status 5, version 7
    // and a null database_connected still give "ok", "?" and connected. Only a real false
    // disconnects; "yes" does not. {"ok": true} with database_connected is recognised through the
    // latter, while {"ok": true, "uptime": 12} has no member the report reads and stays unknown. A
    // degraded embedding without a mode shows "unknown" in the brackets.
    const struct {
        Json health;
        bool fallback;  // /health/details answers 404 and /health gives the reply
        std::string status;
        std::string database;
        std::string embedding;  // the embedding line, if any
    } cases[] = {
        {{{"status", "ok"}}, true, "ok", "connected", ""},
        {{{"version", "0.10.83"}}, false, "ok", "connected", ""},
        {{{"status", "starting"}, {"version", "0.10.83"}}, false, "starting", "connected", ""},
        {{{"status", "ok"}, {"database_connected", "yes"}}, false, "ok", "connected", ""},
        {{{"ok", true}, {"database_connected", "yes"}}, false, "ok", "connected", ""},
        {{{"version", "0.10.83"}, {"database_connected", true}}, false, "ok", "connected", ""},
        {{{"status", "ok"}, {"database_connected", false}}, true, "ok", "disconnected", ""},
        {{{"status", 5}, {"version", 7}, {"database_connected", nullptr}}, false, "ok", "connected", ""},
        {{{"service", "tolv-server"}}, false, "ok", "connected", ""},
        {{{"embedding", {{"degraded", true}}}}, false, "ok", "connected", "  embedding degraded (unknown)\n"},
        {Json::object(), false, "unknown", "unknown", ""},
        {Json::object(), true, "unknown", "unknown", ""},
        {{{"ok", true}, {"uptime", 12}}, false, "unknown", "unknown", ""},
    };
    const std::string home = seeded_home("null");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.health.dump() + (c.fallback ? " from /health" : ""));
        FakeServer server;
        if (c.fallback) {
            server.on("GET", "/health/details", FakeReply::json(404, {{"detail", "Not Found"}}));
            server.on("GET", "/health", FakeReply::json(200, c.health));
        } else {
            server.on("GET", "/health/details", FakeReply::json(200, c.health));
        }
        server.on("GET", "/agent/feed/events", FakeReply::json(200, {{"total", 0}}));
        // Works out the expected version from the reply itself: a string is shown as it is,
        // anything else becomes "?". The pointer refers into the case's own JSON, which outlives
        // this round.
        const Json* version = c.health.contains("version") && c.health["version"].is_string() ? &c.health["version"]
                                                                                                : nullptr;
        const std::string shown_version = version != nullptr ? version->get<std::string>() : "?";
        const RunResult text = run_status(server, {"status"}, home);
        EXPECT_EQ(text.code, 0) << text.err;
        EXPECT_EQ(text.err, "");
        // The whole text is compared, so extra lines fail too: a total of 0 gives no attention
        // line, a null `latest` no update line, and a "?" version no restart paragraph.
        // c.embedding brings its own newline, so an empty one leaves no gap.
        EXPECT_EQ(text.out, "\n"
                            "tolv\n"
                            "  cli      v0.10.83\n"
                            "  server   v" + shown_version + "\n"
                            "  status   " + c.status + "\n"
                            "  mode     local\n"
                            "  api      " + server.base_url() + "  (env)\n"
                            "  database " + c.database + "\n" +
                            c.embedding + "\n");
        const RunResult json = run_status(server, {"--json", "status"}, home);
        EXPECT_EQ(json.code, 0) << json.err;
        const Json report = Json::parse(json.out);
        // The word "unknown" belongs to the text report; the JSON has null instead. A defaulted
        // status is still written as the string "ok".
        EXPECT_EQ(report["status"], c.status == "unknown" ? Json(nullptr) : Json(c.status));
        EXPECT_EQ(report["version"], shown_version);
        EXPECT_EQ(report["server_version"], shown_version);
        // In the JSON the database is a boolean, or null when the reply names nothing.
        EXPECT_EQ(report["database"], c.database == "unknown" ? Json(nullptr) : Json(c.database == "connected"));
        // The embedding object is passed on as the server sent it; the "unknown" mode of the text
        // line is not added to it.
        EXPECT_EQ(report["embedding"], c.health.contains("embedding") ? c.health["embedding"] : Json(nullptr));
        EXPECT_TRUE(server.no_unmatched_requests());
    }
}

TEST(StatusTest, AnUnreachableServerIsTheCommandsError) {
    const std::string home = seeded_home("null");
    test::LineOptions options;
    // No transport is set, so this run makes a real connection attempt to port 1 on the loopback
    // address, where no listener is expected.
    options.env = {{"HOME", home}, {"TOLV_API_URL", "http://127.0.0.1:1"}};
    const RunResult run = test::run_line({"status"}, options);
    EXPECT_EQ(run.out, "");
    // Only the start of the message is fixed; the reason after the address may differ between
    // systems.
    EXPECT_EQ(run.err.rfind("error: connecting to http://127.0.0.1:1", 0), 0u) << run.err;
    EXPECT_EQ(run.code, 1);
}

// A password in the base URL stays out of the report and its JSON; user info is not the host, so a
// URL whose host is this machine names a local server all the same.
TEST(StatusTest, APasswordInTheBaseUrlIsMasked) {
    FakeServer server;
    server.on("GET", "/health/details", FakeReply::json(200, {{"status", "ok"}, {"version", "0.10.80"}}));
    server.on("GET", "/agent/feed/events", FakeReply::json(200, {{"total", 0}}));
    const std::string base = server.base_url();
    ASSERT_EQ(base.rfind("http://", 0), 0u);
    test::LineOptions options;
    // Puts user info in front of the fake server's own host and port. Requests still go through
    // its transport.
    options.env = {{"HOME", seeded_home("null")}, {"TOLV_API_URL", "http://u:pw@" + base.substr(7)}};
    options.transport = server.transport();
    options.program_path = "/usr/local/bin/tolv";
    const RunResult text = test::run_line({"status"}, options);
    ASSERT_EQ(text.code, 0) << text.err;
    // User name and password are replaced together: u:pw becomes ***, and the host and port stay
    // readable.
    EXPECT_NE(text.out.find("  mode     local\n  api      http://***@" + base.substr(7) + "  (env)\n"),
              std::string::npos)
        << text.out;
    // Searches the entire output, so the password may not turn up in any other line either.
    EXPECT_EQ(text.out.find("pw"), std::string::npos) << text.out;
    // Another version on the local server asks for a restart.
    EXPECT_NE(text.out.find("\nrestart "), std::string::npos) << text.out;
    const RunResult json = test::run_line({"status", "--json"}, options);
    ASSERT_EQ(json.code, 0) << json.err;
    const Json object = Json::parse(json.out);
    EXPECT_EQ(object["api_url"], "http://***@" + base.substr(7));
    EXPECT_EQ(object["mode"], "local");
    EXPECT_EQ(object["restart_required"], true);
    EXPECT_EQ(json.out.find("pw"), std::string::npos) << json.out;
}

// The one run of the built program: a feed that answers too late is left out, and nothing fails.
TEST(StatusProcessTest, ASlowFeedLeavesAttentionNull) {
    FakeServer server;
    server.on("GET", "/health/details", FakeReply::json(200, {{"status", "ok"}, {"version", "0.10.83"}}));
    FakeReply slow = FakeReply::json(200, {{"total", 4}});
    // Must stay longer than the time the command is willing to wait for the feed; with a shorter
    // delay the total of 4 would arrive and attention would be filled in.
    slow.delay = std::chrono::milliseconds(1500);
    server.on("GET", "/agent/feed/events", slow);
    test::RunOptions options;
    options.cwd = seeded_home("null");
    const RunResult run = test::run_against_process(server, {"--json", "status"}, options);
    EXPECT_EQ(run.code, 0) << run.err;
    const Json report = Json::parse(run.out);
    // Null means the feed gave no answer in time. An answer with nothing pending gives an object
    // with has_pending_reviews false instead.
    EXPECT_TRUE(report["attention"].is_null());
    EXPECT_EQ(report["status"], "ok");
    EXPECT_EQ(report["restart_required"], false);
}

}  // namespace
}  // namespace tolv
