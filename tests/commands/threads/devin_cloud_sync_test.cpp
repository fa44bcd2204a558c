// `threads sync --from devin` with cloud credentials, in process against two fake servers: the memory
// server and the Devin API. Paging, the child-session traversal and its cap, the key kept out of
// errors, and what the Devin requests carry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/http/curl_transport.h"
#include "core/http/http_transport.h"
#include "core/http/proxy_settings.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "sync/devin_api.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// The fake credential that options() places in DEVIN_API_KEY. Tests that check errors search
// stderr for it or for its first nine characters, so any new reply text should not contain either
// by accident.
const std::string kKey = "dk-secret-123";

// Requests to the Devin server's address go to its transport, all others to the memory server's.
class RoutingTransport final : public http::HttpTransport {
public:
    // The Devin base URL is copied here, once, so one instance serves only the pair of servers it
    // was built with. A test that starts its own FakeServer has to build a new RoutingTransport as
    // well as change the URLs in the environment.
    RoutingTransport(FakeServer& memory, FakeServer& devin)
        : m_memory(memory.transport()), m_devin(devin.transport()), m_devin_base(devin.base_url()) {}
    http::HttpReply send(const http::HttpRequest& request) override { return pick(request).send(request); }
    http::HttpReply send_streamed(const http::HttpRequest& request, const http::StreamCallbacks& callbacks) override {
        return pick(request).send_streamed(request, callbacks);
    }

private:
    // Chooses the transport by URL prefix. The added slash ends the match at the end of the host
    // and port, so a Devin base ending in port 4100 does not also claim a memory server on port
    // 41001.
    http::HttpTransport& pick(const http::HttpRequest& request) {
        return request.url.starts_with(m_devin_base + "/") ? *m_devin : *m_memory;
    }
    // Shared ownership keeps both transports alive for as long as this object may still send
    // through them.
    std::shared_ptr<http::HttpTransport> m_memory;
    std::shared_ptr<http::HttpTransport> m_devin;
    std::string m_devin_base;
};

// Builds one reply in the shape of a Devin list. The cursor alone decides both paging fields: with
// a value, has_next_page is true and end_cursor is present; with nullopt, has_next_page is false
// and end_cursor is left out altogether, not set to null.
Json page(Json items, std::optional<std::string> cursor) {
    Json reply = {{"items", std::move(items)}, {"has_next_page", cursor.has_value()}};
    if (cursor) {
        reply["end_cursor"] = *cursor;
    }
    return reply;
}

// A complete, single-page message list holding one user message. The event id is derived from the
// text, so "a" gives "e-a", which the apply test later finds in the pushed message's external_id.
Json user_messages(const std::string& text) {
    return page(Json::array({{{"source", "user"}, {"message", text}, {"event_id", "e-" + text}}}), std::nullopt);
}

// GoogleTest builds a new fixture object for each test, so both servers start with no replies and
// no recorded requests. Within one test they are shared, which matters in tests that loop over
// rows: what an earlier row recorded on them is still there in the next.
struct DevinSyncTest : ::testing::Test {
    RunResult run(std::vector<std::string> args) { return run(std::move(args), options()); }
    RunResult run(std::vector<std::string> args, test::LineOptions options) {
        // The command words go in front, so callers pass only the flags that differ, and an empty
        // list means a plain preview.
        args.insert(args.begin(), {"threads", "sync", "--from", "devin"});
        return test::run_line(args, options);
    }
    // The environment and transport for a run with cloud credentials. Each call returns a fresh
    // value, so a test can change its copy, for example to point at servers of its own, without
    // touching other runs.
    test::LineOptions options() {
        test::LineOptions options;
        options.env["TOLV_API_URL"] = memory.base_url();
        options.env["TOLV_API_KEY"] = "memory-key";
        options.env["DEVIN_API_KEY"] = kKey;
        // The space is deliberate test data: it shows up as org%201 in request paths and as org-1
        // in thread ids, so both conversions are exercised by nearly every test here.
        options.env["DEVIN_ORG_ID"] = "org 1";
        // Given with a trailing slash, while the expected targets have a single slash after v3, so
        // joining the base and the path must not double it.
        options.env["DEVIN_API_BASE_URL"] = devin.base_url() + "/v3/";
        for (const char* name : {"TOLV_AGENT_ID", "TOLV_HOST_AGENT_ID", "TOLV_IMPORT_ORIGIN"}) {
            options.env[name] = "\x01unset";
        }
        // Bound to the fixture's two servers. A test that overrides a base URL in the environment
        // must replace this too, or its requests would be routed by the old address.
        options.transport = std::make_shared<RoutingTransport>(memory, devin);
        return options;
    }
    // The targets in the order they were recorded, query string included, so comparing the whole
    // vector checks paging parameters, order and number of requests at once.
    std::vector<std::string> devin_targets() const {
        std::vector<std::string> lines;
        for (const auto& request : devin.requests()) {
            lines.push_back(request.target);
        }
        return lines;
    }

