// `threads create` and `threads append` in process against the fake server: the bodies they send (keys
// in order), the generated thread id, the inputs they refuse before any request, and the summaries.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "support/manual_clock.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// In process over the server's transport, on a manual clock (1768471200 s) and an in-memory tree
// holding /data/chat.md and a link to it.
RunResult run_create(FakeServer& server, const std::vector<std::string>& args) {
    // The clock and tree are locals that options holds by pointer, which works because run_line
    // finishes before they go out of scope. Each call builds fresh ones, so runs within a test
    // share nothing but the server, and a generated id carries the same seconds in all of them.
    test::ManualClock clock;
    test::MemoryFileSystem fs;
    fs.add_file("/data/chat.md", "# chat\n");
    fs.add_symlink("/home/me/link.md", "/data/chat.md");
    // Relative paths on the command line start here, so "link.md" means /home/me/link.md, which
    // the link added above leads to /data/chat.md.
    fs.set_current_dir("/home/me");
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.clock = &clock;
    options.fs = &fs;
    return test::run_line(args, options);
}

// Takes head by value, so the append works on its own copy and the caller's list stays as it was.
// The tail goes last: {"threads", "create"} with {"-t", "T"} gives threads create -t T.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(ThreadsCreateTest, OneUserMessageWithAGeneratedId) {
    FakeServer server;
    // The reply nests the id and title under "thread", and the summary's count is the length of
    // the "messages" array, here 1.
    server.on("POST", "/threads",
              FakeReply::json(200, {{"thread", {{"thread_id", "cli-1768471200-ba7816"}, {"title", "abc"}}},
                                    {"messages", {{{"role", "user"}}}}}));
    const auto result = run_create(server, {"threads", "create", "-t", "abc", "-c", "hello"});
    // An ASSERT rather than an EXPECT: after a failed run there may be no request for the checks
    // below to look at.
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Created: cli-1768471200-ba7816\n  title: abc\n  messages: 1\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.path, "/threads");
    // Compared as raw text, not as parsed JSON, so that a change in key order fails the test. With
    // no --source the body says "cli", and with no --space-id there is no space_id key at all.
    EXPECT_EQ(request.body,
              R"({"thread_id":"cli-1768471200-ba7816","title":"abc","messages":[{"role":"user","content":"hello"}],)"
              R"("source":"cli"})");
}

TEST(ThreadsCreateTest, BodiesForEachInput) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "threads create"
        std::string body;
    };
    // The id is trimmed, so "  my id " is sent as "my id", while the source " x " keeps its
    // blanks. An empty -c still counts as content, and so does an empty array for -m. The
    // generated id is "cli-", the clock's seconds and six characters that follow the title: ba7816
    // for "abc" in the test above, e3b0c4 for an empty one here. Elements of -m need the keys role
    // and content but not particular types, which is why a role of 5 and a null content go
    // through.
    const std::vector<Case> cases = {
        {"trimmed id, source as typed, the Space last",
         {"-t", "T", "--id", "  my id ", "-c", "", "-s", " x ", "--space-id", "S"},
         R"({"thread_id":"my id","title":"T","messages":[{"role":"user","content":""}],"source":" x ",)"
         R"("space_id":"S"})"},
        {"a blank id is generated from an empty title",
         {"-t", "", "--id", "   ", "-c", "hi"},
         R"({"thread_id":"cli-1768471200-e3b0c4","title":"","messages":[{"role":"user","content":"hi"}],)"
         R"("source":"cli"})"},
        {"messages win over content and are sent unchanged",
         {"-t", "T", "--id", "i", "-c", "ignored", "-m", R"([{"role":5,"content":null,"extra":[1]}])"},
         R"({"thread_id":"i","title":"T","messages":[{"role":5,"content":null,"extra":[1]}],"source":"cli"})"},
        {"an empty array", {"-t", "T", "--id", "i", "-m", "[]"},
         R"({"thread_id":"i","title":"T","messages":[],"source":"cli"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // An empty object is enough for exit code 0, since nothing in the reply is required; this
        // test looks at the request alone.
        server.on("POST", "/threads", FakeReply::json(200, Json::object()));
        const auto result = run_create(server, with({"--json", "threads", "create"}, c.args));
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(server.only_request().body, c.body) << c.what;
    }
}

