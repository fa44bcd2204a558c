// `threads import` of one conversation in process against the fake server: the body it sends for a
// file, JSON messages or standard input (keys in order, provenance last), its refusals before any
// request, and the report of the server's results.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"
#include "core/file_system.h"
#include "core/http/curl_transport.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::RunResult;

// In process over the server's transport on an in-memory tree (the current folder /work).
RunResult run_import(FakeServer& server, const std::vector<std::string>& args, test::MemoryFileSystem& fs,
              std::string stdin_text = "", std::map<std::string, std::string> env = {}) {
    // The tests name files such as "chat.JSON" without a folder, and this is what they resolve
    // against. The tree belongs to the caller, who fills it before the call.
    fs.set_current_dir("/work");
    test::LineOptions options;
    options.env = std::move(env);
    // Set after the caller's environment has been moved in, so the server's address wins over an
    // entry of the same name.
    options.env["TOLV_API_URL"] = server.base_url();
    options.transport = server.transport();
    options.fs = &fs;
    options.stdin_text = std::move(stdin_text);
    return test::run_line(args, options);
}

// Joins the fixed command words and a row's own arguments. The head is a copy, so a row can be
// reused for a second run.
std::vector<std::string> with_words(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Json kImported = {{"results", {{{"success", true}, {"thread_id", "t1"}, {"title", "From file"},
                                      {"message_count", 1}, {"messages_added", 1}}}},
                        {"imported_count", 1}};

// The extension is matched without regard to case, so "chat.JSON" is read as JSON and not as
// Markdown.
TEST(ThreadsImportTest, AJsonObjectFileSendsItsTitleAndCleanedMessages) {
    test::MemoryFileSystem fs;
    // The first message loses its id but keeps its null timestamp. The second has no content and
    // is dropped whole. The third keeps its texts and loses only the metadata, because an array is
    // not accepted there.
    fs.add_file("/work/chat.JSON", R"({"title": "From file", "messages": [
        {"role": "user", "content": "hi", "id": "m1", "metadata": {"k": 1}, "timestamp": null},
        {"role": "assistant"},
        {"role": "assistant", "content": "ok", "metadata": [1]}
    ]})");
    FakeServer server;
    server.on("POST", "/threads/import", FakeReply::json(200, kImported));
    const auto result = run_import(server, {"threads", "import", "-f", "chat.JSON", "--source", "chatgpt"}, fs);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Imported: t1 \u2014 From file (1 messages)\n");
    const auto request = server.only_request();
    EXPECT_EQ(request.path, "/threads/import");
    // Comparing raw text fixes the key order, with the provenance metadata last. A single --source
    // value appears three times: as the source itself, as the source app and as the import origin.
    EXPECT_EQ(request.body,
              R"({"source":"chatgpt","title":"From file","messages":[{"role":"user","content":"hi","metadata":{"k":1},)"
              R"("timestamp":null},{"role":"assistant","content":"ok"}],"metadata":{"source_app":"chatgpt",)"
              R"("import_origin":"chatgpt"}})");
}

// A large conversation goes out at once, with no "Expect: 100-continue": a box in front of the server
// that answers the expectation with 417 lets it through, and the server gets it once.
TEST(ThreadsImportTest, ALargeImportPassesABoxThatRefusesExpectations) {
    test::MemoryFileSystem fs;
    fs.set_current_dir("/work");
    // libcurl adds the Expect header on its own only for larger request bodies, so a short chat
    // would pass without testing anything.
    const std::string content(std::size_t{3} << 19, 'x');  // 1.5 MiB
    const Json chat{{"title", "From file"}, {"messages", {{{"role", "user"}, {"content", content}}}}};
    fs.add_file("/work/chat.json", chat.dump());
    FakeServer server;
    server.refuse_expectations();
    server.on("POST", "/threads/import", FakeReply::json(200, kImported));
    test::LineOptions options;
    options.env["TOLV_API_URL"] = server.base_url();
    // The other tests use the server's own transport. This one needs the real curl transport,
    // because the header in question is one that curl adds.
    options.transport = std::make_shared<http::CurlTransport>(http::ProxySettings{});
    options.fs = &fs;
    const auto result = test::run_line({"threads", "import", "-f", "chat.json"}, options);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Imported: t1 \u2014 From file (1 messages)\n");
    const auto request = server.only_request();
    EXPECT_TRUE(request.matched);
    EXPECT_EQ(request.header("Expect"), std::nullopt);
    // The whole content is compared, so a body that was cut short on the way would be noticed.
    EXPECT_EQ(request.json()["messages"][0]["content"], content);
}