    FakeServer memory;
    FakeServer devin;
};

// A preview reads everything an import would, messages included, but sends nothing to the memory
// server. The first page hands out c1, so the second list request must carry after=c1; the second
// page has no cursor and ends the list.
TEST_F(DevinSyncTest, PreviewPagesThroughTheOrganization) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    // Replies registered for the same method and path are given out in order, so the first list
    // request gets s1 with a cursor and the second gets s2 without one.
    devin.on("GET", sessions, FakeReply::json(200, page(Json::array({{{"session_id", "s1"}, {"title", "One"}}}), "c1")));
    devin.on("GET", sessions, FakeReply::json(200, page(Json::array({{{"session_id", "s2"}}}), std::nullopt)));
    devin.on("GET", sessions + "/s1/messages", FakeReply::json(200, user_messages("hello")));
    devin.on("GET", sessions + "/s2/messages", FakeReply::json(200, user_messages("second")));
    const RunResult result = run({});
    ASSERT_EQ(result.code, 0) << result.err;
    // Session s2 was listed without a title, so its line ends with the text of its user message,
    // "second", instead.
    EXPECT_EQ(result.out, "Preview \u2014 2 Devin Cloud session(s). No changes made; re-run with --apply to import.\n"
                          "  devin-cloud-org-1-s1 (1 messages) One\n"
                          "  devin-cloud-org-1-s2 (1 messages) second\n");
    EXPECT_EQ(devin_targets(), (std::vector<std::string>{sessions + "?first=200", sessions + "?first=200&after=c1",
                                                         sessions + "/s1/messages?first=200",
                                                         sessions + "/s2/messages?first=200"}));
    // The whole header list is compared, not just looked up, so any further recorded header on a
    // Devin request fails the test, the memory server's key among them.
    for (const auto& request : devin.requests()) {
        EXPECT_EQ(request.headers, (test::HeaderPairs{{"Authorization", "Bearer " + kKey}}));
    }
    EXPECT_TRUE(memory.requests().empty());
}

// A title holding a line break or a tab is shown escaped, its preview line kept whole; others as they are.
TEST_F(DevinSyncTest, APreviewTitleWithAControlCharacterIsShownEscaped) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    devin.on("GET", sessions,
             FakeReply::json(200, page(Json::array({{{"session_id", "s1"}, {"title", "fix\nthe build"}},
                                                    {{"session_id", "s2"}, {"title", "a\tb"}},
                                                    {{"session_id", "s3"}, {"title", "plain"}}}),
                                       std::nullopt)));
    // The preview line shows a message count, so each session needs a message reply even though
    // only titles are under test.
    for (const char* id : {"s1", "s2", "s3"}) {
        devin.on("GET", sessions + "/" + id + "/messages", FakeReply::json(200, user_messages(id)));
    }
    const RunResult result = run({});
    ASSERT_EQ(result.code, 0) << result.err;
    // Titles with control characters appear quoted, with \n and \t written as two characters each;
    // the plain title gets no quotes.
    EXPECT_EQ(result.out, "Preview \u2014 3 Devin Cloud session(s). No changes made; re-run with --apply to import.\n"
                          "  devin-cloud-org-1-s1 (1 messages) \"fix\\nthe build\"\n"
                          "  devin-cloud-org-1-s2 (1 messages) \"a\\tb\"\n"
                          "  devin-cloud-org-1-s3 (1 messages) plain\n");
}

