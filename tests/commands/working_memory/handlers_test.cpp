// The `working-memory` handlers in process against the fake server: what each sends, prints and
// refuses; and the section model of `patch` on the sample document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/working_memory/working_memory.h"
#include "core/error.h"
#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

constexpr const char* kDocument = "/agent/working-memory";
// The nesting matters: "## Focus Areas" holds a deeper "### Detail", and "## Notes" follows at its
// own level, so a test can tell whether a section keeps its subsections and where it stops.
const std::string kD = "# Today\n## Focus Areas\n- a\n### Detail\nx\n## Notes\ny\n";

// Turns a thrown Error into "failed: " plus its chain, so one expected string per row can stand
// for either a patched document or a refusal.
std::string patched(std::string_view document, std::string_view heading, std::optional<std::string> replacement,
                    std::optional<std::string> append = std::nullopt) {
    try {
        return patch_markdown_section(document, heading, replacement, append);
    } catch (const Error& error) {
        return "failed: " + error.chain();
    }
}

// A section runs from the matched line to the next heading of the same level, and deeper headings
// belong to it. The level is taken from the typed heading: "Focus" has no marks and counts as
// level 1, so replacing it from "## Focus Areas" also removes "## Notes", which a level 2 section
// would have left.
TEST(PatchMarkdownSectionTest, SectionsOfTheSampleAndEdges) {
    struct Case {
        const char* what;
        std::string document;
        // Trimmed before the search, then matched as a substring, and the first line containing it
        // wins even if it is no heading: "## Focus" picks "intro ## Focus here" over the later "##
        // Focus Areas".
        const char* heading;
        // Leading blanks stay, while trailing breaks shrink to one: "x\n\n\n" is written as "x\n".
        // An empty string still counts as a replacement and leaves one empty line under the
        // heading.
        std::optional<std::string> replacement;
        // Takes precedence when both texts are given. It is trimmed on both sides, and trailing
        // empty lines of the old body go first, so "1\n\n" plus "2" becomes "1\n2\n". With no body
        // at all, an empty line remains between the heading and the added text.
        std::optional<std::string> append;
        // For a missing heading this holds the error with the headings found, trimmed. One to six
        // marks and a space make a heading, so "#Word" and the line with seven marks are absent
        // from the list.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"replace drops the subsection", kD, "## Focus Areas", "- b", std::nullopt,
         "# Today\n## Focus Areas\n- b\n## Notes\ny\n"},
        {"append after the subsection", kD, "## Focus Areas", std::nullopt, "  - c  ",
         "# Today\n## Focus Areas\n- a\n### Detail\nx\n- c\n## Notes\ny\n"},
        {"append wins over replace", kD, " ## Notes ", "ignored", "z", "# Today\n## Focus Areas\n- a\n### Detail\nx\n## Notes\ny\nz\n"},
        {"a bare word is level 1: through the end", kD, "Focus", "new", std::nullopt, "# Today\n## Focus Areas\nnew\n"},
        {"substring of an earlier plain line", "intro ## Focus here\n## Focus Areas\n- a\n", "## Focus", "b",
         std::nullopt, "intro ## Focus here\nb\n## Focus Areas\n- a\n"},
        {"level from the typed heading, not the line", "### Focus deep\nq\n## Next\n", "## Focus", "r", std::nullopt,
         "### Focus deep\nr\n## Next\n"},
        {"last heading without a break, replaced", "# A\n## B", "## B", "x", std::nullopt, "# A\n## B\nx\n"},
        {"last heading without a break, appended", "# A\n## B", "## B", std::nullopt, "x", "# A\n## B\n\nx\n"},
        {"trailing breaks of the replacement and body", "# A\n1\n\n# B\n", "# A", "x\n\n\n", std::nullopt,
         "# A\nx\n# B\n"},
        {"empty line before the next heading goes when appending", "# A\n1\n\n# B\n", "# A", std::nullopt, "2",
         "# A\n1\n2\n# B\n"},
        {"leading blanks of the replacement stay", "# A\n1\n", "# A", "  x", std::nullopt, "# A\n  x\n"},
        {"empty replacement is one empty line", "# A\n1\n# B\n", "# A", "", std::nullopt, "# A\n\n# B\n"},
        {"carriage returns stay in the lines", "# A\r\n1\r\n# B\r\n", "# A", "x", std::nullopt, "# A\r\nx\n# B\r\n"},
        {"only real headings are listed", "#Word\n####### Seven\n  ## Real \ntext\n", "Missing", "x", std::nullopt,
         "failed: Heading not found: 'Missing'. Available headings: [\"## Real\"]"},
        {"an empty document lists none", "", "", "x", std::nullopt,
         "failed: Heading not found: ''. Available headings: []"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(patched(c.document, c.heading, c.replacement, c.append), c.expected) << c.what;
    }
}

