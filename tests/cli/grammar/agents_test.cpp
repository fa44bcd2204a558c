#include <gtest/gtest.h>

#include "cli/grammar/root.h"
#include "support/run_tolv.h"

namespace tolv::cli {
namespace {

std::variant<Cli, ParseError> parse_words(std::vector<std::string> words) {
    words.insert(words.begin(), "tolv");
    return cli_try_parse(words);
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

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
        auto outcome = parse_words(c.words);
        if (auto* error = std::get_if<ParseError>(&outcome)) {
            ADD_FAILURE() << error->message;
            continue;
        }
        const auto* record = std::get_if<Agents>(&std::get<Cli>(outcome).command);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->command.has_value(), c.expected.command.has_value());
        if (record->command) {
            EXPECT_EQ(record->command->value.index(), c.expected.command->value.index());
        }
        EXPECT_TRUE(*record == c.expected);
    }
}

TEST(AgentsGrammarTest, BadCommandLinesAreRefused) {
    struct Case {
        std::vector<std::string> words;
        ErrorKind kind;
        std::string first_line;
        std::vector<std::string> invalid_args;
    };
    const Case cases[] = {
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
        SCOPED_TRACE(testing::PrintToString(c.words));
        auto outcome = parse_words(c.words);
        const auto* error = std::get_if<ParseError>(&outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(first_line(error->message), c.first_line);
        EXPECT_EQ(error->invalid_args, c.invalid_args);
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
    auto full = parse_words({"agents", "--help"});
    const auto* help = std::get_if<ParseError>(&full);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->message.rfind("Named agent identities consumed by Context Bundle.\n\nEnroll a new identity with "
                                  "`enroll` (create-only), edit an enrolled one with `set`, and move an identity "
                                  "between machines with `export`/`import`.\n",
                                  0),
              0u)
        << help->message;
    EXPECT_EQ(help->message.find("upsert"), std::string::npos);
    EXPECT_NE(help->message.find("List agent identities (default)"), std::string::npos);

    auto enroll = parse_words({"agents", "enroll", "--help"});
    const auto* enroll_help = std::get_if<ParseError>(&enroll);
    ASSERT_NE(enroll_help, nullptr);
    EXPECT_NE(enroll_help->message.find("Use `set` to edit an enrolled identity.\n\nExample: tolv agents enroll "
                                        "designer --name \"Design Agent\" --role reviewer\n"),
              std::string::npos)
        << enroll_help->message;
    EXPECT_NE(enroll_help->message.find("[aliases: --instructions]"), std::string::npos);

    auto set_brief = parse_words({"agents", "set", "-h"});
    const auto* set_help = std::get_if<ParseError>(&set_brief);
    ASSERT_NE(set_help, nullptr);
    EXPECT_EQ(set_help->message.find("Example:"), std::string::npos) << set_help->message;

    auto remove = parse_words({"agents", "delete", "--help"});
    const auto* delete_help = std::get_if<ParseError>(&remove);
    ASSERT_NE(delete_help, nullptr);
    EXPECT_NE(delete_help->message.find("[aliases: --force]"), std::string::npos) << delete_help->message;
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
