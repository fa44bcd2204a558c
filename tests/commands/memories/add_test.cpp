// `memories add` in process against the fake memory server: the body it sends and what it prints.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/http/curl_transport.h"
#include "core/http/proxy_settings.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Runs one command line against the fake server. The words go through unchanged, so callers write
// the verb themselves and put global switches such as --json in front of it. Environment and
// standard input are empty unless given.
RunResult run_add(FakeServer& server, std::vector<std::string> args, std::map<std::string, std::string> env = {},
                  std::string stdin_text = "") {
    test::RunOptions options;
    options.env = std::move(env);
    options.stdin_text = std::move(stdin_text);
    return test::run_against(server, args, options);
}

TEST(MemoryAddTest, SendsTheMinimalBodyWithTheDefaultSpaceAndKey) {
    FakeServer server;
    server.on("POST", "/memories", FakeReply::json(201, {{"memory", {{"id", "m1"}}}}));
    // The blanks around the key are there to be trimmed, while the blank inside the Space id must
    // survive: it travels in a JSON body and needs no URL encoding.
    const auto run =
        run_add(server, {"memories", "add", "hello"}, {{"TOLV_API_KEY", " k1 "}, {"TOLV_SPACE_ID", "a b"}});
    EXPECT_EQ(run.out, "Created: m1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    const auto request = server.only_request();
    EXPECT_EQ(request.path, "/memories");
    // The body is compared as text, which fixes the order of the members as well as the defaults,
    // such as the importance of 0.5.
    EXPECT_EQ(request.body,
              R"({"content":"hello","importance":0.5,"source":"cli","source_app":"cli","import_origin":"cli",)"
              R"("space_id":"a b"})");
    // The same trimmed key goes out in two headers, so a change to one of them must not lose the
    // other.
    EXPECT_EQ(request.header("Authorization"), "Bearer k1");
    EXPECT_EQ(request.header("X-TOLV-API-Key"), "k1");
}

// The look-up of the Space leaves its connection open and the write goes out on it. A server that
// hangs up on the write without answering gets it once, and the run fails as it would have on a
// fresh connection.
TEST(MemoryAddTest, AWriteOnAKeptConnectionThatEndsUnansweredIsSentOnce) {
    FakeServer server;
    // The innermost pair of braces is one Space object and the pair around it makes the list.
    // kept_alive matters: if this reply closed the connection, the write would open a fresh one
    // and the case under test would not arise.
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "s1"}, {"name", "S"}}}}}).kept_alive());
    server.on("POST", "/memories", FakeReply::hung_up(FakeReply::HangUp::Close));
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    // The test hands in a real curl transport of its own, without a proxy, so that both requests
    // of the run can share a connection.
    options.transport = std::make_shared<http::CurlTransport>(http::ProxySettings{});
    const auto run = test::run_line({"memories", "add", "probe one", "--space", "S"}, options);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    // The end of the message is libcurl's own wording for a connection that closed before a single
    // byte of the reply.
    EXPECT_EQ(run.err, "error: connecting to " + server.base_url() + " for /memories: Empty reply from server\n");
    const auto posts = server.requests_to("POST", "/memories");
    // The first post is indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].json()["content"], "probe one");
    // The command line gave only the name S; the id s1 can come only from the look-up.
    EXPECT_EQ(posts[0].json()["space_id"], "s1");
    // One look-up and one write: a second attempt at either would raise the count.
    EXPECT_EQ(server.requests().size(), 2u);
}