struct Scripted {
    Json get_reply;
    // Used when a test gives just the GET reply. The 50 is a scripted figure unrelated to the
    // length of the document sent.
    Json put_reply = Json{{"success", true}, {"size_bytes", 50}};
};

void script(FakeServer& server, const Scripted& replies) {
    // Lets the refusal tests share this script, since they stop before the PUT or even before the
    // GET.
    server.allow_unused_replies();
    server.on("GET", kDocument, FakeReply::json(200, replies.get_reply));
    server.on("PUT", kDocument, FakeReply::json(200, replies.put_reply));
}

// Must stay below kD: globals in one source file are initialized in order of definition, and this
// one copies that string.
const Json kExisting = Json{{"exists", true}, {"date", "2025-01-02"}, {"content", kD}};

// Patching is a read, a local edit and a write of the whole document, not of the section alone, so
// the untouched lines have to come back in the PUT exactly as they were read.
TEST(WorkingMemoryPatchTest, AppendGetsThenPutsTheWholeDocument) {
    FakeServer server;
    script(server, {kExisting});
    const auto run = test::run_against(server, {"wm", "patch", "--heading", "## Focus Areas", "--append", "  - c  "});
    ASSERT_EQ(run.code, 0) << run.err;
    // The size is taken from the server's reply: the document sent is 55 bytes long, yet the line
    // says 50.
    EXPECT_EQ(run.out, "Section updated: ## Focus Areas \u2014 Appended content, 50 bytes total\n");
    EXPECT_EQ(run.err, "");
    const auto requests = server.requests();
    // Fatal, so that the indexing below can't run past the end of a shorter list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, kDocument);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].json(), (Json{{"content", "# Today\n## Focus Areas\n- a\n### Detail\nx\n- c\n## Notes\ny\n"}}));
}