TEST(ThreadsCreateTest, SummaryFallsBackToWhatWasSent) {
    FakeServer server;
    // A "messages" that is a string cannot be counted, so the summary says 0 and not the one
    // message that was sent. The id and title are absent from the reply and come from the request.
    server.on("POST", "/threads", FakeReply::json(200, {{"messages", "not an array"}}));
    const auto text = run_create(server, {"threads", "create", "-t", "Title", "--id", "t1", "-c", "x"});
    EXPECT_EQ(text.out, "Created: t1\n  title: Title\n  messages: 0\n");
    const auto json = run_create(server, {"--json", "threads", "create", "-t", "Title", "--id", "t1", "-c", "x"});
    // Raw text again, which fixes the two-space indent as well as the key order. Without
    // --space-id the result names the Space "default", though the request leaves the key out.
    EXPECT_EQ(json.out,
              "{\n  \"success\": true,\n  \"id\": \"t1\",\n  \"title\": \"Title\",\n  \"messages\": 0,\n"
              "  \"space_id\": \"default\"\n}\n");
    const auto spaced = run_create(server, {"--json", "threads", "create", "-t", "T", "--id", "t1", "-c", "x",
                                     "--space-id", "S"});
    EXPECT_EQ(Json::parse(spaced.out).at("space_id"), "S");
}

TEST(ThreadsCreateTest, RefusalsBeforeAnyRequest) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "threads create -t T"
        std::string text;
        std::string json;
    };
    // Messages are numbered from 0: in the second array refused here the string "b" is at index 1,
    // hence "Message 1". An object that wraps an array is refused too, since the top level itself
    // must be the array.
    const std::vector<Case> cases = {
        {"no content", {}, "Missing Content: Provide --content, --messages, or --file\n",
         R"({"error":"missing_content","message":"Provide --content, --messages, or --file"})"},
        {"not an array", {"-m", R"({"messages":[]})"}, "Invalid Messages JSON: Must be a JSON array\n",
         R"({"error":"invalid_messages","message":"Must be a JSON array"})"},
        {"an element that is not an object", {"-m", R"([{"role":"user","content":"a"},"b"])"},
         "Invalid Messages JSON: Message 1 must be an object\n",
         R"({"error":"invalid_messages","message":"Message 1 must be an object"})"},
        {"an element without content", {"-m", R"([{"role":"user"}])"},
         "Invalid Messages JSON: Message 0 missing 'role' or 'content'\n",
         R"({"error":"invalid_messages","message":"Message 0 missing 'role' or 'content'"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // No route is registered on this server, because none of these runs should get as far as
        // sending.
        const auto text = run_create(server, with({"threads", "create", "-t", "T"}, c.args));
        EXPECT_EQ(text.code, 1) << c.what;
        EXPECT_EQ(text.out, "") << c.what;
        EXPECT_EQ(text.err, c.text) << c.what;
        const auto json = run_create(server, with({"--json", "threads", "create", "-t", "T"}, c.args));
        EXPECT_EQ(json.code, 1) << c.what;
        // The two modes use opposite streams for these refusals: text goes to stderr with stdout
        // empty, JSON goes to stdout with stderr empty. Both exit with 1.
        EXPECT_EQ(json.err, "") << c.what;
        // Parsing and dumping again drops the indentation, so the expected value can be written on
        // one line.
        EXPECT_EQ(Json::parse(json.out).dump(), c.json) << c.what;
        EXPECT_TRUE(server.requests().empty()) << c.what;
    }
    FakeServer server;
    const auto broken = run_create(server, {"threads", "create", "-t", "T", "-m", "[1,"});
    EXPECT_EQ(broken.code, 1);
    // rfind with position 0 can match at the very start only, which makes this a "starts with"
    // check. The parser's own wording after the prefix is left open.
    EXPECT_EQ(broken.err.rfind("Invalid Messages JSON: ", 0), 0u) << broken.err;
    // The prefix with a bare newline is the shortest possible output, so a longer one proves that
    // some reason was printed.
    EXPECT_GT(broken.err.size(), std::string("Invalid Messages JSON: \n").size());
    EXPECT_TRUE(server.requests().empty());
}

TEST(ThreadsCreateTest, FromAFileTheServerReads) {
    FakeServer server;
    server.on("POST", "/threads/from-file",
              FakeReply::json(200, {{"success", true}, {"thread_id", "t9"}, {"message_count", 4}}));
    // The file wins over both other inputs. "{broken" would be refused if it were parsed, so exit
    // code 0 shows that -m is skipped when -f is given.
    const auto result = run_create(server, {"threads", "create", "-t", "T", "-f", "link.md", "-m", "{broken", "-c", "x",
                                     "--space-id", "S"});
    ASSERT_EQ(result.code, 0) << result.err;
    // The id and count come from the reply, the latter from "message_count" on this route, not
    // from an array. The reply has no title, so the one typed is shown.
    EXPECT_EQ(result.out, "Created: t9\n  title: T\n  messages: 4\n");
    // The path is sent absolute and with the link resolved, and the content of the file is not
    // sent. The format defaults to "auto", and this body has neither a thread_id nor a source.
    EXPECT_EQ(server.only_request().body,
              R"({"file_path":"/data/chat.md","format":"auto","title":"T","space_id":"S"})");

    FakeServer odd;
    // A count of 2.0 is a floating-point value, not an integer, and so becomes 0. No id was sent
    // on this route, so there is none to fall back to and the line stays blank. A title in the
    // reply wins over the typed "T".
    odd.on("POST", "/threads/from-file", FakeReply::json(200, {{"message_count", 2.0}, {"title", "Server title"}}));
    const auto fallback = run_create(odd, {"threads", "create", "-t", "T", "-f", "/data/chat.md"});
    EXPECT_EQ(fallback.out, "Created: \n  title: Server title\n  messages: 0\n");
}

