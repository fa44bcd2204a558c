#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

Agents agents(AgentsCommand command) {
    return Agents{std::move(command)};
}

AgentsWriteArgs write_args(std::string id) {
    AgentsWriteArgs args;
    args.id = std::move(id);
    return args;
}

TEST(AgentsGrammarTest, CommandLinesGiveTheRecord) {
    struct Case {
        std::vector<std::string> words;
        Agents expected;
    };
    AgentsWriteArgs tagged = write_args("designer");
    tagged.tags = {"a", "b"};
    tagged.tags_csv = "c,d";
    AgentsWriteArgs brief = write_args("designer");
    brief.instructions = "brief";
    AgentsWriteArgs full = write_args("designer");
    full.display_name = "Design Agent";
    full.role = "reviewer";
    full.default_space = "design";
    full.source_app = "editor";
    full.host_agent_id = "host-1";
    full.description = " spaced ";
    full.instructions = "";
    AgentsWriteArgs upsert = write_args("designer");
    upsert.role = "reviewer";

    const Case cases[] = {
        {{"agents"}, Agents{}},
        {{"agents", "list"}, agents({AgentsCommand::List{}})},
        {{"agents", "show", "designer"}, agents({AgentsCommand::Show{{"designer"}}})},
        {{"agents", "enroll", "designer", "--tag", "a", "--tag", "b", "--tags", "c,d"},
         agents({AgentsCommand::Enroll{tagged}})},
        {{"agents", "set", "designer"}, agents({AgentsCommand::Set{write_args("designer")}})},
        {{"agents", "set", "designer", "--instructions", "brief"}, agents({AgentsCommand::Set{brief}})},
        {{"agents", "set", "designer", "--rules", "brief"}, agents({AgentsCommand::Set{brief}})},
        {{"agents", "enroll", "--name", "Design Agent", "--role", "reviewer", "--default-space", "design",
          "--source-app", "editor", "--host-agent-id", "host-1", "--description", " spaced ", "--rules", "",
          "designer"},
         agents({AgentsCommand::Enroll{full}})},
        {{"agents", "upsert", "designer", "--role", "reviewer"}, agents({AgentsCommand::Upsert{upsert}})},
        {{"agents", "delete", "designer"}, agents({AgentsCommand::Delete{{"designer", false}}})},
        {{"agents", "delete", "designer", "--force"}, agents({AgentsCommand::Delete{{"designer", true}}})},
        {{"agents", "delete", "designer", "--yes"}, agents({AgentsCommand::Delete{{"designer", true}}})},
        {{"agents", "delete", "-y", "designer"}, agents({AgentsCommand::Delete{{"designer", true}}})},
        {{"agents", "export", "designer"}, agents({AgentsCommand::Export{{"designer", std::nullopt}}})},
        {{"agents", "export", "designer", "--out", "../card.json"},
         agents({AgentsCommand::Export{{"designer", "../card.json"}}})},
        {{"agents", "import", "card.json"}, agents({AgentsCommand::Import{{"card.json", false}}})},
        {{"agents", "import", "card.json", "--force", "--json"}, agents({AgentsCommand::Import{{"card.json", true}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Agents record = parse_record<Agents>(c.words);
        ASSERT_EQ(record.command.has_value(), c.expected.command.has_value());
        if (record.command) {
            EXPECT_EQ(record.command->value.index(), c.expected.command->value.index());
        }
        EXPECT_TRUE(record == c.expected);
    }
}

TEST(AgentsGrammarTest, BadCommandLinesAreRefused) {
    const RefusalCase cases[] = {
        {{"agents", "enroll"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<ID>"}},
        {{"agents", "import"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<FILE>"}},
        {{"agents", "set", "d", "--role", "a", "--role", "b"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--role <ROLE>' cannot be used multiple times",
         {"--role <ROLE>"}},
        {{"agents", "set", "d", "--name"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--name <DISPLAY_NAME>' but none was supplied",
         {"--name <DISPLAY_NAME>"}},
        {{"agents", "show", "d", "--out", "f"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument '--out' found",
         {"--out"}},
        {{"agents", "remove"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'remove'", {"remove"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(AgentsGrammarTest, HasSubcommandKnowsTheEightNames) {
    for (const char* name : {"list", "show", "enroll", "set", "upsert", "delete", "export", "import"}) {
        EXPECT_TRUE(agents_has_subcommand(name)) << name;
    }
    for (const char* name : {"help", "List", "", "remove"}) {
        EXPECT_FALSE(agents_has_subcommand(name)) << name;
    }
}

TEST(AgentsGrammarTest, HelpTexts) {
    const std::string help = help_text({"agents", "--help"});
    EXPECT_EQ(help.rfind("Named agent identities consumed by Context Bundle.\n\nEnroll a new identity with "
                         "`enroll` (create-only), edit an enrolled one with `set`, and move an identity "
                         "between machines with `export`/`import`.\n",
                         0),
              0u)
        << help;
    EXPECT_EQ(help.find("upsert"), std::string::npos);
    EXPECT_NE(help.find("List agent identities (default)"), std::string::npos);

    const std::string enroll_help = help_text({"agents", "enroll", "--help"});
    EXPECT_NE(enroll_help.find("Use `set` to edit an enrolled identity.\n\nExample: tolv agents enroll "
                               "designer --name \"Design Agent\" --role reviewer\n"),
              std::string::npos)
        << enroll_help;
    EXPECT_NE(enroll_help.find("[aliases: --instructions]"), std::string::npos);

    const std::string set_help = help_text({"agents", "set", "-h"});
    EXPECT_EQ(set_help.find("Example:"), std::string::npos) << set_help;

    const std::string delete_help = help_text({"agents", "delete", "--help"});
    EXPECT_NE(delete_help.find("[aliases: --force]"), std::string::npos) << delete_help;
}

TEST(AgentsGrammarEndToEnd, HelpHidesUpsertWhichStillParses) {
    const auto help = test::run_tolv({"agents", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Enroll a new identity with `enroll`"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("upsert"), std::string::npos);

    const auto upsert = test::run_tolv({"agents", "upsert", "d"});
    EXPECT_NE(upsert.code, 2) << upsert.err;
    EXPECT_EQ(upsert.err.find("hint:"), std::string::npos) << upsert.err;
}

}  // namespace
}  // namespace tolv::cli