// The same page again with its own cursor: the list ends there, its session synced once.
TEST_F(DevinSyncTest, ARepeatedCursorEndsThePaging) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    // One registered reply answers both list requests. The first request has no cursor and
    // receives c1; the second sends c1 and receives c1 again, which is the signal to stop, hence
    // two list requests and one session.
    devin.on("GET", sessions, FakeReply::json(200, page(Json::array({{{"session_id", "s1"}}}), "c1")));
    devin.on("GET", sessions + "/s1/messages", FakeReply::json(200, user_messages("hi")));
    const RunResult result = run({"--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Json::parse(result.out)["count"], 1);
    // One page without news is not enough to end a list by itself, as
    // EachListedSessionIsReadAndPushedOnce shows, so stopping after the second request has to come
    // from the repeated cursor.
    EXPECT_EQ(devin.requests_to("GET", sessions).size(), 2u);
    EXPECT_EQ(devin.requests_to("GET", sessions + "/s1/messages").size(), 1u);
}

// An API that hands out new cursors and full pages for ever: what the read holds is bounded in bytes,
// and the sync ends naming the list it was reading, before anything is pushed.
TEST_F(DevinSyncTest, PagesWithoutEndStopAtTheByteBound) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    // A page of one element holding 16 MiB, and a cursor never given before (written out as text: a
    // value this long would be copied again on its way).
    const auto endless = [](const std::string& member) {
        // Built once per handler and captured by value below, because the handler outlives this
        // scope and answers many requests.
        const std::string filler(std::size_t{16} << 20, 'x');
        return [member, filler](const test::RecordedRequest& request) {
            // The next cursor is the received one plus one, starting from 0 when the request has
            // none: 1, 2, 3 and so on. The same number goes into session_id, so every page of the
            // session list also brings a new session and neither the repeated-cursor nor the
            // no-news rule can end the paging before the byte bound does.
            const std::string next = std::to_string(std::stoi(request.query_value("after").value_or("0")) + 1);
            return FakeReply::text(200,
                                   R"({"items":[{"session_id":"s)" + next + R"(",")" + member + R"(":")" + filler +
                                       R"("}],"has_next_page":true,"end_cursor":")" + next + R"("})",
                                   "application/json");
        };
    };
    struct Row {
        std::string label;
        std::vector<std::string> args;
        std::string path;
        std::string member;
        // Counts every request to the API, not only pages. With --session-id the session itself is
        // read first, so that row expects 1 + 8 = 9, while the list row expects the 8 pages alone.
        std::size_t requests;
        std::string err;
    };
    // Eight pages of a little more than 16 MiB each are past the bound of 128 MiB.
    const std::vector<Row> rows = {
        {"the session list", {"--apply"}, sessions, "title", 8,
         "error: Devin session list exceeded the 128 MiB safety limit\n"},
        {"the messages of one session", {"--apply", "--session-id", "s0"}, sessions + "/s0/messages", "message", 9,
         "error: Devin messages exceeded the 128 MiB safety limit\n"},
    };
    // The request counts and error texts in the rows are worked out from this bound. If the
    // constant changes, the test stops here instead of failing in less obvious ways further down.
    ASSERT_EQ(kMaxDevinHeldBytes, std::size_t{128} << 20);
    for (const Row& row : rows) {
        FakeServer api;
        // Needed only by the row that passes --session-id s0. The list row never asks for it,
        // which is why unused replies are allowed on this server.
        api.on("GET", sessions + "/s0", FakeReply::json(200, {{"session_id", "s0"}}));
        api.allow_unused_replies();
        api.on_each("GET", row.path, endless(row.member));
        test::LineOptions line = options();
        line.env["DEVIN_API_BASE_URL"] = api.base_url() + "/v3/";
        line.transport = std::make_shared<RoutingTransport>(memory, api);
        const RunResult result = run(row.args, line);
        EXPECT_EQ(result.err, row.err) << row.label;
        EXPECT_EQ(result.code, 1) << row.label;
        EXPECT_EQ(api.requests().size(), row.requests) << row.label;
        // The fixture's memory server is shared by the rows, so this also confirms that no earlier
        // row sent it anything.
        EXPECT_TRUE(memory.requests().empty()) << row.label;
    }
}