// Each row fixes the exact request text for one combination of inputs, which covers the choice
// between sources, the order of keys and the cleaning of messages.
TEST(ThreadsImportTest, BodiesForEachInput) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "threads import"
        std::string stdin_text;
        std::string body;
    };
    // Without a source, an origin or agent ids the metadata holds just this default. The string
    // includes the brace that closes the whole body, so rows append it last.
    const std::string cli_origin = R"("metadata":{"import_origin":"cli"}})";
    // The source is sent as typed, " cursor ", but trimmed where it feeds the metadata. A title
    // from --title stands near the front, while one from the file comes after the idempotency key.
    // An expected count of 0 is still sent. Standard input wins over a file, a file wins over
    // --messages, and the losing input is not examined: a missing file or broken JSON there causes
    // no error.
    const std::vector<Case> cases = {
        {"every header key in order, --title before the file's title",
         {"-f", "object.json", "--id", "T1", "-t", "Mine", "-s", " cursor ", "--space-id", "S",
          "--expected-message-count", "4", "--idempotency-key", "k", "--agent-id", "a1", "--host-agent-id", "h1"},
         "",
         R"({"thread_id":"T1","title":"Mine","source":" cursor ","space_id":"S","expected_message_count":4,)"
         R"("idempotency_key":"k","messages":[{"role":"user","content":"x"}],"metadata":{"agent_id":"a1",)"
         R"("source_app":"cursor","host_agent_id":"h1","import_origin":"cursor"}})"},
        {"the file's title after the idempotency key", {"-f", "object.json", "--idempotency-key", "k",
                                                        "--expected-message-count", "0"}, "",
         R"({"expected_message_count":0,"idempotency_key":"k","title":"Obj","messages":[{"role":"user",)"
         R"("content":"x"}],)" + cli_origin},
        {"a message list file", {"-f", "/work/list.json"}, "",
         R"({"messages":[{"role":"user","content":"hi"}],)" + cli_origin},
        {"Markdown, even when it holds JSON", {"-f", "notes.md"}, "",
         R"({"markdown_content":"[{\"role\":\"user\",\"content\":\"hi\"}]\n",)" + cli_origin},
        {"an empty file without extension", {"-f", "empty"}, "", R"({"markdown_content":"",)" + cli_origin},
        {"stdin wins over the file, which is not even looked at", {"--stdin", "-f", "gone.json"}, "  # Chat\n\nhi\n",
         R"({"markdown_content":"  # Chat\n\nhi\n",)" + cli_origin},
        {"the file wins over messages", {"-f", "list.json", "-m", "{broken"}, "",
         R"({"messages":[{"role":"user","content":"hi"}],)" + cli_origin},
        {"messages: rejected elements dropped",
         {"-m", R"([1, {"role": "user", "content": "a", "metadata": [1], "timestamp": null, "x": 2}])"}, "",
         R"({"messages":[{"role":"user","content":"a","timestamp":null}],)" + cli_origin},
        {"messages: nothing usable is an empty list", {"-m", "[1, 2]"}, "", R"({"messages":[],)" + cli_origin},
    };
    for (const auto& c : cases) {
        // A new tree per row with the same four files. "gone.json" is left out on purpose, so
        // looking at it would show up as an error.
        test::MemoryFileSystem fs;
        fs.add_file("/work/object.json", R"({"title": "Obj", "messages": [{"role": "user", "content": "x"}]})");
        fs.add_file("/work/list.json", R"([{"role": "user", "content": "hi"}])");
        // The content is a valid message list, so only the extension can be the reason it is sent
        // as Markdown.
        fs.add_file("/work/notes.md", "[{\"role\":\"user\",\"content\":\"hi\"}]\n");
        fs.add_file("/work/empty", "");
        FakeServer server;
        // An empty reply has no counts and no results, which leaves nothing to report and lets the
        // row concentrate on the request.
        server.on("POST", "/threads/import", FakeReply::json(200, Json::object()));
        const auto result = run_import(server, with_words({"threads", "import"}, c.args), fs, c.stdin_text);
        EXPECT_EQ(result.code, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(server.only_request().body, c.body) << c.what;
    }
}

// A flag that was given shuts out its environment variable even when it is blank: " " for the
// agent id is trimmed to nothing, so neither it nor "env-agent" is sent. The host agent id has no
// flag here and comes from the environment, trimmed from " host " to "host". The origin comes from
// there as well, in place of the default "cli".
TEST(ThreadsImportTest, ProvenanceFallsBackToTheEnvironment) {
    test::MemoryFileSystem fs;
    FakeServer server;
    server.on("POST", "/threads/import", FakeReply::json(200, Json::object()));
    const auto result = run_import(server, {"threads", "import", "-m", "[]", "--agent-id", " "}, fs, "",
                            {{"TOLV_AGENT_ID", "env-agent"}, {"TOLV_HOST_AGENT_ID", " host "},
                             {"TOLV_IMPORT_ORIGIN", "hook"}});
    ASSERT_EQ(result.code, 0) << result.err;
    // An empty message list is not refused: it is sent as an empty array.
    EXPECT_EQ(server.only_request().body,
              R"({"messages":[],"metadata":{"host_agent_id":"host","import_origin":"hook"}})");
}

// Each row runs twice, as text and with --json, so both forms of the same refusal stay in step.
// Text mode writes to standard error alone, JSON mode to standard output alone, and the exit code
// is 1 in both.
TEST(ThreadsImportTest, RefusalsBeforeTheImport) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // after "threads import"
        std::string stdin_text;
        std::string text;  // the error line
        std::string json;
    };
    // Kept in one place because the same sentence is expected in the text line and inside the JSON
    // object.
    const std::string unrecognized =
        "Unrecognized JSON: expected an array of {role,content} messages, an object with a 'messages' array, or a "
        "recognized bulk export (Claude conversations.json, DeepSeek, Raycast).";
    // The row for the broken file leaves both expectations empty, which marks it for the separate
    // check below, as the wording after the prefix comes from the JSON parser. In the row with
    // number.json, adding -m turns off the bulk export check but does not replace the file as the
    // input, so the error is about the file.
    const std::vector<Case> cases = {
        {"blank stdin", {"--stdin"}, " \n\t\n", "error: No content received from stdin\n",
         R"({"error":"empty_stdin","message":"No content received from stdin"})"},
        {"nothing to import", {"-t", "T"}, "", "error: Provide --file, --messages, or --stdin\n",
         R"({"error":"missing_input","message":"Provide --file, --messages, or --stdin"})"},
        {"a missing file", {"-f", "gone.md"}, "", "error: File not found: gone.md\n",
         R"({"error":"file_not_found","path":"gone.md"})"},
        {"a JSON file that does not parse", {"-f", "broken.json"}, "", "", ""},
        {"a JSON file that is no conversation, export check skipped", {"-f", "number.json", "-m", "[]"}, "",
         "error: " + unrecognized + "\n",
         Json({{"error", "invalid_json"}, {"message", unrecognized}}).dump()},
        {"messages that are not an array", {"-m", R"({"messages": []})"}, "",
         "error: Must be a JSON array of {role,content} objects\n",
         R"({"error":"invalid_messages","message":"Must be a JSON array of {role,content} objects"})"},
        {"messages that are not JSON", {"-m", "[1,"}, "", "error: Must be a JSON array of {role,content} objects\n",
         R"({"error":"invalid_messages","message":"Must be a JSON array of {role,content} objects"})"},
    };
    for (const auto& c : cases) {
        test::MemoryFileSystem fs;
        fs.add_file("/work/broken.json", "{\"messages\": [");
        fs.add_file("/work/number.json", "5");
        FakeServer server;
        const auto text = run_import(server, with_words({"threads", "import"}, c.args), fs, c.stdin_text);
        EXPECT_EQ(text.code, 1) << c.what;
        EXPECT_EQ(text.out, "") << c.what;
        const auto json = run_import(server, with_words({"--json", "threads", "import"}, c.args), fs, c.stdin_text);
        EXPECT_EQ(json.code, 1) << c.what;
        EXPECT_EQ(json.err, "") << c.what;
        // Here the parser's own wording is not pinned. The test asks for the known prefix and then
        // for the same message in both forms.
        if (c.text.empty()) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // test for a prefix.
            EXPECT_EQ(text.err.rfind("error: Invalid JSON: ", 0), 0u) << text.err;
            const Json object = Json::parse(json.out);
            EXPECT_EQ(object.at("error"), "invalid_json");
            EXPECT_EQ("error: Invalid JSON: " + object.at("message").get<std::string>() + "\n", text.err);
        } else {
            EXPECT_EQ(text.err, c.text) << c.what;
            // Parsing and writing again removes the indentation, so the object can be compared
            // with a one-line text.
            EXPECT_EQ(Json::parse(json.out).dump(), c.json) << c.what;
        }
        // Checked after both runs, so neither form may have contacted the server.
        EXPECT_TRUE(server.requests().empty()) << c.what;
    }
}

