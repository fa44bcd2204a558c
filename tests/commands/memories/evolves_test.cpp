// `memories evolves revise` in process against the fake server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_server/fake_server.h"
#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;

constexpr const char* kPreview = "/memories/evolves/revision/preview";
constexpr const char* kApply = "/memories/evolves/revision/apply";

test::RunResult run_revise(FakeServer& server, std::vector<std::string> args) {
    // The subcommand words go in front, so a test passes just the ids and options. A --json given
    // by a test therefore lands after "revise", not at the start of the line.
    args.insert(args.begin(), {"memories", "evolves", "revise"});
    return test::run_against(server, args);
}

TEST(MemoriesEvolvesTest, PreviewPrintsThePlanAndAPasteSafeApplyCommand) {
    FakeServer server;
    // The three memories differ on purpose: m2 has no title and is printed as Untitled, and the
    // third has a number as id, which is printed as nothing. Its is_latest is the string "true",
    // not a boolean, so it gets no "(current)" mark.
    server.on("POST", kPreview, FakeReply::json(200, Json::parse(R"({"plan_id": "p-1", "memories": [
        {"id": "m1", "title": "Old plan", "is_latest": false},
        {"id": "m2", "is_latest": true},
        {"id": 7, "title": "Odd", "is_latest": "true"}]})")));

    const auto run = run_revise(
        server, {"m1", "m2", "--decision", "keep-both-linked", "--relation", "confirms", "--reason", "it's fine"});

    // The decision is shown in the server's spelling with underscores, but the command to paste
    // repeats the option's spelling with hyphens. The apostrophe in the reason is written by
    // closing the quote, adding an escaped one and opening it again: 'it'\''s fine'.
    EXPECT_EQ(run.out,
              "Memory history correction preview (no changes made)\n"
              "  decision: keep_both_linked\n"
              "  - m1  Old plan\n"
              "  - m2  Untitled (current)\n"
              "  -   Odd\n"
              "\n"
              "Apply this exact plan:\n"
              "  tolv memories evolves revise m1 m2 --decision keep-both-linked --relation confirms --reason "
              "'it'\\''s fine' --apply-plan p-1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    // An option that was not given is sent as null, not left out, as with authoritative_memory_id
    // here.
    EXPECT_EQ(server.only_request().json(), Json::parse(R"({"memory_ids": ["m1", "m2"],
        "decision": "keep_both_linked", "authoritative_memory_id": null, "keep_both_relation": "confirms",
        "reason": "it's fine"})"));
}

// The printed command is pasted into a shell: words that are not plain are quoted, the plan id too.
TEST(MemoriesEvolvesTest, ApplyCommandQuotesWordsThatAreNotPlain) {
    // In the first case the semicolon and the blanks would end the command early in a shell if the
    // plan id stood bare. The id "m 1" is quoted in both places where it appears, while m2 stays
    // as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"p;rm -rf ~",
         "tolv memories evolves revise 'm 1' m2 --decision keep-memory --authoritative 'm 1' "
         "--apply-plan 'p;rm -rf ~'"},
        {"", "tolv memories evolves revise 'm 1' m2 --decision keep-memory --authoritative 'm 1' --apply-plan ''"},
    };
    for (const auto& [plan_id, command] : cases) {
        FakeServer server;
        // The reply has no "memories" key. The preview then goes from the decision line straight
        // to the blank line, without any entries.
        server.on("POST", kPreview, FakeReply::json(200, {{"plan_id", plan_id}}));
        const auto run = run_revise(server, {"m 1", "m2", "--decision", "keep-memory", "--authoritative", "m 1"});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out,
                  "Memory history correction preview (no changes made)\n"
                  "  decision: keep_memory\n"
                  "\n"
                  "Apply this exact plan:\n"
                  "  " + command + "\n");
    }
}