// A loopback server named with user info is reached directly: a proxy of the environment, which would
// connect to its own 127.0.0.1 and see the key, gets nothing.
TEST(MemoryAddTest, ALoopbackUrlWithUserInfoGoesPastTheProxy) {
    FakeServer server;
    // The proxy is a second fake server without any replies, there to record whatever reaches it
    // by mistake.
    FakeServer proxy;
    server.on("POST", "/memories", FakeReply::json(201, {{"memory", {{"id", "m1"}}}}));
    test::LineOptions options;
    options.env["TOLV_API_URL"] = "http://u:p@127.0.0.1:" + std::to_string(server.port());
    options.env["TOLV_API_KEY"] = "k1";
    options.env["http_proxy"] = proxy.base_url();
    // The transport is built here rather than by the command, so its proxy settings need their own
    // copy of the variable set in the options above.
    options.transport =
        std::make_shared<http::CurlTransport>(http::proxy_settings_from_env(MapEnv({{"http_proxy", proxy.base_url()}})));
    const auto run = test::run_line({"memories", "add", "probe one"}, options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Created: m1\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().header("X-TOLV-API-Key"), "k1");
    EXPECT_EQ(proxy.requests().size(), 0u);
    // A connection that was opened and dropped without a request would not appear among the
    // requests, so connections are counted too.
    EXPECT_EQ(proxy.connections(), 0);
}

TEST(MemoryAddTest, StdinContentLabelsAndSourceRange) {
    FakeServer server;
    server.on("POST", "/memories", FakeReply::json(201, {{"memory", {{"id", "m2"}}}}));
    // -l takes its value as one label, so "p,q" stays whole. --labels splits at commas, trims the
    // parts and drops the blank ones, so " r, ,s " gives r and s. The range tolerates blanks
    // around both numbers and a plus sign.
    const auto run = run_add(
        server,
        {"--json", "memories", "add", "--stdin", "-l", "p,q", "--labels", " r, ,s ", "--source-range", " 3 : +5 "}, {},
        "line\r\n\n");
    // The reply holds only an id, so the title falls back to an empty text, the unit type to null
    // and the action to "created".
    EXPECT_EQ(run.out,
              "{\n  \"success\": true,\n  \"id\": \"m2\",\n  \"action\": \"created\",\n  \"title\": \"\",\n"
              "  \"unit_type\": null\n}\n");
    EXPECT_EQ(run.code, 0);
    // The line feeds at the end of standard input are cut, both of them, but the carriage return
    // before them is content and stays.
    EXPECT_EQ(server.only_request().body,
              R"({"content":"line\r","importance":0.5,"source":"cli","source_app":"cli","import_origin":"cli",)"
              R"("labels":["p,q","r","s"],"source_message_indices":[3,4,5]})");
}

TEST(MemoryAddTest, EveryOptionInTheServersKeyOrder) {
    FakeServer server;
    server.on("POST", "/memories",
              FakeReply::json(200, {{"memory", {{"id", "m3"}, {"unit_type", "decision"}}}, {"action", "updated"}}));
    // The options come in a scrambled order, while the body below has a fixed one, so the order of
    // typing must not reach the server. The agent, host and app names carry blanks that have to be
    // trimmed, as does the origin from the environment.
    const auto run = run_add(server,
                             {"memories",
                              "add",
                              "body",
                              "--contribute",
                              "--space-id",
                              "s1",
                              "--when",
                              "past",
                              "--source-msg",
                              "msg-9",
                              "--source-range",
                              "12:12",
                              "--source-thread",
                              "th-1",
                              "--event-end",
                              "2024-02-01",
                              "--event-start",
                              "yesterday",
                              "--unit-type",
                              "decision",
                              "--labels",
                              "x",
                              "--title",
                              "",
                              "--id",
                              "fixed",
                              "--host-agent-id",
                              " host ",
                              "--source-app",
                              " app ",
                              "--agent-id",
                              " agent ",
                              "-s",
                              "mcp",
                              "-i",
                              "1"},
                             {{"TOLV_IMPORT_ORIGIN", " sync "}});
    // The title line appears although the title is empty, because the option was given.
    EXPECT_EQ(run.out, "Updated: m3\n  title: \n  type: decision\n  labels: x\n");
    EXPECT_EQ(run.code, 0);
    // The integer 1 is written as 1.0, since importance is a floating-point number. The range
    // 12:12 includes both ends and so yields one index. The empty title is sent rather than
    // dropped, and the source message id is nested under metadata.
    EXPECT_EQ(server.only_request().body,
              R"({"content":"body","importance":1.0,"source":"mcp","agent_id":"agent","source_app":"app",)"
              R"("host_agent_id":"host","import_origin":"sync","id":"fixed","title":"","labels":["x"],)"
              R"("unit_type":"decision","event_start":"yesterday","event_end":"2024-02-01",)"
              R"("source_thread_id":"th-1","source_message_indices":[12],"metadata":{"source_message_id":"msg-9"},)"
              R"("temporal_context":"past","space_id":"s1","contribution":{"act":"copy"}})");
}

