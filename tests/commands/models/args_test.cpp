/*
 * Checks the command line of the models family on two levels. The grammar tests pass argument
 * lists to the shared helpers and compare the record, refusal or help text that comes back, with
 * no server set up. The last test runs the program as a process against a scripted server, which
 * shows what the bare family name does once it is carried out.
 */
#include "commands/models/args.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/run_against.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// The expected records are filled by position. The row with only --force-refresh gives {false,
// true}, so it would catch the two status flags being swapped, which the rows with none or both
// could not.
TEST(ModelsGrammarTest, CommandLinesGiveTheRecord) {
    const std::pair<Argv, ModelsStatusArgs> status[] = {
        {{"models", "status"}, {false, false}},
        {{"models", "status", "--verify", "--force-refresh"}, {true, true}},
        {{"models", "status", "--force-refresh"}, {false, true}},
    };
    for (const auto& [args, expected] : status) {
        EXPECT_EQ(parse_verb(args, read_record<ModelsStatusArgs>), expected) << shown(args);
    }
    const std::pair<Argv, ModelsDownloadArgs> download[] = {
        {{"models", "download"}, {false}},
        {{"models", "download", "-f"}, {true}},
        {{"models", "download", "--force"}, {true}},
    };
    for (const auto& [args, expected] : download) {
        EXPECT_EQ(parse_verb(args, read_record<ModelsDownloadArgs>), expected) << shown(args);
    }
    // Without a verb nothing is chosen: the family runs the status with both flags off.
    const auto alone = parse_line({"models"});
    ASSERT_TRUE(alone.has_value());
    // The path holds just the family name, with no default verb filled in.
    EXPECT_EQ(alone->command_path, Argv{"models"});
    const auto reindex = parse_line({"models", "reindex", "--json"});
    ASSERT_TRUE(reindex.has_value());
    // Options such as --json are not part of the path, which holds only the words that choose the
    // command.
    EXPECT_EQ(reindex->command_path, (Argv{"models", "reindex"}));
}

// Each flag belongs to its own verb: --force is unknown to reindex and --verify to download.
// Status is what runs when no verb is given, yet its flags still need the verb written out, so
// models --verify is refused.
TEST(ModelsGrammarTest, BadCommandLinesAreRefused) {
    const RefusalCase cases[] = {
        {{"models", "reindex", "--force"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--force' found",
         {"--force"}},
        {{"models", "download", "--verify"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--verify' found",
         {"--verify"}},
        {{"models", "upgrade"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'upgrade'", {"upgrade"}},
        {{"models", "--verify"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--verify' found",
         {"--verify"}},
        // The verbs are exactly status, download and reindex, in this letter case.
        {{"models", "Status"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'Status'", {"Status"}},
        {{"models", "check"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'check'", {"check"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

// Help is reached both ways, through the --help flag and through the help subcommand, and the
// descriptions are part of what is checked.
TEST(ModelsGrammarTest, HelpListsTheSubcommandsAndTheirFlags) {
    const std::string help = help_text({"models", "--help"});
    expect_in_order(help, {"Commands:\n", "  status", "Show model status (default)", "  download",
                           "Download the embedding model", "  reindex", "Rebuild the search index", "  help"});
    const std::string download_help = help_text({"models", "download", "--help"});
    EXPECT_NE(download_help.find("-f, --force"), std::string::npos) << download_help;
    EXPECT_NE(download_help.find("Force reinstall"), std::string::npos);
    const std::string status_help = help_text({"models", "help", "status"});
    expect_in_order(status_help, {"--verify", "Run full runtime verification checks", "--force-refresh",
                                  "Bypass cached verification result"});
}

// The marker reply has "exists" set, which is enough for the index to read as Ready without a live
// document. It does not affect the embedding line: that flag comes from the first document, which
// has no embedding key here, so the line says not installed.
TEST(ModelsFamilyEndToEnd, AloneRunsTheStatus) {
    test::FakeServer server;
    server.on("GET", "/models/status", test::FakeReply::text(200, R"({"local_llm": true})", "application/json"));
    server.on("GET", "/models/bge-m3/status", test::FakeReply::text(200, R"({"exists": true})", "application/json"));
    const auto run = test::run_against_process(server, {"models"});
    EXPECT_EQ(run.out,
              "\nModel Status\n\n  Search Embedding   not installed\n  Local LLM          installed\n"
              "\nSearch Index\n  Ready\n\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.code, 0);
    // Targets are gathered in order of arrival, so the comparison covers the sequence as well as
    // the set. /health is asked for after /health/details has failed; when the details do arrive,
    // it is not requested.
    std::vector<std::string> targets;
    for (const auto& request : server.requests()) {
        targets.push_back(request.target);
    }
    // Neither the live index nor the health is scripted: both are left out of the report.
    EXPECT_EQ(targets, (std::vector<std::string>{"/models/status", "/models/bge-m3/status", "/search-index/status",
                                                 "/health/details", "/health"}));
}

}  // namespace
}  // namespace tolv::cli