// Each read counts what it holds on its own: an organization whose sessions come to more than the
// bound in all (150 sessions of one 1 MiB message page each) syncs whole, while one session whose own
// pages pass it still ends the sync with its line, before anything is pushed.
TEST_F(DevinSyncTest, TheBoundIsOnOneReadNotOnTheOrganization) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    constexpr int kSessions = 150;
    // One user message of 1 MiB, and pages of 16 MiB that never end (a new cursor each time).
    const std::string one_page = R"({"items":[{"source":"user","event_id":"e1","message":")" +
                                 std::string(std::size_t{1} << 20, 'm') + R"("}],"has_next_page":false})";
    const std::string endless_text(std::size_t{16} << 20, 'x');
    struct Row {
        std::string label;
        // With nullopt, the comparison with a session number in the handler is always unequal, so
        // every session gets the single finished page.
        std::optional<int> endless;  // the session whose message pages never end
        int code;
        std::string err;
        std::size_t devin_requests;
        int pushed;
    };
    const std::vector<Row> rows = {
        {"150 sessions of 1 MiB", std::nullopt, 0, "", 1 + kSessions, kSessions},
        // The list, the messages of s0 to s16, then eight pages of 16 MiB of s17's (seven would pass a
        // bound that counted the 17 MiB before them).
        {"the 18th session's pages pass the bound", 17, 1,
         "error: Devin messages exceeded the 128 MiB safety limit\n", 1 + 17 + 8, 0},
    };
    for (const Row& row : rows) {
        FakeServer api;
        FakeServer store;
        Json listed = Json::array();
        for (int n = 0; n < kSessions; ++n) {
            const std::string id = "s" + std::to_string(n);
            listed.push_back({{"session_id", id}});
            // The session number is captured by value because the loop variable changes and then
            // goes away before any request arrives. The row and the reply texts are captured by
            // reference and outlive the run.
            api.on_each("GET", sessions + "/" + id + "/messages", [&, n](const test::RecordedRequest& request) {
                if (row.endless != n) {
                    return FakeReply::text(200, one_page, "application/json");
                }
                const std::string next = std::to_string(std::stoi(request.query_value("after").value_or("0")) + 1);
                return FakeReply::text(200,
                                       R"({"items":[{"source":"user","event_id":"e)" + next + R"(","message":")" +
                                           endless_text + R"("}],"has_next_page":true,"end_cursor":")" + next +
                                           R"("})",
                                       "application/json");
            });
        }
        // Registered after the loop, when the list holds all the sessions; it is a single page, so
        // it accounts for exactly one of the expected Devin requests.
        api.on("GET", sessions, FakeReply::json(200, page(listed, std::nullopt)));
        // Counted as they come: the pushes' bodies are not copied out of the server again.
        int pushed = 0;
        store.on_each("POST", "/threads", [&pushed](const test::RecordedRequest&) {
            ++pushed;
            return FakeReply::json(200, Json::object());
        });
        store.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"id", "ev"}}));
        // In the row that ends with an error nothing is pushed, so the completion reply is never
        // asked for.
        store.allow_unused_replies();
        test::LineOptions line = options();
        line.env["TOLV_API_URL"] = store.base_url();
        line.env["DEVIN_API_BASE_URL"] = api.base_url() + "/v3/";
        line.transport = std::make_shared<RoutingTransport>(store, api);
        const RunResult result = run({"--apply", "--json"}, line);
        EXPECT_EQ(result.err, row.err) << row.label;
        EXPECT_EQ(result.code, row.code) << row.label;
        EXPECT_EQ(api.requests().size(), row.devin_requests) << row.label;
        EXPECT_EQ(pushed, row.pushed) << row.label;
        // The exit code tells which kind of output to expect: a finished sync prints a JSON
        // report, whereas one ended by a read error prints nothing on stdout even with --json.
        if (row.code == 0) {
            const Json report = Json::parse(result.out);
            EXPECT_EQ(report["count"], kSessions) << row.label;
            EXPECT_EQ(report["created"], kSessions) << row.label;
            // The last result is the last listed session, so the report keeps the order of the
            // list.
            EXPECT_EQ(report["results"][kSessions - 1]["session_id"], "s149") << row.label;
        } else {
            EXPECT_EQ(result.out, "") << row.label;
            EXPECT_TRUE(store.requests().empty()) << row.label;
        }
    }
}