TEST(MemoryAddTest, ProvenanceFromSourceAndEnvironment) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string provenance;  // the body between "source" and the end
    };
    // A given source also fills source_app and import_origin. An empty one is sent as it is, but
    // then source_app is left out and the origin returns to "cli". A blank --agent-id suppresses
    // the agent of the environment instead of falling back to it, while a blank TOLV_IMPORT_ORIGIN
    // counts as not set.
    const std::vector<Case> cases = {
        {{"--source", "mcp"}, {}, R"("source":"mcp","source_app":"mcp","import_origin":"mcp")"},
        {{"--source", ""}, {}, R"("source":"","import_origin":"cli")"},
        {{"--agent-id", " "},
         {{"TOLV_AGENT_ID", "env-agent"}},
         R"("source":"cli","source_app":"cli","import_origin":"cli")"},
        {{},
         {{"TOLV_AGENT_ID", " a "}, {"TOLV_HOST_AGENT_ID", "h"}, {"TOLV_IMPORT_ORIGIN", " "}},
         R"("source":"cli","agent_id":"a","source_app":"cli","host_agent_id":"h","import_origin":"cli")"},
    };
    for (const auto& c : cases) {
        // Each row gets a server of its own, so the single request examined below belongs to that
        // row.
        FakeServer server;
        server.on("POST", "/memories", FakeReply::json(201, {{"id", "m"}}));
        std::vector<std::string> args = {"memories", "add", "c"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = run_add(server, args, c.env);
        EXPECT_EQ(run.code, 0) << run.err;
        // The fragment is spliced between the fixed start and the closing brace, so an extra
        // member anywhere in the body fails the comparison.
        EXPECT_EQ(server.only_request().body, R"({"content":"c","importance":0.5,)" + c.provenance + "}")
            << testing::PrintToString(c.args);
    }
}