TEST(ThreadsImportTest, FilesThatCannotBeReadAsText) {
    test::MemoryFileSystem fs;
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so reading this as text is bound to fail.
    fs.add_file("/work/archive.zip", std::string("PK\x03\x04\xff\xfe", 6));
    // The name looks like a Markdown file, so the extension gives no warning and the failure has
    // to come from reading it.
    fs.add_dir("/work/folder.md");
    FakeServer server;
    // With --messages there is no export check: the archive is read as text.
    const auto zip = run_import(server, {"threads", "import", "-f", "archive.zip", "-m", "[]"}, fs);
    EXPECT_EQ(zip.code, 1);
    EXPECT_EQ(zip.err, "error: reading archive.zip: stream did not contain valid UTF-8\n");
    const auto folder = run_import(server, {"threads", "import", "-f", "folder.md"}, fs);
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(folder.err, "error: reading folder.md: Is a directory\n");
    // The byte after 0xE9 is a line break and not a continuation byte, so the input is invalid
    // UTF-8. Standard input has no path, and its message names none.
    const auto bad_stdin = run_import(server, {"threads", "import", "--stdin"}, fs, "caf\xe9\n");
    EXPECT_EQ(bad_stdin.code, 1);
    EXPECT_EQ(bad_stdin.err, "error: stream did not contain valid UTF-8\n");
    // One server serves all three runs, so this covers each of them.
    EXPECT_TRUE(server.requests().empty());
}