// A list that changes while it is paged names a session again on a later page: it is read and pushed
// once, where it was first listed. Two pages in a row that bring no new session end the list, as a
// cursor met before does; one such page between pages of news does not.
TEST_F(DevinSyncTest, EachListedSessionIsReadAndPushedOnce) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    // Builds one list page from bare ids, with the cursor deciding whether another page follows,
    // as in page().
    const auto listing = [](std::vector<std::string> ids, std::optional<std::string> cursor) {
        Json items = Json::array();
        for (const std::string& id : ids) {
            items.push_back({{"session_id", id}});
        }
        return page(items, std::move(cursor));
    };
    struct Row {
        std::string label;
        std::vector<Json> pages;  // the list's pages in order, the last one answering every later request
        std::vector<std::string> synced;
        std::size_t list_requests;
    };
    // In the second row, page two brings nothing new, but s3 on page three breaks the run of
    // repeats, so the list goes on to its proper end. In the third row, pages two and three are
    // both repeats, so reading stops after three requests and c3 is never sent, though each cursor
    // was new.
    const std::vector<Row> rows = {
        {"a session on two pages",
         {listing({"s1", "s2"}, "c1"), listing({"s2", "s3"}, std::nullopt)},
         {"s1", "s2", "s3"},
         2},
        {"one page of repeats between pages of news",
         {listing({"s1", "s2"}, "c1"), listing({"s1", "s2"}, "c2"), listing({"s3"}, std::nullopt)},
         {"s1", "s2", "s3"},
         3},
        {"repeats with new cursors for ever",
         {listing({"s1"}, "c1"), listing({"s1"}, "c2"), listing({"s1"}, "c3"), listing({"s1"}, "c4")},
         {"s1"},
         3},
    };
    for (const Row& row : rows) {
        FakeServer api;
        FakeServer store;
        for (const Json& reply : row.pages) {
            api.on("GET", sessions, FakeReply::json(200, reply));
        }
        // The last row registers a fourth page that must not be requested.
        api.allow_unused_replies();
        // Only sessions expected to sync have messages to give, and each one's message path is
        // checked further down for exactly one request.
        for (const std::string& id : row.synced) {
            api.on("GET", sessions + "/" + id + "/messages", FakeReply::json(200, user_messages("hello " + id)));
        }
        store.on("POST", "/threads", FakeReply::json(200, Json::object()));
        store.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"id", "ev"}}));
        test::LineOptions line = options();
        line.env["TOLV_API_URL"] = store.base_url();
        line.env["DEVIN_API_BASE_URL"] = api.base_url() + "/v3/";
        line.transport = std::make_shared<RoutingTransport>(store, api);
        const RunResult result = run({"--apply", "--json"}, line);
        EXPECT_EQ(result.err, "") << row.label;
        EXPECT_EQ(result.code, 0) << row.label;
        EXPECT_EQ(api.requests_to("GET", sessions).size(), row.list_requests) << row.label;
        const Json report = Json::parse(result.out);
        std::vector<std::string> synced;
        for (const Json& result_row : report["results"]) {
            synced.push_back(result_row["session_id"].get<std::string>());
        }
        EXPECT_EQ(synced, row.synced) << row.label;
        // The pushes are compared as an ordered list, so a duplicate push, a missing one or a
        // changed order fails alike.
        std::vector<std::string> pushed;
        for (const auto& request : store.requests_to("POST", "/threads")) {
            pushed.push_back(request.json()["thread_id"].get<std::string>());
        }
        std::vector<std::string> expected_pushes;
        for (const std::string& id : row.synced) {
            expected_pushes.push_back("devin-cloud-org-1-" + id);
            EXPECT_EQ(api.requests_to("GET", sessions + "/" + id + "/messages").size(), 1u) << row.label << " " << id;
        }
        EXPECT_EQ(pushed, expected_pushes) << row.label;
    }
}