TEST(MemoryAddTest, RefusalsSendNothing) {
    const std::string types = "fact, preference, decision, plan, procedure, learning, context, event";
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string message;
    };
    // Some rows pin the order of the checks: a bad range is reported before a bad --when if both
    // are present. The range ends are inclusive, so 0:10000 stands for 10001 indices, one over the
    // limit. Unit types and --when values must match exactly, including letter case and blanks.
    const std::vector<Case> cases = {
        // The unit type is checked before standard input is read: this input is not UTF-8.
        {{"--stdin", "--unit-type", "Fact"}, "\xff", "invalid unit type: Fact. Expected one of: " + types},
        {{"x", "--unit-type", " fact"}, "", "invalid unit type:  fact. Expected one of: " + types},
        {{"--stdin"}, "\xff\n", "reading stdin: the input is not valid UTF-8"},
        {{}, "", "provide content as an argument or use --stdin"},
        {{"x", "--source-range", "3-5"}, "", "--source-range must be START:END (e.g. 12:18)"},
        {{"x", "--source-range", "ab:5"}, "", "--source-range START must be an integer (got 'ab')"},
        {{"x", "--source-range", "5:"}, "", "--source-range END must be an integer (got '')"},
        {{"x", "--source-range=-1:5"}, "", "--source-range indices must be non-negative"},
        {{"x", "--source-range", "5:3"}, "", "--source-range END (3) must be >= START (5)"},
        {{"x", "--source-range", "0:10000"}, "", "--source-range spans more than 10000 messages; narrow it"},
        {{"x", "--when", "Past"}, "", "invalid --when: Past. Expected one of: past, present, future, timeless"},
        {{"x", "--when", "Past", "--source-range", "x"}, "", "--source-range must be START:END (e.g. 12:18)"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        std::vector<std::string> args = {"memories", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // TOLV_SPACE is set for each row, and still no request may be recorded, so nothing this
        // setting might ask of the server can go out before the refusal.
        const auto run = run_add(server, args, {{"TOLV_SPACE", "Research"}}, c.stdin_text);
        EXPECT_EQ(run.err, "error: " + c.message + "\n") << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(server.requests().empty()) << testing::PrintToString(c.args);
    }
}

TEST(MemoryAddTest, EmptyContentIsSent) {
    // An empty argument, empty standard input and input made only of line feeds all count as
    // content that was given. The refusal for missing content is reserved for a line with neither
    // an argument nor --stdin.
    for (const auto& [args, stdin_text] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{{{"memories", "add", ""}, ""},
                                                                       {{"memories", "add", "--stdin"}, ""},
                                                                       {{"memories", "add", "--stdin"}, "\n\n"}}) {
        FakeServer server;
        server.on("POST", "/memories", FakeReply::json(201, {{"id", "m"}}));
        const auto run = run_add(server, args, {}, stdin_text);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(server.only_request().json()["content"], "");
    }
}

TEST(MemoryAddTest, ReplyRendering) {
    struct Case {
        Json reply;
        std::vector<std::string> args;
        std::string text;
        std::string json;
    };
    const std::vector<Case> cases = {
        {{{"memory", {{"id", "m1"}, {"unit_type", "decision"}, {"title", "T"}}}, {"action", "updated"}},
         {},
         "Updated: m1\n  type: decision\n",
         R"({"success":true,"id":"m1","action":"updated","title":"T","unit_type":"decision"})"},
        {{{"memory", {{"unit_type", "fact"}}}, {"memory_id", "m2"}, {"id", "other"}, {"action", "merged"}},
         {"--unit-type", "plan", "--title", "mine"},
         "Created: m2\n  title: mine\n",
         R"({"success":true,"id":"m2","action":"merged","title":"mine","unit_type":"fact"})"},
        {{{"memory", 7}, {"id", "m3"}, {"action", 5}},
         {"--unit-type", "plan", "-l", "a", "--labels", "b,c"},
         "Created: m3\n  type: plan\n  labels: a, b, c\n",
         R"({"success":true,"id":"m3","action":"created","title":"","unit_type":"plan"})"},
        {Json::object(),
         {},
         "Created: \n",
         R"({"success":true,"id":"","action":"created","title":"","unit_type":null})"},
        {{{"memory", {{"id", "m\x1b[31m"}}}},
         {},
         "Created: m\xEF\xBF\xBD[31m\n",
         R"({"success":true,"id":"m\u001b[31m","action":"created","title":"","unit_type":null})"},
    };
    for (const auto& c : cases) {
        // The reply is rendered in both forms, so a difference between the text and the JSON shows
        // up within one row.
        for (const bool json : {false, true}) {
            FakeServer server;
            server.on("POST", "/memories", FakeReply::json(201, c.reply));
            std::vector<std::string> args = {"memories", "add", "x"};
            if (json) {
                // --json belongs to the program rather than to the verb, so it is put before
                // "memories".
                args.insert(args.begin(), "--json");
            }
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto run = run_add(server, args);
            EXPECT_EQ(run.code, 0) << run.err;
            if (json) {
                // Parsing and dumping removes the indentation of the printed JSON, so the expected
                // values can be written compactly.
                EXPECT_EQ(Json::parse(run.out).dump(), c.json) << c.reply.dump();
            } else {
                EXPECT_EQ(run.out, c.text) << c.reply.dump();
            }
        }
    }
}

TEST(MemoryAddTest, ServerRefusalIsTheCommandsError) {
    FakeServer server;
    server.on("POST", "/memories", FakeReply::json(422, {{"detail", "content too long"}}));
    // Even with --json a failure is reported as plain text on the error stream, and standard
    // output stays empty for whoever parses it.
    const auto run = run_add(server, {"--json", "memories", "add", "x"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: /memories returned 422: content too long\n");
    EXPECT_EQ(run.code, 1);
}

// The indices `--source-range START:END` stands for, as the body carries them; "error: ..." for a
// refused range, which sends nothing.
std::string source_range_outcome(const std::string& range) {
    FakeServer server;
    // A refused range never collects the reply registered below, and that is an expected outcome
    // here.
    server.allow_unused_replies();
    server.on("POST", "/memories", FakeReply::json(201, {{"id", "m"}}));
    // The equals sign attaches the value, so a range such as "-1:5" is read as a value and not as
    // an option.
    const auto run = run_add(server, {"memories", "add", "x", "--source-range=" + range});
    if (run.code != 0) {
        EXPECT_TRUE(server.requests().empty()) << range;
        EXPECT_EQ(run.out, "") << range;
        return run.err.substr(0, run.err.size() - 1);  // without the line feed
    }
    const Json body = server.only_request().json();
    std::string shown;
    for (const auto& index : body["source_message_indices"]) {
        shown += (shown.empty() ? "" : ",") + std::to_string(index.get<std::int64_t>());
    }
    return shown;
}

TEST(MemoryAddSourceRangeTest, Ranges) {
    // Signs and leading zeros do not change a number: "-0" is 0 and passes the check for
    // negatives, and "007" is a decimal 7. The blanks trimmed around a number include Unicode ones
    // and tabs.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12:18", "12,13,14,15,16,17,18"},
        {" 3 : +5 ", "3,4,5"},
        {"\xE2\x80\x83"
         "007:7\t",
         "7"},  // an em space and leading zeros
        {"-0:0", "0"},
        {"0:0", "0"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(source_range_outcome(text), expected) << text;
    }
}

TEST(MemoryAddSourceRangeTest, Refusals) {
    // The split is at the first colon, so "1:2:3" has the END "2:3". A sign must touch its digits,
    // and the message quotes the part untrimmed. 9223372036854775808 is one more than a signed
    // 64-bit integer holds, so it is refused as not an integer. In the last row both numbers fit,
    // but END - START + 1 would overflow, and the span must be refused all the same.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12", "--source-range must be START:END (e.g. 12:18)"},
        {"", "--source-range must be START:END (e.g. 12:18)"},
        {"ab:5", "--source-range START must be an integer (got 'ab')"},
        {" + 1:5", "--source-range START must be an integer (got ' + 1')"},
        {":5", "--source-range START must be an integer (got '')"},
        {"1.0:5", "--source-range START must be an integer (got '1.0')"},
        {"9223372036854775808:9223372036854775809",
         "--source-range START must be an integer (got '9223372036854775808')"},
        {"5:", "--source-range END must be an integer (got '')"},
        {"1:2:3", "--source-range END must be an integer (got '2:3')"},
        {"1:+-2", "--source-range END must be an integer (got '+-2')"},
        {"1: x ", "--source-range END must be an integer (got ' x ')"},
        {"-1:5", "--source-range indices must be non-negative"},
        {"5:-1", "--source-range indices must be non-negative"},
        {"5:3", "--source-range END (3) must be >= START (5)"},
        {"0:10000", "--source-range spans more than 10000 messages; narrow it"},
        {"0:9223372036854775807", "--source-range spans more than 10000 messages; narrow it"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(source_range_outcome(text), "error: " + message) << text;
    }
}

TEST(MemoryAddSourceRangeTest, TenThousandIndicesAreTheLimit) {
    // Both ranges hold exactly 10000 indices, since 9999 - 0 + 1 = 10000. The second ends at the
    // largest signed 64-bit value, where a loop that steps past END before comparing would
    // overflow.
    for (const auto& [range, first] : std::vector<std::pair<std::string, std::int64_t>>{
             {"0:9999", 0}, {"9223372036854765808:9223372036854775807", 9223372036854765808LL}}) {
        FakeServer server;
        server.on("POST", "/memories", FakeReply::json(201, {{"id", "m"}}));
        const auto run = run_add(server, {"memories", "add", "x", "--source-range", range});
        ASSERT_EQ(run.code, 0) << run.err;
        const Json indices = server.only_request().json()["source_message_indices"];
        // The first and last elements are read next, which needs a list that is not empty.
        ASSERT_EQ(indices.size(), 10000u) << range;
        EXPECT_EQ(indices.front(), first) << range;
        EXPECT_EQ(indices.back(), first + 9999) << range;
    }
}

}  // namespace
}  // namespace tolv
