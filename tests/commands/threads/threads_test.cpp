// The `threads` command as a whole: its help listing, the help of a few subcommands (defaults,
// aliases, value lists, hidden items), how refusals end, and one listing by the built program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/run_against.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// The search is for plain substrings, so a part must be specific enough not to turn up inside a
// longer option name or a description.
void expect_absent(const std::string& text, const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
        EXPECT_EQ(text.find(part), std::string::npos) << "'" << part << "' shown in:\n" << text;
    }
}

// Leaving out the subcommand ends the parse with a kind of its own, apart from the DisplayHelp
// that --help gives, though the message is help text in both cases.
TEST(ThreadsTest, BareThreadsShowsItsHelpWithoutHiddenItems) {
    const ParseError help = parse_error({"threads"});
    EXPECT_EQ(help.kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
    expect_in_order(help.message, {
                                      "Thread operations (list/search/show)",
                                      "Usage: tolv threads",
                                      "Commands:",
                                      "list",
                                      "List recent threads",
                                      "search",
                                      "Full-text search threads",
                                      "show",
                                      "Show one thread + messages",
                                      "save",
                                      "Save a local agent session as a thread (--from <host>)",
                                      "sync",
                                      "Preview or import historical local agent sessions (--from <host>)",
                                      "capture",
                                      "Durably enqueue automatic session capture and return immediately",
                                      "import",
                                      "Import a thread from a file, JSON messages, or stdin",
                                      "create",
                                      "Create a new thread from content, messages JSON, or file",
                                      "append",
                                      "Append messages to an existing thread",
                                      "delete",
                                      "Delete a thread (optionally cascade extracted memories)",
                                      "move",
                                      "Move threads to another space",
                                      "triage",
                                      "Check if a conversation is worth distilling into memories",
                                      "distill",
                                      "Distill a thread into structured memories",
                                  });
    // "[aliases: t" is left unclosed so that it matches whatever follows the t. The alias itself
    // works, as the sync help below is asked for through it, but this help must not mention it.
    expect_absent(help.message, {"capture-worker", "Internal worker", "[aliases: t"});
}

TEST(ThreadsTest, SaveAndSyncHelpListVisibleOptionsOnly) {
    const ParseError save = parse_error({"threads", "save", "--help"});
    EXPECT_EQ(save.kind, ErrorKind::DisplayHelp);
    expect_in_order(save.message,
                    {"Save a local agent session as a thread (--from <host>)", "--from <HOST>",
                     "-p, --project <PROJECT>", "[default: .]", "-m, --mode <MODE>", "[default: current]",
                     "--session-id <SESSION_ID>", "-s, --summary <SUMMARY>", "--truncate", "--full", "--checkpointed",
                     "--space <SPACE>", "--space-id <SPACE_ID>", "--agent-id <AGENT_ID>"});
    // The bare default is listed beside the option names because a default value shown without its
    // option would slip past a search for names.
    expect_absent(save.message, {"--session-file", "--checkpoint-batch-size", "--host-agent-id", "[default: 128]"});

    // The family's alias and the short help flag are used here, so this also covers that spelling
    // of the command.
    const ParseError sync = parse_error({"t", "sync", "-h"});
    expect_in_order(sync.message,
                    {"--from <HOST>", "-p, --project <PROJECT>", "--all-projects", "--apply", "--distill", "--full",
                     "--checkpointed", "--limit <LIMIT>", "--session-id <SESSION_ID>", "--session-dir <SESSION_DIRS>",
                     "--truncate", "--space <SPACE>", "--space-id <SPACE_ID>", "--agent-id <AGENT_ID>"});
    expect_absent(sync.message, {"--checkpoint-batch-size", "--hook-stdin", "--host-agent-id"});
}

TEST(ThreadsTest, SubcommandHelpShowsDefaultsAliasesAndValueLists) {
    const ParseError show = parse_error({"threads", "show", "--help"});
    expect_in_order(show.message, {"<ID>", "-n, --limit <LIMIT>", "[default: 10]", "[aliases: --messages]",
                                   "--content-limit <CONTENT_LIMIT>", "--offset <OFFSET>", "[default: 0]"});
    // These are the two shapes a short -m would take in the help. A plain "-m" could not be
    // searched for, as it is also found inside "--messages", which the line above expects.
    expect_absent(show.message, {" -m,", "-m <"});

    const ParseError append = parse_error({"threads", "append", "--help"});
    expect_in_order(append.message,
                    {"-r, --role <ROLE>", "[default: user]", "[possible values: user, assistant, system]",
                     "--format <FORMAT>", "[default: auto]"});

    const ParseError distill = parse_error({"threads", "distill", "--help"});
    expect_in_order(distill.message,
                    {"<THREAD_ID>", "-t, --type <DISTILLATION_TYPE>", "[default: simple_llm]",
                     "[possible values: simple_llm, kdiredava_graph]", "-l, --level <EXTRACTION_LEVEL>",
                     "[possible values: swift, guided, expert]", "--triage"});

    const ParseError capture = parse_error({"threads", "capture", "--help"});
    // "--agent-id" with both dashes is not a substring of "--host-agent-id", so the hidden option
    // could not satisfy this expectation by itself.
    expect_in_order(capture.message, {"--from <HOST>", "--session-id <SESSION_ID>", "[default: .]", "--agent-id"});
    expect_absent(capture.message, {"--host-agent-id"});

    const ParseError import = parse_error({"threads", "import", "-h"});
    expect_in_order(import.message, {"--agent-id <AGENT_ID>", "--expected-message-count <EXPECTED_MESSAGE_COUNT>",
                                     "--idempotency-key <IDEMPOTENCY_KEY>"});
    expect_absent(import.message, {"--host-agent-id"});

    // Hidden means left out of the listing, not refused: the worker still answers --help when
    // named in full. Its own options stay out of that help as well.
    const ParseError worker = parse_error({"threads", "capture-worker", "--help"});
    EXPECT_EQ(worker.kind, ErrorKind::DisplayHelp);
    expect_in_order(worker.message, {"Internal worker that drains one automatic-capture queue"});
    expect_absent(worker.message, {"--queue-key", "--lease-token", "--destination-id"});
}

// The parser reports this line as a ParseError, as the first test shows, yet the run treats it as
// a success: the help goes to standard output, nothing goes to standard error and the code is 0.
TEST(ThreadsTest, BareThreadsPrintsHelpAndSucceeds) {
    const auto run = test::run_line({"threads"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("List recent threads"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Distill a thread into structured memories"), std::string::npos);
    EXPECT_EQ(run.out.find("capture-worker"), std::string::npos);
}

// The one run of the built program for this family: a listing over a real socket.
TEST(ThreadsEndToEndTest, ListsThreadsFromTheServer) {
    test::FakeServer server;
    // The thread has no source, created_at or space_id, so the expected output shows what the
    // listing fills in: two empty strings and "default". The total moves from inside pagination to
    // the top level. The extra pair of braces around the thread makes "threads" an array of one
    // object; without it the value would be the object itself.
    server.on("GET", "/threads",
              test::FakeReply::json(200, {{"threads", {{{"id", "t1"}, {"title", "Plans"}, {"messages", 2}}}},
                                          {"pagination", {{"total", 45}}}}));
    const auto run = test::run_against_process(server, {"--json", "threads", "list", "--source", "chatgpt"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Parsing and dumping again drops the whitespace, while ordered_json keeps the keys as
    // printed, so their order is checked too. The plain json type would sort them and hide a
    // change of order.
    EXPECT_EQ(nlohmann::ordered_json::parse(run.out).dump(),
              R"({"threads":[{"id":"t1","title":"Plans","messages":2,"source":"","created_at":"","space_id":"default"}],)"
              R"("total":45})");
    // The limit and offset were not on the command line; their defaults are sent all the same,
    // ahead of the source filter.
    EXPECT_EQ(server.only_request().target, "/threads?limit=10&offset=0&source=chatgpt");
}

// The expected invalid_arg is the typed word for an unknown subcommand, the bare flag for a
// switch, and the option with its placeholder for an option that takes a value.
struct RefusedLine {
    std::vector<std::string> args;
    std::string invalid_arg;
};

// The argument named is not always one that was typed. A missing companion is named itself:
// --idempotency-key alone reports --expected-message-count, and --distill alone reports --apply.
// In the two conflicts, --full and --to-space-id, the one named is the later on the line. "User"
// is refused although "user" is a listed role, so the case of a value matters. Both tests below
// walk this table, so a new row must hold for the plain and the --json form.
const std::vector<RefusedLine> refused_lines{
    {{"threads", "lst"}, "lst"},
    {{"threads", "import", "--idempotency-key", "K"}, "--expected-message-count <EXPECTED_MESSAGE_COUNT>"},
    {{"threads", "capture", "--from", "codex", "--session-id", "S1", "--all-projects"}, "--sync"},
    {{"threads", "save", "--from", "codex", "--checkpointed", "--full"}, "--full"},
    {{"threads", "sync", "--from", "codex", "--distill"}, "--apply"},
    {{"threads", "move", "T1", "--to-space", "A", "--to-space-id", "S1"}, "--to-space-id <TARGET_SPACE_ID>"},
    {{"threads", "distill", "T1", "-t", "graph"}, "--type <DISTILLATION_TYPE>"},
    {{"threads", "append", "T1", "-c", "hi", "-r", "User"}, "--role <ROLE>"},
};

// A refused command line never reaches the server.
TEST(ThreadsRefusalRunTest, RefusalsExitTwoWithAHintAndSendNothing) {
    // A new server for each line ties an unexpected request to the line that sent it.
    for (const auto& c : refused_lines) {
        test::FakeServer server;
        const auto run = test::run_against(server, c.args);
        EXPECT_EQ(run.code, 2) << c.args[1] << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.args[1];
        // Finding the prefix at position 0 means the text starts with it; the hint below must
        // begin a line of its own.
        EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nhint: "), std::string::npos) << run.err;
        EXPECT_TRUE(server.requests().empty()) << c.args[1];
    }
}

TEST(ThreadsRefusalRunTest, RefusalsWithJsonPrintTheBadArgumentsObject) {
    for (const auto& c : refused_lines) {
        test::FakeServer server;
        // The global switch goes in front of the family, so it is already read when the rest of
        // the line is refused. In this form the report moves to standard output and standard error
        // stays empty.
        std::vector<std::string> args{"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = test::run_against(server, args);
        EXPECT_EQ(run.code, 2) << c.args[1];
        EXPECT_EQ(run.err, "") << c.args[1];
        // With exceptions turned off, malformed output becomes a discarded value that is not an
        // object. The ASSERT then ends the test and prints the output, before the value() calls
        // below, which throw on anything but an object.
        const auto object = nlohmann::ordered_json::parse(run.out, nullptr, false);
        ASSERT_TRUE(object.is_object()) << run.out;
        EXPECT_EQ(object.value("error", ""), "bad_arguments") << run.out;
        EXPECT_EQ(object.value("invalid_arg", ""), c.invalid_arg) << run.out;
        // The wording of message and hint is left free; they only have to be there and not be
        // empty.
        EXPECT_FALSE(object.value("message", "").empty()) << run.out;
        EXPECT_FALSE(object.value("hint", "").empty()) << run.out;
        EXPECT_TRUE(server.requests().empty()) << c.args[1];
    }
}

}  // namespace
}  // namespace tolv::cli