// One session succeeds and one fails, and the sync carries on: the good one is pushed, the failure
// is listed in the report, the completion is still posted, and the exit code is 1.
TEST_F(DevinSyncTest, ApplyPushesEachSessionAndReportsTheSync) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    // The root reply wraps its session in a "session" object while the child's reply below is
    // bare, so both shapes must be accepted. Of the child ids, the number 5 is skipped and "root"
    // has been visited already, which leaves "kid" as the only addition.
    devin.on("GET", sessions + "/root", FakeReply::json(200, {{"session", {{"session_id", "root"},
                                                                           {"child_session_ids", {"kid", 5, "root"}}}}}));
    devin.on("GET", sessions + "/kid", FakeReply::json(200, {{"session_id", "kid"}}));
    devin.on("GET", sessions + "/root/messages", FakeReply::json(200, user_messages("a")));
    // An empty message page is a valid reply, but a session without user messages cannot be
    // imported, so this becomes a failed result for that session instead of an error that ends the
    // command.
    devin.on("GET", sessions + "/kid/messages", FakeReply::json(200, page(Json::array(), std::nullopt)));
    memory.on("POST", "/threads", FakeReply::json(200, Json::object()));
    memory.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"id", "ev"}}));
    const RunResult result = run({"--apply", "--session-id", "root", "--json"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: thread sync incomplete: 1 session(s) failed\n");
    Json report = Json::parse(result.out);
    // Compared as dumped text, so the order of the keys is checked along with their values. A
    // failed entry carries an error and has no thread_id or message_count.
    EXPECT_EQ(report["results"].dump(),
              R"([{"action":"created","session_id":"root","thread_id":"devin-cloud-org-1-root","message_count":1},)"
              R"({"action":"failed","session_id":"kid","error":"Devin Cloud session has no user messages"}])");
    // The completion endpoint's reply is passed through into the report.
    EXPECT_EQ(report["timeline_event"].dump(), R"({"id":"ev"})");
    const auto create = memory.requests_to("POST", "/threads").at(0);
    EXPECT_EQ(create.header("X-TOLV-API-Key"), "memory-key");
    Json body = create.json();
    // Formed from the prefix devin-event- and the event id e-a that user_messages("a") produced.
    EXPECT_EQ(body["messages"][0]["metadata"]["external_id"], "devin-event-e-a");
    EXPECT_EQ(body["source"], "devin");
    // The counts separate the outcomes: root makes up the imported and created figures, and kid
    // appears only in failed_count.
    EXPECT_EQ(memory.requests_to("POST", "/threads/history-sync/completed").at(0).body,
              R"({"client":"devin","imported_count":1,"imported_message_count":1,"created_count":1,)"
              R"("updated_count":0,"failed_count":1})");
}

// With the memory server down, a session's error keeps its cause, as the error that ends a command does.
TEST_F(DevinSyncTest, ASessionsErrorKeepsItsCause) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    devin.on("GET", sessions + "/s1", FakeReply::json(200, {{"session_id", "s1"}}));
    devin.on("GET", sessions + "/s1/messages", FakeReply::json(200, user_messages("hello")));
    // The Devin reads still work, so the failure arises at the first contact with the memory
    // server and belongs to the session, not to the whole command.
    memory.refuse_new_connections();
    test::LineOptions line = options();
    // A real curl transport, without any proxy, replaces the routing one, so the error comes from
    // an actual refused connection. It needs no routing because it connects to whatever address
    // the URL names.
    line.transport = std::make_shared<http::CurlTransport>(http::ProxySettings{});
    const RunResult result = run({"--apply", "--session-id", "s1", "--json"}, line);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "error: thread sync incomplete: 1 session(s) failed\n");
    const Json report = Json::parse(result.out);
    ASSERT_EQ(report["results"].size(), 1u) << result.out;
    // The pattern must match the whole error string, so the request path and the cause both have
    // to be there with nothing added around them.
    EXPECT_TRUE(std::regex_match(report["results"][0]["error"].get<std::string>(),
                                 std::regex(memory.refused_request_pattern("/threads/devin-cloud-org-1-s1"))))
        << result.out;
}