// A tree whose files under /big report a size past the 1 GiB cap, and fail the test when opened.
class HugeFiles final : public FileSystem {
public:
    // Holds a reference and owns nothing: the wrapped tree must outlive this object.
    explicit HugeFiles(test::MemoryFileSystem& inner) : m_inner(inner) {}
    // Both ways of asking for file details report the enlarged size, so the result does not depend
    // on whether the reader follows links.
    FileInfo info(const std::string& path) const override { return grown(path, m_inner.info(path)); }
    FileInfo info_following(const std::string& path) const override {
        return grown(path, m_inner.info_following(path));
    }
    std::vector<DirEntry> list(const std::string& dir) const override { return m_inner.list(dir); }
    std::unique_ptr<ReadStream> open(const std::string& path) const override {
        // ADD_FAILURE records the failure and carries on, which suits a function that has to
        // return a stream. The fatal assertions return without a value and would not compile here.
        if (is_huge(path)) {
            ADD_FAILURE() << "opened " << path;
        }
        return m_inner.open(path);
    }
    std::optional<std::string> real_path(const std::string& path) const override { return m_inner.real_path(path); }
    std::string current_dir() const override { return m_inner.current_dir(); }
    void write_atomic(const std::string& path, std::string_view content) override {
        m_inner.write_atomic(path, content);
    }
    void make_dirs(const std::string& dir, unsigned mode) override { m_inner.make_dirs(dir, mode); }
    bool remove(const std::string& path) override { return m_inner.remove(path); }

private:
    // The slash at the end limits the match to what lies under the folder: "/big/chat.md" matches,
    // "/big" and "/bigger/chat.md" do not.
    static bool is_huge(const std::string& path) { return path.rfind("/big/", 0) == 0; }
    // Only regular files are enlarged. Folders and other entries keep the details of the wrapped
    // tree.
    static FileInfo grown(const std::string& path, FileInfo info) {
        if (is_huge(path) && info.type == FileType::Regular) {
            // This is 1,073,741,825 bytes, one more than 1 GiB and so the smallest size that has
            // to be refused. The 64-bit type keeps the arithmetic independent of the width of int.
            info.size = (std::uint64_t{1} << 30) + 1;
        }
        return info;
    }
    test::MemoryFileSystem& m_inner;
};

