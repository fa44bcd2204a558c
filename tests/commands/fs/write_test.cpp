// `fs write` and `fs rm` in process: the bodies posted (members in order), where the content comes
// from, the confirmation, and the Space guard that must hold before a scoped deletion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/run_against.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

// Bodies are compared as text, not as parsed JSON, so a change in member order fails even when the
// values are the same.
TEST(FsWriteTest, PostsPathBodyFrontmatterAndVersionInOrder) {
    const std::string dir = test::make_temp_dir();
    test::write_file(dir + "/note.md", "from file\n");
    // One command line, the text waiting on its standard input, and the exact request body it must
    // give.
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string body;
    };
    // Without --stdin the piped text is left alone: the second case offers "ignored" and still
    // posts an empty body. Omitted options are sent, not dropped, with frontmatter as {} and
    // record_version as null. Frontmatter may be any JSON value, here an object, an array and a
    // bare 3, and it is written out again compactly, so " [1, 2] " becomes [1,2]. The version 7
    // travels as the string "7", and the trailing space and newline of "piped \n" are kept.
    const Case cases[] = {
        {{"fs", "write", "/m/a.md", "--stdin", "--frontmatter-json", R"({"tags":["a"]})", "--record-version", "7"},
         "piped \n", R"({"path":"/m/a.md","body":"piped \n","frontmatter":{"tags":["a"]},"record_version":"7"})"},
        {{"fs", "write", "/m/a.md"}, "ignored", R"({"path":"/m/a.md","body":"","frontmatter":{},"record_version":null})"},
        {{"fs", "write", "/m/a.md", "--file", dir + "/note.md", "--frontmatter-json", " [1, 2] "}, "",
         R"({"path":"/m/a.md","body":"from file\n","frontmatter":[1,2],"record_version":null})"},
        {{"fs", "write", "/m/a.md", "--body", "b", "--frontmatter-json", "3"}, "",
         R"({"path":"/m/a.md","body":"b","frontmatter":3,"record_version":null})"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // The reply names a different path from the one typed. The line expected below has
        // /m/a.md, so it must come from the argument and not from the reply.
        server.on("POST", "/fs/write", FakeReply::json(200, {{"path", "/memories/a.md"}}));
        test::RunOptions options;
        options.stdin_text = c.stdin_text;
        const auto result = run_against(server, c.args, options);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "Wrote Vantorel FS path: /m/a.md\n");
        const auto request = server.only_request();
        EXPECT_EQ(request.body, c.body);
        EXPECT_TRUE(request.query.empty());
    }
}

TEST(FsWriteTest, JsonPrintsTheReply) {
    FakeServer server;
    server.on("POST", "/fs/write", FakeReply::json(200, {{"ok", true}, {"path", "/memories/a.md"}}));
    // With --json the reply itself is printed, indented by two spaces, in place of the "Wrote"
    // line.
    const auto result = run_against(server, {"--json", "fs", "write", "a.md", "--body", "x"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "{\n  \"ok\": true,\n  \"path\": \"/memories/a.md\"\n}\n");
}

TEST(FsWriteTest, BadInputFailsBeforeAnyRequest) {
    const std::string dir = test::make_temp_dir();
    // The byte E9 opens a three-byte sequence in UTF-8, and here the file ends right after it, so
    // the content cannot be decoded.
    test::write_file(dir + "/latin1.md", "caf\xe9");
    struct Case {
        std::vector<std::string> args;
        std::string stdin_text;
        std::string err;
    };
    // The JSON messages carry the parser's own position: in "{} x" the object is complete after
    // column 2 and the stray x stands in column 4. A frontmatter option with no JSON in it is an
    // error, unlike leaving the option out, which sends {}. The UTF-8 check applies to --file and
    // --stdin alike, with the same message.
    const Case cases[] = {
        {{"fs", "write", "p", "--frontmatter-json", "{} x"}, "",
         "error: invalid --frontmatter-json: [json.exception.parse_error.101] parse error at line 1, column 4: syntax "
         "error while parsing value - invalid literal; last read: '{} x'; expected end of input\n"},
        {{"fs", "write", "p", "--stdin", "--frontmatter-json", ""}, "body",
         "error: invalid --frontmatter-json: [json.exception.parse_error.101] parse error at line 1, column 1: syntax "
         "error while parsing value - unexpected end of input; expected '[', '{', or a literal\n"},
        {{"fs", "write", "p", "--file", dir + "/missing.md"}, "", "error: No such file or directory\n"},
        {{"fs", "write", "p", "--file", dir + "/latin1.md"}, "", "error: stream did not contain valid UTF-8\n"},
        {{"fs", "write", "p", "--stdin"}, "\xff", "error: stream did not contain valid UTF-8\n"},
    };
    for (const auto& c : cases) {
        // No reply is set up, because none of these cases may get as far as a request.
        FakeServer server;
        test::RunOptions options;
        options.stdin_text = c.stdin_text;
        const auto result = run_against(server, c.args, options);
        // The last argument is printed on failure to tell which case broke.
        EXPECT_EQ(result.code, 1) << c.args.back();
        EXPECT_EQ(result.out, "") << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args.back();
        EXPECT_TRUE(server.requests().empty()) << c.args.back();
    }
}

// A folder or a FIFO named as the file to send is refused naming it, in `fs write` and in `skills
// edit` alike, before any request; a FIFO is never opened, so no run waits for its writer.
TEST(FsWriteTest, AFolderOrAFifoGivenAsTheFileIsNamed) {
    const std::string dir = test::make_temp_dir();
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
    // The folder gets the system's usual text for that error, the pipe a wording of its own; both
    // follow "reading" and the full path.
    const struct {
        std::string file;
        std::string reason;
    } files[] = {{dir + "/folder", "Is a directory"}, {dir + "/pipe", "not a regular file"}};
    for (const auto& f : files) {
        // Two files by two commands make four runs, each with its own server so that requests
        // cannot carry over. The vectors spell out their type because a loop over a braced list
        // has to deduce one element type, which nested braces alone do not give.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"fs", "write", "/m/a.md", "--file", f.file},
              std::vector<std::string>{"skills", "edit", "sk1", "scripts/run.py", "--file", f.file, "--yes"}}) {
            FakeServer server;
            const auto result = run_against(server, args);
            EXPECT_EQ(result.code, 1) << args[0] << " " << f.file;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "error: reading " + f.file + ": " + f.reason + "\n");
            EXPECT_TRUE(server.requests().empty()) << args[0] << " " << f.file;
        }
    }
}