TEST_F(DevinSyncTest, TheTraversalStopsAt256Sessions) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    // A chain in which each session names the next as its only child. Replies exist for s0 to
    // s256, one more than the cap, so the run cannot end merely because a session was not found.
    for (int i = 0; i < 257; ++i) {
        devin.on("GET", sessions + "/s" + std::to_string(i),
                 FakeReply::json(200, {{"session_id", "s" + std::to_string(i)},
                                       {"child_session_ids", {"s" + std::to_string(i + 1)}}}));
    }
    // The reply for s256 is registered but must stay unused.
    devin.allow_unused_replies();
    const RunResult result = run({"--apply", "--session-id", "s0"});
    EXPECT_EQ(result.err, "error: Devin child-session traversal exceeded the 256-session safety limit\n");
    EXPECT_EQ(result.code, 1);
    // The reads are s0 to s255. Since the total is exactly 256, no messages were requested either:
    // the traversal has to finish before any message is read.
    EXPECT_EQ(devin.requests().size(), 256u);
    EXPECT_TRUE(memory.requests().empty());
}

// The failure is placed on the very last Devin read, when everything about s1 is already known.
// That makes it show whether reading and pushing are kept as two separate phases.
TEST_F(DevinSyncTest, EveryDevinReadComesBeforeTheSpaceAndAnyPush) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    devin.on("GET", sessions,
             FakeReply::json(200, page(Json::array({{{"session_id", "s1"}}, {{"session_id", "s2"}}}), std::nullopt)));
    devin.on("GET", sessions + "/s1/messages", FakeReply::json(200, user_messages("first")));
    devin.on("GET", sessions + "/s2/messages", FakeReply::text(500, "down"));
    // The space id would give the command a reason to contact the memory server before the pushes;
    // the empty request list below shows that this too waits until the Devin reads are done.
    const RunResult result = run({"--apply", "--space-id", "w1"});
    EXPECT_EQ(result.err, "error: Devin API returned 500: down\n");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(devin_targets(), (std::vector<std::string>{sessions + "?first=200", sessions + "/s1/messages?first=200",
                                                         sessions + "/s2/messages?first=200"}));
    // The first session was not pushed before the second one's messages failed.
    EXPECT_TRUE(memory.requests().empty());
}

// A refusal with nothing in its body ends its line with the status.
TEST_F(DevinSyncTest, AnEmptyRefusalEndsItsLineWithTheStatus) {
    devin.on("GET", "/v3/organizations/org%201/sessions", FakeReply::empty(503));
    const RunResult result = run({});
    EXPECT_EQ(result.code, 1);
    // No colon follows the status, unlike the line for a refusal that has a body, such as "500:
    // down".
    EXPECT_EQ(result.err, "error: Devin API returned 503\n");
}

TEST_F(DevinSyncTest, TheKeyNeverAppearsInAnError) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    devin.on("GET", sessions,
             FakeReply::text(401, "bad key " + kKey + "\nagain " + kKey + std::string(300, '.')));
    const RunResult result = run({});
    EXPECT_EQ(result.code, 1);
    // The line break in the body becomes a space, so the error stays on one line. The redacted
    // text takes 35 characters and 204 of the 300 dots follow it, which makes 239 characters
    // before the closing "...".
    EXPECT_EQ(result.err, "error: Devin API returned 401: bad key [redacted] again [redacted]" + std::string(204, '.') +
                              "...\n");
    EXPECT_EQ(result.err.find(kKey), std::string::npos);
}

// Every Devin request carries the key: a reply cut short inside it is refused with the parser's reason
// alone, never its quote of what it read last.
TEST_F(DevinSyncTest, AReplyCutInsideTheKeyIsNotQuoted) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    // The body stops inside a string value, after nine of the key's thirteen characters, so the
    // parser fails while it is holding part of the key.
    const std::string cut = R"({"items": [{"session_id": "s1", "devin_key": ")" + kKey.substr(0, 9);
    // Both output modes are run because each must report the error the same way: one line on
    // stderr and nothing on stdout.
    for (const bool json : {false, true}) {
        devin.on("GET", sessions, FakeReply::text(200, cut, "application/json"));
        const RunResult result = json ? run({"--json"}) : run({});
        EXPECT_EQ(result.code, 1) << json;
        EXPECT_EQ(result.err, "error: parsing the Devin API reply: [json.exception.parse_error.101] parse error at "
                              "line 1, column " + std::to_string(cut.size() + 1) +
                                  ": syntax error while parsing value - invalid string: missing closing quote\n")
            << json;
        EXPECT_EQ(result.out, "") << json;
        // Looks for the fragment, since the full key was never in the reply and a search for it
        // would prove nothing.
        EXPECT_EQ(result.err.find(kKey.substr(0, 9)), std::string::npos) << json;
    }
    EXPECT_TRUE(memory.requests().empty());
}

