/*
 * Follows the command that resolves a resource address from the command line to its printed
 * output. The grammar tests parse words into a ResourceGetArgs record, or into a refusal or help
 * text, without any server. The run tests start a fake server, run the whole command against it
 * and compare the query it received and the text it printed. The split matters for white space:
 * the record holds words as typed, and hints are trimmed later, when the request is built.
 */
#include "commands/resources/args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

// Leaves the other fields at their defaults, so each expected record differs from a bare one just
// in what the test sets.
ResourceGetArgs get_args(std::string uri) {
    ResourceGetArgs args;
    args.uri = std::move(uri);
    return args;
}

TEST(ResourcesGrammarTest, CommandLinesGiveRecords) {
    ResourceGetArgs full = get_args("vantorelorvane://memory/M1");
    full.space = "Work";
    full.space_id = "S1";
    full.agent_id = "A1";
    full.source_app = "codex";
    full.host_agent_id = "H1";
    full.no_working_memory = true;
    full.frontmatter = true;
    // An empty --space-id is kept as a given value, which must stay distinct from no option at
    // all.
    ResourceGetArgs empty_space_id = get_args("U");
    empty_space_id.space_id = "";
    // This command lets the parser accept both space options together, unlike rules upsert, where
    // they conflict.
    ResourceGetArgs both_spaces = get_args("U");
    both_spaces.space = "A";
    both_spaces.space_id = "B";

    struct Case {
        Argv args;
        ResourceGetArgs expected;
    };
    // The singular word resource is an alias and still yields the path resources get. --json
    // leaves no trace in the record, so that line equals the bare one.
    const Case cases[] = {
        {{"resources", "get", "U"}, get_args("U")},
        {{"resource", "get", "U"}, get_args("U")},
        {{"resources", "get", "vantorelorvane://memory/M1", "--space", "Work", "--space-id", "S1", "--agent-id", "A1",
          "--source-app", "codex", "--host-agent-id", "H1", "--no-working-memory", "--frontmatter"},
         full},
        {{"resources", "get", "U", "--space-id", ""}, empty_space_id},
        {{"resources", "get", "--space", "A", "--space-id", "B", "U"}, both_spaces},
        {{"resources", "get", "U", "--json"}, get_args("U")},
    };
    for (const auto& c : cases) {
        const auto line = parse_line(c.args);
        // Fatal, because line is dereferenced next.
        ASSERT_TRUE(line) << shown(c.args);
        EXPECT_EQ(line->command_path, (Argv{"resources", "get"})) << shown(c.args);
        EXPECT_EQ(parse_verb(c.args, read_record<ResourceGetArgs>), c.expected) << shown(c.args);
    }
}