TEST(FsRmTest, WithoutForceRefusesAndSendsNothing) {
    FakeServer server;
    // A space is given twice over, by name and by environment, yet nothing is sent: the
    // confirmation is checked before the name is looked up or the guard is read.
    const auto result = run_against(server, {"fs", "rm", "/memories/a.md", "--space", "Work"},
                                    {.env = {{"TOLV_SPACE_ID", "s1"}}});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Confirmation Required: Pass --force to delete through Vantorel FS.\n"
              "Only canonical writable paths can be deleted.\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST(FsRmTest, WithoutASpaceDeletesWithNullSpace) {
    // The second case has no -f and still deletes, so --json counts as confirmation. It also
    // switches the output from the sentence to the reply.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"fs", "rm", "/memories/a.md", "-f"}, "Deleted Vantorel FS path: /memories/a.md\n"},
        {{"fs", "rm", "/memories/a.md", "--json"}, "{\n  \"deleted\": true\n}\n"},
    };
    for (const auto& [args, out] : cases) {
        FakeServer server;
        server.on("POST", "/fs/delete", FakeReply::json(200, {{"deleted", true}}));
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, out);
        // With no space there is nothing to guard: the deletion is the only request, with no read
        // of the capabilities before it, and space_id is sent as null rather than left out.
        EXPECT_EQ(server.only_request().body, R"({"path":"/memories/a.md","space_id":null})");
    }
}

TEST(FsRmTest, ASpaceIsDeletedInOnlyWhenTheServerGuardsIt) {
    const std::string refusal =
        "error: Server does not support Space-guarded ZAZ deletion; upgrade it before deleting in a scoped lane.\n";
    // A label for failures, the raw capabilities text the server gives, and whether the deletion
    // may follow.
    struct Case {
        const char* what;
        std::string capabilities;
        bool deletes;
    };
    // Only the JSON boolean true opens the way. The string "true", false, a reply without features
    // and a reply that is not JSON at all end in the same refusal, so an unclear answer never
    // leads to a deletion.
    const Case cases[] = {
        {"guarded", R"({"features":{"delete_space_guard":true}})", true},
        {"text true", R"({"features":{"delete_space_guard":"true"}})", false},
        {"false", R"({"features":{"delete_space_guard":false}})", false},
        {"no features", R"({"version":2})", false},
        {"blank", "", false},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // Sent as plain text, since one of the cases is not valid JSON and could not be built as a
        // JSON value.
        server.on("GET", "/fs/capabilities", FakeReply::text(200, c.capabilities, "application/json"));
        // The delete reply exists only for the case that should use it.
        if (c.deletes) {
            server.on("POST", "/fs/delete", FakeReply::json(200, {{"ok", true}}));
        }
        const auto result =
            run_against(server, {"fs", "rm", "/memories/a.md", "--force"}, {.env = {{"TOLV_SPACE_ID", "s1"}}});
        const auto requests = server.requests();
        // Stops the test here when the list is empty, because front() on an empty vector is
        // undefined. The size check further down protects requests[1] in the same way.
        ASSERT_FALSE(requests.empty()) << c.what;
        EXPECT_EQ(requests.front().path, "/fs/capabilities") << c.what;
        if (c.deletes) {
            ASSERT_EQ(result.code, 0) << c.what << ": " << result.err;
            ASSERT_EQ(requests.size(), 2u) << c.what;
            EXPECT_EQ(requests[1].body, R"({"path":"/memories/a.md","space_id":"s1"})");
        } else {
            EXPECT_EQ(result.code, 1) << c.what;
            EXPECT_EQ(result.err, refusal) << c.what;
            EXPECT_EQ(requests.size(), 1u) << c.what;
        }
    }
}

TEST(FsRmTest, SpaceNameIsLookedUpAndAFailedGuardReadIsItsOwnError) {
    FakeServer server;
    // The extra braces make the value of "spaces" an array holding one object; with one pair fewer
    // it would be the object itself.
    server.on("GET", "/spaces", FakeReply::json(200, {{"spaces", {{{"id", "s-w"}, {"name", "Work"}}}}}));
    server.on("GET", "/fs/capabilities", FakeReply::json(404, {{"detail", "Not Found"}}));
    const auto result = run_against(server, {"fs", "rm", "p", "-f", "--space", "Work"});
    EXPECT_EQ(result.code, 1);
    // A capabilities request that fails outright reports its status and detail. It is not turned
    // into the "does not support" refusal, which is kept for a server that answered without the
    // guard.
    EXPECT_EQ(result.err, "error: /fs/capabilities returned 404: Not Found\n");
    EXPECT_TRUE(server.requests_to("POST", "/fs/delete").empty());
}

}  // namespace
}  // namespace tolv