// With both --stdin and --content, the piped text is used and "no" is dropped. The two trailing
// breaks of that text end up as one.
TEST(WorkingMemoryPatchTest, ReplaceWithSpaceAndFromStdin) {
    FakeServer server;
    script(server, {kExisting});
    const auto run = test::run_against(
        server, {"wm", "--space-id", "S", "patch", "--heading", "## Focus Areas", "--stdin", "--content", "no"},
        {.stdin_text = "- b\n\n"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Section updated: ## Focus Areas \u2014 Replaced content, 50 bytes total\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The space travels in the query of the GET but in the JSON body of the PUT.
    EXPECT_EQ(requests[0].target, "/agent/working-memory?space_id=S");
    // Compares the raw body, which also fixes the order of the keys; a comparison of parsed JSON
    // might hide a change there.
    EXPECT_EQ(requests[1].body, R"({"content":"# Today\n## Focus Areas\n- b\n## Notes\ny\n","space_id":"S"})");
}

// The rows follow the command's order of checks: arguments first, then whether the document
// exists, then the heading, then the server's answer to the write. Each refusal exits with 1, with
// or without --json.
TEST(WorkingMemoryPatchTest, RefusalsExitOneWithTheirOwnLine) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Without an "exists" field the document counts as missing, even though the request itself
        // succeeded.
        Json get_reply;
        // Null in the rows that end before a PUT, where the reply is never served.
        Json put_reply;
        std::string out;
        std::string err;
        // Shows how far the command got: 0 when the arguments are refused, 1 when it stops after
        // the GET, 2 when the PUT was sent.
        std::size_t requests;
    };
    // Sent with status 200, so the command has to read "success" in the body to notice the
    // failure. Under --json this reply goes to stdout and stderr stays empty.
    const Json failed = Json{{"success", false}, {"error", "disk"}};
    const std::vector<Case> cases = {
        {"nothing to write", {"wm", "patch", "--heading", "X"}, kExisting, nullptr, "",
         "Missing argument: Provide --content (replace) or --append (add text).\n", 0},
        {"nothing to write, json", {"--json", "wm", "patch", "--heading", "X"}, kExisting, nullptr, "",
         "Missing argument: Provide --content (replace) or --append (add text).\n", 0},
        {"no document", {"--json", "wm", "patch", "--heading", "X", "--content", "y"}, Json{{"date", "d"}}, nullptr,
         "", "Not found: Working Memory does not exist yet.\n", 1},
        {"heading not found", {"wm", "patch", "--heading", "Missing", "--append", "y"}, kExisting, nullptr, "",
         "Heading not found: 'Missing'. Available headings: [\"# Today\",\"## Focus Areas\",\"### Detail\",\"## "
         "Notes\"]\n",
         1},
        {"update failed", {"wm", "patch", "--heading", "Notes", "--content", "z"}, kExisting, failed, "",
         "Update Failed: {\"success\":false,\"error\":\"disk\"}\n", 2},
        {"update failed, json", {"--json", "wm", "patch", "--heading", "Notes", "--content", "z"}, kExisting, failed,
         "{\n  \"success\": false,\n  \"error\": \"disk\"\n}\n", "", 2},
    };
    for (const auto& c : cases) {
        FakeServer server;
        script(server, {c.get_reply, c.put_reply});
        const auto run = test::run_against(server, c.args);
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, c.err) << c.what;
        EXPECT_EQ(server.requests().size(), c.requests) << c.what;
    }
}