TEST(ThreadsCreateTest, AMissingFileFailsBeforeAnyRequest) {
    FakeServer server;
    const auto result = run_create(server, {"--json", "threads", "create", "-t", "T", "-f", "gone.md"});
    EXPECT_EQ(result.code, 1);
    // Unlike missing content, a missing file is reported as plain text on stderr even with --json,
    // and it names the path as it was typed.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: file not found: gone.md\n");
    EXPECT_TRUE(server.requests().empty());
}

// A reply that says the create failed is not reported as created.
TEST(ThreadsCreateTest, ASuccessOfFalseIsAFailure) {
    FakeServer server;
    // The status is 200, so it is the "success" field alone that turns this reply into a failure.
    server.on("POST", "/threads/from-file",
              FakeReply::json(200, {{"success", false}, {"message", "unsupported format"}}));
    const auto text = run_create(server, {"threads", "create", "-t", "T", "-f", "/data/chat.md"});
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "error: unsupported format\n");
    const auto json = run_create(server, {"--json", "threads", "create", "-t", "T", "-f", "/data/chat.md"});
    EXPECT_EQ(json.code, 1);
    // On failure the JSON result keeps its usual keys, filled with the fallbacks (empty id, typed
    // title, 0 messages), and adds the server's message at the end.
    EXPECT_EQ(Json::parse(json.out).dump(),
              R"({"success":false,"id":"","title":"T","messages":0,"space_id":"default","message":"unsupported format"})");

    FakeServer plain;
    // The same rule holds for POST /threads. With no message in the reply, the error falls back to
    // a fixed sentence.
    plain.on("POST", "/threads", FakeReply::json(200, {{"success", false}}));
    const auto unexplained = run_create(plain, {"threads", "create", "-t", "T", "-c", "x"});
    EXPECT_EQ(unexplained.code, 1);
    EXPECT_EQ(unexplained.err, "error: the server did not create the thread\n");
}

TEST(ThreadsAppendTest, BodiesForEachInput) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "threads append"
        std::string path;
        std::string body;
    };
    // The id is encoded as a single path segment: the slash in "a/b c" becomes %2F and the blank
    // %20, and ".." becomes %2E%2E so that it cannot be taken for the parent path. The expected
    // count is passed on as given, even -3. Options that belong to an input not used, such as
    // --format with -m or -r with -f, leave no trace in the body.
    const std::vector<Case> cases = {
        {"dedupe and idempotency options",
         {"a/b c", "-c", "hi", "-r", "assistant", "--idempotency-key", "k1", "--expected-message-count=-3"},
         "/threads/a%2Fb%20c/append",
         R"({"deduplicate":true,"idempotency_key":"k1","expected_message_count":-3,)"
         R"("messages":[{"role":"assistant","content":"hi"}]})"},
        {"no dedupe, messages win over content",
         {"T", "--no-deduplicate", "-m", R"([{"role":"user","content":"a"}])", "-c", "x", "--format", "md"},
         "/threads/T/append",
         R"({"deduplicate":false,"messages":[{"role":"user","content":"a"}]})"},
        {"a file wins and its messages are not parsed",
         {"..", "-f", "/home/me/link.md", "-m", "{broken", "--format", "markdown", "-r", "system"},
         "/threads/%2E%2E/append",
         R"({"deduplicate":true,"file_path":"/data/chat.md","format":"markdown"})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The route is registered under the encoded path, so the request has to arrive in that
        // form to be answered.
        server.on("POST", c.path, FakeReply::json(200, {{"messages_added", 1}, {"total_messages", 5}}));
        const auto result = run_create(server, with({"threads", "append"}, c.args));
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        // The summary shows the id as typed, not encoded. This relies on args[0] being the id in
        // each case.
        EXPECT_EQ(result.out, "Appended: " + c.args[0] + "\n  added: 1, total: 5\n") << c.what;
        const auto request = server.only_request();
        EXPECT_EQ(request.path, c.path) << c.what;
        EXPECT_EQ(request.body, c.body) << c.what;
    }
}