TEST(MemoriesEvolvesTest, PreviewWithoutPlanIdFailsInTextAndPrintsInJson) {
    FakeServer server;
    // A plan_id that is a number counts as no plan id, because the text output needs a string to
    // build its apply command.
    server.on("POST", kPreview, FakeReply::json(200, {{"plan_id", 12}, {"memories", Json::array()}}));
    const auto text = run_revise(server, {"a", "b", "--decision", "mark-unrelated"});
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "error: server returned a revision plan without plan_id\n");
    EXPECT_EQ(text.code, 1);

    // The same scripted reply serves this second run. JSON mode passes the server's object
    // through, number and all, and so has nothing to fail on.
    const auto json = run_revise(server, {"--json", "a", "b", "--decision", "mark-unrelated"});
    EXPECT_EQ(json.out, "{\n  \"plan_id\": 12,\n  \"memories\": []\n}\n");
    EXPECT_EQ(json.code, 0);
}

TEST(MemoriesEvolvesTest, ApplySendsTheTrimmedPlanIdLast) {
    FakeServer server;
    server.on("POST", kApply, FakeReply::json(200, {{"decision", "keep_memory"}}));
    // Giving --apply-plan sends the request to the apply path; no preview is scripted here. The
    // blanks and the tab around p1 are trimmed, but the two memory ids go out with their blanks.
    const auto run = run_revise(
        server, {" m1", "m2 ", "--decision", "keep-memory", "--authoritative", "m2", "--apply-plan", "  p1 \t"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(server.only_request().json(), Json::parse(R"({"memory_ids": [" m1", "m2 "],
        "decision": "keep_memory", "authoritative_memory_id": "m2", "keep_both_relation": null, "reason": null,
        "plan_id": "p1"})"));
}

// One reply of the apply endpoint and the whole text it must produce. The field what serves to
// name the case when a check fails.
struct ApplyCase {
    const char* what;
    Json reply;
    std::string out;
};

TEST(MemoriesEvolvesTest, ApplyTexts) {
    // A field of the reply counts when it has the expected type, and otherwise a default stands
    // in. So "true", 3 and 0 in the last case print the same text as the empty object: not
    // replayed, the decision given on the command line, and labels preserved. In particular 0 does
    // not pass for false.
    const std::vector<ApplyCase> cases = {
        {"defaults", Json::object(),
         "Applied Memory history correction.\n  decision: keep_both_linked\n"
         "  memories preserved: yes; labels preserved: yes\n"},
        {"replayed, labels not preserved",
         {{"already_applied", true}, {"decision", "keep_memory"}, {"labels_preserved", false}},
         "Replayed Memory history correction.\n  decision: keep_memory\n"
         "  memories preserved: yes; labels preserved: no\n"},
        {"values of other types",
         {{"already_applied", "true"}, {"decision", 3}, {"labels_preserved", 0}},
         "Applied Memory history correction.\n  decision: keep_both_linked\n"
         "  memories preserved: yes; labels preserved: yes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.on("POST", kApply, FakeReply::json(200, c.reply));
        const auto run = run_revise(server, {"a", "b", "--decision", "keep-both-linked", "--apply-plan", "p"});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.code, 0);
    }
}

TEST(MemoriesEvolvesTest, ServerTextIsNeutralisedOnTheTerminal) {
    FakeServer server;
    // Both the plan id and the memory id carry escape bytes, so the memory lines and the apply
    // command are each put to the test.
    server.on(
        "POST", kPreview,
        FakeReply::json(200, {{"plan_id", "p\x1b]0;x\x07"}, {"memories", {{{"id", "m\x1b[2J"}, {"title", "t"}}}}}));
    const auto run = run_revise(server, {"a", "b", "--decision", "keep-memory"});
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    // The escape byte is what gets replaced, by U+FFFD. The rest of the sequence, "[2J", stays as
    // harmless-looking plain text, since without the escape byte a terminal does not act on it.
    EXPECT_NE(run.out.find("  - m\xEF\xBF\xBD[2J  t\n"), std::string::npos);
    EXPECT_EQ(run.code, 0);
}

}  // namespace
}  // namespace tolv
