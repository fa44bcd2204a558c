// `threads triage` and `threads distill` in process against the fake server: which conversation text
// is sent, the verdict lines, the schedule request, and the empty-thread refusal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/threads/threads.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// Each call builds its own in-memory tree, so two calls in one test share the server and its
// request log but no files. Relying on the server's base URL and transport together keeps the
// command line under test on its normal path up to the HTTP layer.
RunResult run_distill(FakeServer& server, const std::vector<std::string>& args) {
    test::MemoryFileSystem fs;
    fs.add_file("/work/chat.txt", "user: from a file\n");
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and here the file ends right after it.
    // Reading the file as text therefore has to fail, which the input failure test needs.
    fs.add_file("/work/latin1.txt", "caf\xe9");
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.fs = &fs;
    return test::run_line(args, options);
}

// The flag goes in front of the command words, the place where the tests that spell out their
// whole line put it too. The list is taken by value, so the caller's words stay as they were.
std::vector<std::string> with_json(bool json, std::vector<std::string> args) {
    if (json) {
        args.insert(args.begin(), "--json");
    }
    return args;
}

// Each element covers one way a message can be shaped: complete with a line break inside, without
// a role, with content that is not a string, and not an object at all. The two titles differ so
// that a test can tell which one was taken.
const Json kStored = Json::parse(R"({
  "thread": {"thread_id": "T", "title": "Plans"},
  "title": "older shape",
  "messages": [{"role": "user", "content": "a\nb"}, {"content": "x"}, {"role": "assistant", "content": 5}, 7]
})");
// The text follows kStored element by element. A missing role becomes "unknown", content that is
// not a string becomes empty, and the bare 7 still gets its own "unknown: " entry instead of being
// dropped. Entries are joined by a blank line, with nothing after the last one.
const std::string kTranscript = "user: a\nb\n\nunknown: x\n\nassistant: \n\nunknown: ";

// The expected body goes through the same JSON writer, so quotes and line breaks are escaped alike
// and the tests can compare raw text. An additional key in the request would make that comparison
// fail.
std::string triage_body(const std::string& conversation) {
    return Json({{"thread_content", conversation}}).dump();
}

TEST(ThreadTranscriptTest, OneLinePerMessageWithABlankLineBetween) {
    // This borrows the array stored inside kStored without a copy, and throws if "messages" is not
    // an array.
    const auto& messages = kStored.at("messages").get_ref<const Json::array_t&>();
    EXPECT_EQ(thread_transcript_text(messages), kTranscript);
    // With no messages there is no separator either, so the result is the empty string.
    EXPECT_EQ(thread_transcript_text({}), "");
}

// The order of preference is --content, then --file, then the stored thread. Each row gets a new
// server, so the request counts below belong to that row alone.
TEST(ThreadsTriageTest, TheFirstGivenSourceIsSent) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "threads triage"
        std::string conversation;
        bool looks_up;
    };
    // What counts is that an option was given, not that it holds text: the second row passes an
    // empty -c along with an id and a file, and the empty string is sent. The last id contains a
    // slash, which has to travel as %2F to stay one path segment.
    const std::vector<Case> cases = {
        {"content", {"-c", "hello"}, "hello", false},
        {"content wins over the id and the file", {"T", "-c", "", "-f", "/work/chat.txt"}, "", false},
        {"the file wins over the id", {"T", "-f", "/work/chat.txt"}, "user: from a file\n", false},
        {"the stored thread", {"a/b"}, kTranscript, true},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // Only the row that names nothing but an id needs a stored thread to be served.
        if (c.looks_up) {
            server.on("GET", "/threads/a%2Fb", FakeReply::json(200, kStored));
        }
        server.on("POST", "/memories/distill/triage",
                  FakeReply::json(200, {{"should_distill", true}, {"reason", "ok"}}));
        const auto result = run_distill(server, [&] {
            std::vector<std::string> args = {"threads", "triage"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            return args;
        }());
        ASSERT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, "Worth distilling \u2014 ok\n") << c.what;
        const auto posts = server.requests_to("POST", "/memories/distill/triage");
        // The check has to stop the test here, since posts[0] is read next.
        ASSERT_EQ(posts.size(), 1u) << c.what;
        EXPECT_EQ(posts[0].body, triage_body(c.conversation)) << c.what;
        // Counting every request also catches a needless lookup whose answer was then ignored: a
        // row with its own text allows the one POST, the stored thread allows a GET as well.
        EXPECT_EQ(server.requests().size(), c.looks_up ? 2u : 1u) << c.what;
        if (c.looks_up) {
            EXPECT_EQ(server.requests()[0].target, "/threads/a%2Fb") << c.what;
        }
    }
}