TEST(ThreadsAppendTest, ResultWithDefaults) {
    struct Case {
        Json reply;
        std::string text;
        std::string json;
    };
    // Integers are taken as they are, even -3, while 1.0 and 7.5 count as absent and give 0.
    // "append_mode" is copied whatever its type, so 3 stays 3, and it is null when missing. A
    // "success" of "no" is a string, not the boolean false, and does not make the append a
    // failure.
    const std::vector<Case> cases = {
        {Json::object(), "Appended: T\n  added: 0, total: 0\n",
         R"({"success":true,"id":"T","messages_added":0,"total_messages":0,"deduplicate":true,"append_mode":null})"},
        {{{"success", "no"}, {"messages_added", 2}, {"total_messages", -3}, {"append_mode", "checkpointed"}},
         "Appended: T\n  added: 2, total: -3\n",
         R"({"success":true,"id":"T","messages_added":2,"total_messages":-3,"deduplicate":true,)"
         R"("append_mode":"checkpointed"})"},
        {{{"messages_added", 1.0}, {"total_messages", 7.5}, {"append_mode", 3}}, "Appended: T\n  added: 0, total: 0\n",
         R"({"success":true,"id":"T","messages_added":0,"total_messages":0,"deduplicate":true,"append_mode":3})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("POST", "/threads/T/append", FakeReply::json(200, c.reply));
        const auto text = run_create(server, {"threads", "append", "T", "-c", "x"});
        EXPECT_EQ(text.code, 0) << text.err;
        EXPECT_EQ(text.out, c.text);
        const auto json = run_create(server, {"--json", "threads", "append", "T", "-c", "x"});
        EXPECT_EQ(Json::parse(json.out).dump(), c.json);
    }
}

TEST(ThreadsAppendTest, ASuccessOfFalseIsAFailure) {
    FakeServer server;
    server.on("POST", "/threads/T/append",
              FakeReply::json(200, {{"success", false}, {"detail", "checkpoint mismatch"}, {"total_messages", 4}}));
    const auto text = run_create(server, {"threads", "append", "T", "-c", "x"});
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "error: checkpoint mismatch\n");
    // With --no-deduplicate the result must echo false, which shows that the field follows the
    // option and not a constant. The total of 4 from the reply is kept although the append failed.
    const auto json = run_create(server, {"--json", "threads", "append", "T", "-c", "x", "--no-deduplicate"});
    EXPECT_EQ(json.code, 1);
    EXPECT_EQ(Json::parse(json.out).dump(),
              R"({"success":false,"id":"T","messages_added":0,"total_messages":4,"deduplicate":false,)"
              R"("append_mode":null,"message":"checkpoint mismatch"})");
}

TEST(ThreadsAppendTest, RefusalsBeforeAnyRequest) {
    // One server without routes serves all the runs below, so the single check at the end covers
    // each of them.
    FakeServer server;
    const auto missing = run_create(server, {"threads", "append", "T", "--no-deduplicate"});
    EXPECT_EQ(missing.code, 1);
    // The options are listed in another order than for create, which names --content first.
    EXPECT_EQ(missing.err, "Missing Content: Provide --messages, --content, or --file\n");
    const auto missing_json = run_create(server, {"--json", "threads", "append", "T"});
    EXPECT_EQ(missing_json.code, 1);
    EXPECT_EQ(Json::parse(missing_json.out).dump(),
              R"({"error":"missing_content","message":"Provide --messages, --content, or --file"})");
    const auto invalid = run_create(server, {"threads", "append", "T", "-m", "{}"});
    EXPECT_EQ(invalid.code, 1);
    EXPECT_EQ(invalid.err, "Invalid Messages JSON: Must be a JSON array\n");
    const auto no_file = run_create(server, {"threads", "append", "T", "-f", "/nowhere"});
    EXPECT_EQ(no_file.code, 1);
    EXPECT_EQ(no_file.err, "error: file not found: /nowhere\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST(ThreadsAppendTest, AServerRefusalIsTheRequestsError) {
    FakeServer server;
    server.on("POST", "/threads/T/append",
              FakeReply::json(409, {{"detail", "expected 3 messages"}, {"error_code", "checkpoint_conflict"}}));
    const auto result = run_create(server, {"threads", "append", "T", "-c", "x", "--expected-message-count", "3"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    // An HTTP error status takes another path than a "success" of false: the message names the
    // path and the status before the detail, and "error_code" is not shown.
    EXPECT_EQ(result.err, "error: /threads/T/append returned 409: expected 3 messages\n");
}

}  // namespace
}  // namespace tolv