TEST(WorkingMemoryPatchTest, IdenticalResultSendsNoPut) {
    for (const bool json : {false, true}) {
        FakeServer server;
        // The leading break must survive the patch and the replacement "x\n\n" must shrink to
        // "x\n"; otherwise the result would differ from the original and a PUT would follow.
        script(server, {Json{{"exists", true}, {"content", "\n# A\nx\n"}}});
        std::vector<std::string> args = {"wm", "patch", "--heading", "# A", "--content", "x\n\n"};
        if (json) {
            // The global flag goes before the command name, so it is inserted at the front.
            args.insert(args.begin(), "--json");
        }
        const auto run = test::run_against(server, args);
        EXPECT_EQ(run.code, 0) << run.err;
        // In JSON mode an unchanged document prints nothing at all, and the exit code 0 is the one
        // sign of success.
        EXPECT_EQ(run.out, json ? "" : "No changes \u2014 content is identical.\n");
        // A PUT would be answered by the script, so this count is what proves that none was sent.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// The query puts the date before the space even though the first row types them the other way
// round. "exists" must be a real true: the string "yes" reads as no document. Without --date the
// text says "today", and a missing document is still a success with exit code 0.
TEST(WorkingMemoryReadTest, DateThenSpaceAndTheTwoTexts) {
    struct Case {
        std::vector<std::string> args;
        Json reply;
        std::string target;
        std::string out;
    };
    // The bare command reads, just as the read verb does, and the date in the title comes from the
    // reply. Under --json the reply is printed as it is, even when nothing exists.
    const std::vector<Case> cases = {
        {{"wm", "--space-id", "S", "--date", "2025-01-02"}, Json{{"exists", false}},
         "/agent/working-memory?date=2025-01-02&space_id=S", "No Working Memory for 2025-01-02.\n"},
        {{"wm", "read"}, Json{{"exists", "yes"}}, "/agent/working-memory", "No Working Memory for today.\n"},
        {{"working-memory"}, kExisting, "/agent/working-memory",
         "\nWorking Memory (2025-01-02)\n\n" + kD + "\n\n"},
        {{"--json", "wm"}, Json{{"exists", false}, {"x", 1}}, "/agent/working-memory",
         "{\n  \"exists\": false,\n  \"x\": 1\n}\n"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", kDocument, FakeReply::json(200, c.reply));
        const auto run = test::run_against(server, c.args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(server.only_request().target, c.target);
    }
}

// Without -m the edit stops before any request. The plain form explains itself on stderr, the JSON
// form puts an error object on stdout, and both exit with 1.
TEST(WorkingMemoryEditTest, MessageStoredOrMissingContentRefused) {
    const std::string ask =
        "Provide the new content with -m/--message (the interactive $EDITOR path is not available in this "
        "command-line client).";
    {
        FakeServer server;
        const auto run = test::run_against(server, {"wm", "edit"});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "Missing Content: " + ask + "\n");
        EXPECT_TRUE(server.requests().empty());
    }
    {
        FakeServer server;
        const auto run = test::run_against(server, {"--json", "wm", "edit"});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.out, "{\n  \"error\": \"missing_content\",\n  \"message\": \"" + ask + "\"\n}\n");
        EXPECT_TRUE(server.requests().empty());
    }
    {
        FakeServer server;
        // The 1.5 checks a count that is no whole number: it is printed as 0 flags instead of
        // being rounded or refused.
        server.on("PUT", kDocument,
                  FakeReply::json(200, {{"success", true}, {"size_bytes", 0}, {"focus_areas", 2}, {"flags", 1.5}}));
        // An empty message is still a given message, so it is sent and clears the content instead
        // of being refused as missing.
        const auto run = test::run_against(server, {"wm", "edit", "-m", ""});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "Working Memory updated: 0 bytes, 2 focus areas, 0 flags\n");
        EXPECT_EQ(server.only_request().body, R"({"content":""})");
    }
}

TEST(WorkingMemoryHistoryTest, LimitAndKilobytes) {
    FakeServer server;
    server.on("GET", "/agent/working-memory/history",
              FakeReply::json(200, {{"dates",
                                     {{{"date", "2025-01-02"}, {"size_bytes", 1536}, {"current", true}},
                                      {{"date", "2025-01-01"}, {"size_bytes", 2048.0}},
                                      {{"size_bytes", "9"}}}}}));
    const auto run = test::run_against(server, {"wm", "history"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The limit is sent even when -n is absent, with 30 as the default.
    EXPECT_EQ(server.only_request().target, "/agent/working-memory/history?limit=30");
    EXPECT_TRUE(run.out.starts_with("\nWorking Memory History\n\n")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\n\n")) << run.out;
    // Rows are matched with their borders and padding, so a change in column width fails here.
    // "current" shows up just for the entry flagged true and widens the column for the others.
    for (const char* row : {"\u2502 DATE        SIZE            \u2502\n", "\u2502 2025-01-02  1.5 KB  current \u2502\n",
                            "\u2502 2025-01-01  2.0 KB          \u2502\n", "\u2502             0.0 KB          \u2502\n"}) {
        EXPECT_NE(run.out.find(row), std::string::npos) << row << run.out;
    }
}

TEST(WorkingMemoryHistoryTest, AsAProcess) {
    FakeServer server;
    // Json::array() keeps "dates" an empty list; an empty pair of braces would make it null.
    server.on("GET", "/agent/working-memory/history", FakeReply::json(200, {{"dates", Json::array()}}));
    // Goes through a separate process, unlike the in-process runs above, and also checks that -n
    // replaces the default limit.
    const auto run = test::run_against_process(server, {"wm", "history", "-n", "5"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "No Working Memory history found.\n");
    EXPECT_EQ(server.only_request().target, "/agent/working-memory/history?limit=5");
}

}  // namespace
}  // namespace tolv