// A Devin API on this machine is reached directly, as the memory server is, whichever proxy variable
// is set: the proxy, which would see both keys in the clear, gets nothing.
TEST_F(DevinSyncTest, ALoopbackDevinApiGoesPastTheProxy) {
    const std::string sessions = "/v3/organizations/org%201/sessions";
    for (const std::vector<const char*>& names :
         std::vector<std::vector<const char*>>{{"http_proxy"},
                                               {"HTTP_PROXY"},
                                               {"ALL_PROXY"},
                                               {"all_proxy"},
                                               {"http_proxy", "ALL_PROXY", "HTTPS_PROXY"}}) {
        // Names the row in failure messages by its first variable, adding "and more" when several
        // are set.
        const std::string row = names.front() + std::string(names.size() > 1 ? " and more" : "");
        // New for each row, so its request and connection counts can be compared with zero
        // directly.
        FakeServer proxy;
        devin.on("GET", sessions + "/s1", FakeReply::json(200, {{"session_id", "s1"}}));
        devin.on("GET", sessions + "/s1/messages", FakeReply::json(200, user_messages("hello")));
        memory.on("POST", "/threads", FakeReply::json(200, Json::object()));
        memory.on("POST", "/threads/history-sync/completed", FakeReply::json(200, {{"id", "ev"}}));
        test::LineOptions line = options();
        MapEnv proxies;
        // The proxy goes both into the environment of the command and into the settings the
        // transport is built from, so neither way of learning about it is left out.
        for (const char* name : names) {
            proxies.set(name, proxy.base_url());
            line.env[name] = proxy.base_url();
        }
        // The proxy decision is made in the curl transport, so the routing transport, which hands
        // requests straight to the fake servers, could not show it.
        line.transport = std::make_shared<http::CurlTransport>(http::proxy_settings_from_env(proxies));
        // The fixture's servers keep their requests from row to row, so this row's share is
        // measured as a difference from the counts taken before the run.
        const std::size_t devin_before = devin.requests().size();
        const std::size_t pushes_before = memory.requests_to("POST", "/threads").size();
        const RunResult result = run({"--apply", "--session-id", "s1"}, line);
        EXPECT_EQ(result.err, "") << row;
        EXPECT_EQ(result.out, "Synced 1 Devin Cloud session(s); 0 failed.\n") << row;
        EXPECT_EQ(result.code, 0) << row;
        // The session and its messages, one request each.
        EXPECT_EQ(devin.requests().size() - devin_before, 2u) << row;
        EXPECT_EQ(devin.requests().back().header("Authorization"), "Bearer " + kKey) << row;
        EXPECT_EQ(memory.requests_to("POST", "/threads").size() - pushes_before, 1u) << row;
        EXPECT_EQ(proxy.requests().size(), 0u) << row;
        // Checked in addition to the requests, because a connection opened to the proxy without a
        // request being recorded would otherwise go unnoticed.
        EXPECT_EQ(proxy.connections(), 0) << row;
    }
}

// The API key in options() selects the cloud source, while --project belongs to a local sync. The
// two are refused together before the Devin API is contacted, and the message says which variable
// to unset.
TEST_F(DevinSyncTest, RefusesLocalOptions) {
    const RunResult result = run({"--project", "."});
    EXPECT_EQ(result.err,
              "error: Devin Cloud sync does not accept --project or --session-dir; unset DEVIN_API_KEY for local sync\n");
    EXPECT_TRUE(devin.requests().empty());
}

}  // namespace
}  // namespace tolv