// Only the JSON value true is a positive verdict. The string "true" and a missing key both read as
// not worth distilling, and a reason that is missing or not a string prints as nothing after the
// dash.
TEST(ThreadsTriageTest, VerdictsAndTheReplyAsReceived) {
    struct Case {
        Json reply;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{"should_distill", "true"}, {"reason", "too short"}, {"score", 0.2}}, "Not worth distilling \u2014 too short\n"},
        {Json::object(), "Not worth distilling \u2014 \n"},
        {{{"should_distill", true}, {"reason", 3}}, "Worth distilling \u2014 \n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/memories/distill/triage", FakeReply::json(200, c.reply));
        const auto text = run_distill(server, {"threads", "triage", "-c", "x"});
        EXPECT_EQ(text.code, 0);
        EXPECT_EQ(text.out, c.text);
        // The same registered reply answers this second run, so the text and JSON forms are
        // checked against one verdict.
        const auto json = run_distill(server, {"--json", "threads", "triage", "-c", "x"});
        EXPECT_EQ(json.code, 0);
        // JSON mode passes on the server's object instead of the command's reading of it: "true"
        // stays a string here and the score, which the text form leaves out, is still present.
        EXPECT_EQ(Json::parse(json.out), c.reply);
    }
}

// Each of these inputs is refused with exit code 1, a message on standard error and nothing on
// standard output.
TEST(ThreadsTriageTest, InputFailures) {
    struct Case {
        std::vector<std::string> args;  // after "threads triage"
        std::string err;
    };
    // A blank id is not the same as no id. With no arguments the command asks for a source, while
    // " " is taken as the thread id and then refused with its own wording.
    const std::vector<Case> cases = {
        {{}, "error: provide a thread id, --content, or --file\n"},
        {{"-f", "/work/gone.txt"}, "error: reading /work/gone.txt: No such file or directory\n"},
        {{"-f", "/work/latin1.txt"}, "error: reading /work/latin1.txt: stream did not contain valid UTF-8\n"},
        {{" "}, "Invalid Input: No thread ID provided\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        std::vector<std::string> args = {"threads", "triage"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = run_distill(server, args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        // The refusal has to come before any network traffic, so even the blank id must not lead
        // to a lookup.
        EXPECT_TRUE(server.requests().empty());
    }
}

// The thread is fetched first because the schedule request carries its title. Both replies must be
// registered, as the command depends on them in turn.
TEST(ThreadsDistillTest, SchedulesWithTheThreadTitleAndType) {
    FakeServer server;
    server.on("GET", "/threads/a%2Fb", FakeReply::json(200, kStored));
    server.on("POST", "/memories/distill/schedule", FakeReply::json(200, {{"task_id", "task-1"}, {"enqueued", true}}));
    // The id is encoded in the lookup path but appears as typed, "a/b", in the schedule body and
    // in the printed line. The value given with -l does not appear in the body expected below.
    const auto result = run_distill(server, {"threads", "distill", "a/b", "-t", "kdiredava_graph", "-l", "expert"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "Queued background distillation for a/b\n  task_id=task-1 (memories appear once the task runs)\n");
    const auto requests = server.requests();
    // Exactly two requests are allowed, so without --triage no verdict is asked for. This must
    // hold before the entries are read by index.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method + " " + requests[0].target, "GET /threads/a%2Fb");
    EXPECT_EQ(requests[1].path, "/memories/distill/schedule");
    // The raw text is compared, which fixes the order of the keys. The title is "Plans" from the
    // nested thread object and not the top-level "older shape".
    EXPECT_EQ(requests[1].body, R"({"thread_id":"a/b","thread_title":"Plans","distillation_type":"kdiredava_graph"})");
}

// The title is looked for inside "thread" first, then at the top level, and ends as an empty
// string when neither has one. A nested title that is not a string, such as 4, counts as missing
// and lets the top-level one through.
TEST(ThreadsDistillTest, TheTitleFallsBackToTheTopLevel) {
    struct Case {
        Json stored;
        std::string title;
    };
    // One message with empty content is enough: a thread is refused for having no messages, not
    // for having no words.
    const Json messages = {{{"role", "user"}, {"content", ""}}};
    const std::vector<Case> cases = {
        {{{"title", "Top"}, {"messages", messages}}, "Top"},
        {{{"thread", {{"title", 4}}}, {"title", "Top"}, {"messages", messages}}, "Top"},
        {{{"thread", Json::object()}, {"messages", messages}}, ""},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/threads/T", FakeReply::json(200, c.stored));
        server.on("POST", "/memories/distill/schedule", FakeReply::json(200, {{"enqueued", true}}));
        const auto result = run_distill(server, {"--json", "threads", "distill", "T"});
        EXPECT_EQ(result.code, 0) << result.err;
        // Using at(0) turns a missing schedule request into an exception that fails the test,
        // instead of a read past the end of the list.
        EXPECT_EQ(Json::parse(server.requests_to("POST", "/memories/distill/schedule").at(0).body).at("thread_title"),
                  c.title);
        EXPECT_EQ(Json::parse(result.out).dump(), R"({"enqueued":true})");
    }
}

// A "messages" value that is not an array is treated like an empty array. Both forms must be
// refused after the lookup and before anything else is sent.
TEST(ThreadsDistillTest, AnEmptyThreadIsRefused) {
    for (const Json& stored : {Json{{"thread", {{"title", "T"}}}, {"messages", Json::array()}},
                               Json{{"messages", "none"}}}) {
        FakeServer server;
        server.on("GET", "/threads/T%201", FakeReply::json(200, stored));
        // This run asks for triage and the next one does not, yet the thread is refused in both,
        // so the check for messages comes ahead of the verdict.
        const auto text = run_distill(server, {"threads", "distill", "T 1", "--triage"});
        EXPECT_EQ(text.code, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "Empty Thread: No messages in T 1\n");
        const auto json = run_distill(server, {"--json", "threads", "distill", "T 1"});
        EXPECT_EQ(json.code, 1);
        EXPECT_EQ(json.err, "");
        // In JSON mode the refusal itself is the output: it goes to standard output, standard
        // error stays empty, and the exit code is still 1.
        EXPECT_EQ(json.out, "{\n  \"error\": \"empty_thread\",\n  \"thread_id\": \"T 1\"\n}\n");
        // Two runs make two requests, one lookup each. A triage or schedule call from either run
        // would raise the count.
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

// With --triage the stored thread's transcript is sent for a verdict, and the schedule follows
// only if that verdict is true. A skip is a normal outcome, so each row expects exit code 0.
TEST(ThreadsDistillTest, TriageFirst) {
    struct Case {
        const char* what;
        bool json;
        Json verdict;
        bool schedules;
        std::string out;
    };
    // The schedule reply has no task id, so the text form prints "?" in its place. In JSON mode a
    // passed verdict leaves no trace and only the schedule reply is printed, while a skip prints
    // an object made by the command. As in plain triage, "yes" and a missing verdict both mean no.
    const std::vector<Case> cases = {
        {"passed", false, {{"should_distill", true}, {"reason", "rich"}}, true,
         "Triage passed \u2014 rich\nQueued background distillation for T\n"
         "  task_id=? (memories appear once the task runs)\n"},
        {"passed, json", true, {{"should_distill", true}, {"reason", "rich"}}, true, "{\n  \"enqueued\": true\n}\n"},
        {"skipped", false, {{"should_distill", "yes"}, {"reason", "thin"}}, false, "Skipped \u2014 thin\n"},
        {"skipped, json", true, {{"reason", "thin"}}, false,
         "{\n  \"skipped\": true,\n  \"reason\": \"thin\",\n  \"thread_id\": \"T\"\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/threads/T", FakeReply::json(200, kStored));
        server.on("POST", "/memories/distill/triage", FakeReply::json(200, c.verdict));
        // For a skipped row no schedule reply is set up, so its expected output rests on the
        // verdict alone.
        if (c.schedules) {
            server.on("POST", "/memories/distill/schedule", FakeReply::json(200, {{"enqueued", true}}));
        }
        const auto result = run_distill(server, with_json(c.json, {"threads", "distill", "T", "--triage"}));
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(server.requests_to("POST", "/memories/distill/triage").at(0).body, triage_body(kTranscript))
            << c.what;
    }
}

// A schedule the server did not enqueue leaves nothing to wait for: the command failed.
TEST(ThreadsDistillTest, NotEnqueuedFails) {
    // An explicit false and a missing "enqueued" both count as not enqueued. The second reply also
    // has a numeric task id.
    for (const Json& reply : {Json{{"task_id", "t9"}, {"enqueued", false}}, Json{{"task_id", 9}}}) {
        FakeServer server;
        server.on("GET", "/threads/T", FakeReply::json(200, kStored));
        server.on("POST", "/memories/distill/schedule", FakeReply::json(200, reply));
        const auto text = run_distill(server, {"threads", "distill", "T"});
        EXPECT_EQ(text.code, 1);
        // Only a string is shown as the task id, so 9 is printed as "?".
        const std::string task = reply.at("task_id").is_string() ? "t9" : "?";
        EXPECT_EQ(text.out, "Distillation NOT enqueued for T (background scheduler is not running)\n  task_id=" +
                                task + "\n");
        const auto json = run_distill(server, {"--json", "threads", "distill", "T"});
        // JSON mode prints the server's reply unchanged, so a script has to look at the exit code
        // or at "enqueued" to notice the failure.
        EXPECT_EQ(json.code, 1);
        EXPECT_EQ(Json::parse(json.out), reply);
    }
}

// Without a verdict the command must neither assume a pass nor report a skip: it ends with an
// error and schedules nothing.
TEST(ThreadsDistillTest, AFailedTriageStopsBeforeTheSchedule) {
    FakeServer server;
    server.on("GET", "/threads/T", FakeReply::json(200, kStored));
    server.on("POST", "/memories/distill/triage", FakeReply::json(502, {{"detail", "model down"}}));
    const auto result = run_distill(server, {"threads", "distill", "T", "--triage"});
    EXPECT_EQ(result.code, 1);
    // The line is put together from the request path, the status and the "detail" text of the
    // reply.
    EXPECT_EQ(result.err, "error: /memories/distill/triage returned 502: model down\n");
    EXPECT_TRUE(server.requests_to("POST", "/memories/distill/schedule").empty());
}

}  // namespace
}  // namespace tolv