// A file past the cap is refused from its size, before a byte of it is read, and named.
TEST(ThreadsImportTest, AFileTooLargeIsRefusedBeforeReading) {
    // Declared before the wrapper that refers to it, so it is destroyed after it.
    test::MemoryFileSystem memory;
    memory.set_current_dir("/work");
    memory.add_file("/big/chat.md", "# hi\n");
    memory.add_file("/big/chat.json", "[]");
    // run_import accepts only the in-memory type, so this test sets the folder and fills in the
    // options itself.
    HugeFiles fs(memory);
    // The cap applies to Markdown and JSON imports and to the file option of triage, and each
    // gives the same message.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"threads", "import", "-f", "/big/chat.md"},
             {"threads", "import", "-f", "/big/chat.json"},
             {"threads", "triage", "-f", "/big/chat.md"},
         }) {
        FakeServer server;
        test::LineOptions options;
        options.env["TOLV_API_URL"] = server.base_url();
        options.transport = server.transport();
        options.fs = &fs;
        const auto result = test::run_line(args, options);
        EXPECT_EQ(result.code, 1) << args[1];
        // The path is the last argument in each list, so the expected message can be built from
        // it.
        EXPECT_EQ(result.err, "error: reading " + args.back() + ": the file is larger than 1 GiB\n") << args[1];
        EXPECT_TRUE(server.requests().empty()) << args[1];
    }
}

// The server's counts decide which groups are reported and the results supply the lines. The exit
// code follows the failed count.
TEST(ThreadsImportTest, ReportsTheResults) {
    // The first is a plain import. The second added nothing, so it is not listed as imported. The
    // third has no title and a count of 2.0, which is not an integer and prints as 0. The fourth
    // has "yes" instead of true and therefore counts as a failure with its own error text. The
    // last gives no reason and prints "Unknown error".
    const Json results = {
        {{"success", true}, {"thread_id", "t1"}, {"title", "One"}, {"message_count", 3}, {"messages_added", 3}},
        {{"success", true}, {"thread_id", "t2"}, {"title", "Held"}, {"message_count", 2}, {"messages_added", 0}},
        {{"success", true}, {"thread_id", "t3"}, {"message_count", 2.0}},
        {{"success", "yes"}, {"thread_id", "t4"}, {"error", "not a boolean"}},
        {{"success", false}},
    };
    struct Case {
        const char* what;
        Json counts;
        std::string out;
        std::string err;
        int code;
        bool with_results = true;
    };
    // Without counts the results are ignored, even those that failed, and the exit code is 0. The
    // number of conversations already up to date is taken from the skipped count, so 4 is printed
    // although the list holds one such entry. If failures are counted but no results are there to
    // name them, one summary line replaces the separate ones.
    const std::vector<Case> cases = {
        {"everything counted",
         {{"imported_count", 2}, {"skipped_count", 1}, {"failed_count", 2}},
         "Imported: t1 \u2014 One (3 messages)\nImported: t3 \u2014  (0 messages)\n"
         "Already up to date: 1 conversation(s).\n",
         "Failed: not a boolean\nFailed: Unknown error\n", 1},
        {"no counts, nothing printed", Json::object(), "", "", 0},
        {"only skipped", {{"skipped_count", 4}, {"failed_count", 0}}, "Already up to date: 4 conversation(s).\n", "",
         0},
        {"a failure counted but not listed", {{"failed_count", 2}}, "", "Failed: 2 conversation(s).\n", 1, false},
    };
    for (const auto& c : cases) {
        test::MemoryFileSystem fs;
        FakeServer server;
        Json reply = c.counts;
        // The row that turns this off leaves the key out altogether instead of sending an empty
        // list.
        if (c.with_results) {
            reply["results"] = results;
        }
        server.on("POST", "/threads/import", FakeReply::json(200, reply));
        const auto text = run_import(server, {"threads", "import", "-m", "[]"}, fs);
        EXPECT_EQ(text.code, c.code) << c.what;
        EXPECT_EQ(text.out, c.out) << c.what;
        EXPECT_EQ(text.err, c.err) << c.what;
        // The second run repeats the same import in JSON mode, where the exit code must agree with
        // the text form.
        const auto json = run_import(server, {"--json", "threads", "import", "-m", "[]"}, fs);
        EXPECT_EQ(json.code, c.code) << c.what;
        // The reply is passed on complete, including its failures, so standard error has nothing
        // to add.
        EXPECT_EQ(Json::parse(json.out), reply) << c.what;
        EXPECT_EQ(json.err, "") << c.what;
    }
}

}  // namespace
}  // namespace tolv