TEST(ResourcesGrammarTest, RefusedCommandLines) {
    // Each case gives the kind of error, its first line and the words it is about. An option left
    // without its value is InvalidValue, while a missing address is MissingRequiredArgument.
    const RefusalCase cases[] = {
        {{"resources", "put", "U"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'put'", {"put"}},
        {{"resources", "get"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<URI>"}},
        {{"resources", "get", "U", "V"}, ErrorKind::UnknownArgument, "error: unexpected argument 'V' found", {"V"}},
        {{"resources", "get", "U", "--space"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--space <SPACE>' but none was supplied",
         {"--space <SPACE>"}},
        {{"resources", "get", "U", "--frontmatter", "--frontmatter"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--frontmatter' cannot be used multiple times",
         {"--frontmatter"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(ResourcesGrammarTest, AloneShowsItsHelp) {
    // Naming the group without a verb is handled as a parse error whose message is the help text.
    const ParseError error = parse_error({"resources"});
    EXPECT_EQ(error.kind, ErrorKind::DisplayHelpOnMissingArgumentOrSubcommand);
    EXPECT_NE(error.message.find("Resolve stable vantorelorvane:// references from handoffs and agent output"),
              std::string::npos)
        << error.message;
    EXPECT_NE(error.message.find("get"), std::string::npos);
}

TEST(ResourcesGrammarTest, GetHelpListsItsArguments) {
    const std::string help = help_text({"resources", "get", "--help"});
    EXPECT_NE(help.find("Resolve one stable Vantorel resource URI and print its body"), std::string::npos) << help;
    EXPECT_NE(help.find("<URI>"), std::string::npos) << help;
    EXPECT_NE(help.find("--host-agent-id <HOST_AGENT_ID>"), std::string::npos) << help;
    EXPECT_NE(help.find("Print structured frontmatter before the body"), std::string::npos) << help;
}

TEST(ResourcesRunTest, GetSendsTheAddressUntrimmedAndTheHintsTrimmed) {
    test::FakeServer server;
    server.on("GET", "/resources/resolve", test::FakeReply::json(200, {{"body", "text"}}));
    // The space after the address is sent on, since the address is taken literally. The agent id
    // loses its spaces, and the blank source app is not sent at all.
    const auto result = test::run_against(server, {"resources", "get", "vantorelorvane://x ", "--agent-id", " ag ",
                                                   "--source-app", " ", "--no-working-memory"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "text\n");
    EXPECT_EQ(server.only_request().query, (test::HeaderPairs{{"uri", "vantorelorvane://x "},
                                                              {"agent_id", "ag"},
                                                              {"include_working_memory", "false"}}));
}

TEST(ResourcesRunTest, OnlyTheAddressWithoutHintsOrSpace) {
    test::FakeServer server;
    server.on("GET", "/resources/resolve", test::FakeReply::json(200, Json::object()));
    const auto result = test::run_against(server, {"resource", "get", "U", "--space-id", "S", "--host-agent-id", "h"});
    // The reply has no body, so the output is the line break alone. The query also shows that
    // include_working_memory is sent just when the flag asks for it.
    EXPECT_EQ(result.out, "\n");
    EXPECT_EQ(server.only_request().query,
              (test::HeaderPairs{{"uri", "U"}, {"space_id", "S"}, {"host_agent_id", "h"}}));
}

TEST(ResourcesRunTest, FrontmatterThenBodyWithOneFinalLineBreak) {
    struct Case {
        // Nested braces of name and value pairs become a JSON object here, because each inner list
        // has two elements and starts with a string.
        Json reply;
        std::vector<std::string> extra;
        std::string out;
    };
    // A body that ends in a line break gets no second one. Frontmatter is printed as JSON, so the
    // text t appears in quotes, but null prints nothing, and without the flag it is left out. A
    // body that is not text counts as empty. With --json the whole reply is printed instead, and
    // --frontmatter makes no difference to its form.
    const Case cases[] = {
        {{{"frontmatter", {{"kind", "memory"}, {"n", 1}}}, {"body", "line\n"}},
         {"--frontmatter"},
         "{\n  \"kind\": \"memory\",\n  \"n\": 1\n}\nline\n"},
        {{{"frontmatter", "t"}, {"body", "b"}}, {"--frontmatter"}, "\"t\"\nb\n"},
        {{{"frontmatter", nullptr}, {"body", "b"}}, {"--frontmatter"}, "b\n"},
        {{{"frontmatter", {{"k", 1}}}, {"body", 5}}, {}, "\n"},
        {{{"frontmatter", {{"k", 1}}}, {"body", "b"}}, {"--frontmatter", "--json"},
         "{\n  \"frontmatter\": {\n    \"k\": 1\n  },\n  \"body\": \"b\"\n}\n"},
    };
    for (const auto& c : cases) {
        // A new server for each case, so that each run meets just its own reply.
        test::FakeServer server;
        server.on("GET", "/resources/resolve", test::FakeReply::json(200, c.reply));
        Argv args{"resources", "get", "U"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = test::run_against(server, args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.out) << c.reply.dump();
    }
}

}  // namespace
}  // namespace tolv::cli
