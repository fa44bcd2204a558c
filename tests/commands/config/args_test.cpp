// Grammar of `config`: the verbs and nested verbs, the argument forms and defaults, and the records
// the verbs' readers fill.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"
#include "commands/config/args_client.h"
#include "commands/config/args_server.h"

namespace tolv::cli {
namespace {

using grammar_test::Argv;
using grammar_test::expect_refusal;
using grammar_test::help_for_missing_subcommand;
using grammar_test::help_text;
using grammar_test::parse_line;
using grammar_test::parse_verb;
using grammar_test::RefusalCase;
using grammar_test::shown;

// Every command line chooses its verb; the verbs with arguments are read in the tests below.
TEST(ConfigGrammarTest, CommandLinesChooseTheirVerb) {
    using Path = std::vector<std::string>;
    // The path holds the verbs alone, without their arguments. `client`, `access`, `settings` and
    // `provider purpose` are complete without a nested verb, and their path ends there. `config`,
    // `mcp` and `provider` need one, as the last test shows.
    const std::pair<Argv, Path> cases[] = {
        {{"config", "show"}, {"config", "show"}},
        {{"config", "get-url"}, {"config", "get-url"}},
        {{"config", "set"}, {"config", "set"}},
        {{"config", "mcp", "show"}, {"config", "mcp", "show"}},
        {{"config", "client"}, {"config", "client"}},
        {{"config", "client", "show"}, {"config", "client", "show"}},
        {{"config", "client", "set", "url", "X"}, {"config", "client", "set"}},
        {{"config", "client", "clear"}, {"config", "client", "clear"}},
        {{"config", "access"}, {"config", "access"}},
        {{"config", "access", "set", "ipAllowlist", "10.0.0.1"}, {"config", "access", "set"}},
        {{"config", "access", "clear-allowlist"}, {"config", "access", "clear-allowlist"}},
        {{"config", "settings"}, {"config", "settings"}},
        {{"config", "settings", "show"}, {"config", "settings", "show"}},
        {{"config", "settings", "set", "k", "v"}, {"config", "settings", "set"}},
        {{"config", "backup", "b.json"}, {"config", "backup"}},
        {{"config", "restore", "b.json"}, {"config", "restore"}},
        {{"config", "provider", "list"}, {"config", "provider", "list"}},
        {{"config", "provider", "test"}, {"config", "provider", "test"}},
        {{"config", "provider", "set", "ollama"}, {"config", "provider", "set"}},
        {{"config", "provider", "activate", "openai"}, {"config", "provider", "activate"}},
        {{"config", "provider", "remove", "openai"}, {"config", "provider", "remove"}},
        {{"config", "provider", "purpose"}, {"config", "provider", "purpose"}},
        {{"config", "provider", "purpose", "set", "agents"}, {"config", "provider", "purpose", "set"}},
    };
    for (const auto& [args, path] : cases) {
        const auto line = parse_line(args);
        // Stops the test when a line is refused, because the next check reads the parsed line
        // without asking whether there is one.
        ASSERT_TRUE(line.has_value()) << shown(args);
        EXPECT_EQ(line->command_path, path) << shown(args);
    }
}

// Parses each line, lets `read` fill the record from the matches and compares the whole record. A
// field left out of the expected braces must therefore still hold its default, so a value that
// lands in the wrong field is noticed. Record needs an operator==.
template <class Record>
void expect_records(Record (*read)(const ArgMatches&), const std::vector<std::pair<Argv, Record>>& cases) {
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(parse_verb(args, read), expected) << shown(args);
    }
}

TEST(ConfigGrammarTest, ClientVerbsGiveTheirRecords) {
    // Without options the record keeps its defaults, so a bare `config set` passes the grammar. An
    // empty --api-key is accepted as a value and not refused as missing.
    expect_records<ConfigSetArgs>(read_record<ConfigSetArgs>,
                                  {
                                      {{"config", "set"}, {}},
                                      {{"config", "set", "--url", "http://h", "--api-key", ""}, {"http://h", ""}},
                                  });
    // The host is "codex" unless --host names another. The second line gives the options in
    // another order than the fields of the record, which shows that each value goes by its name
    // and not by its place.
    expect_records<McpShowArgs>(
        read_record<McpShowArgs>,
        {
            {{"config", "mcp", "show"}, {"codex", std::nullopt, std::nullopt}},
            {{"config", "mcp", "show", "--space", "work", "--host", "cursor", "--app", "A"}, {"cursor", "A", "work"}},
        });
    // The two forms fill different fields: "url X" goes to the pair of positional words, "--url X"
    // to the field of that option. The reader does not turn one form into the other.
    expect_records<ClientSetArgs>(
        read_record<ClientSetArgs>,
        {
            {{"config", "client", "set", "url", "X"}, {"url", "X", std::nullopt, std::nullopt}},
            {{"config", "client", "set", "--url", "X"}, {std::nullopt, std::nullopt, "X", std::nullopt}},
        });
    // Without a word the command clears "all", a default that comes from the grammar and is
    // already in the record.
    expect_records<ClientClearArgs>(read_record<ClientClearArgs>, {
                                                           {{"config", "client", "clear"}, {"all"}},
                                                           {{"config", "client", "clear", "api-key"}, {"api-key"}},
                                                       });
}

TEST(ConfigGrammarTest, ServerVerbsGiveTheirRecords) {
    expect_records<AccessSetArgs>(
        read_record<AccessSetArgs>, {{{"config", "access", "set", "ipAllowlist", "10.0.0.1"}, {"ipAllowlist", "10.0.0.1"}}});
    // The "--" lets "-1" through as a plain value. Without it a word that begins with a dash would
    // be read as an option.
    expect_records<SettingsSetArgs>(
        read_record<SettingsSetArgs>, {{{"config", "settings", "set", "briefingHour", "--", "-1"}, {"briefingHour", "-1"}}});
    // The flag may stand before the path. When it is absent it reads as false.
    expect_records<SettingsBackupArgs>(read_record<SettingsBackupArgs>,
                                       {
                                           {{"config", "backup", "--overwrite", "b.json"}, {"b.json", true}},
                                           {{"config", "backup", "b.json"}, {"b.json", false}},
                                       });
    // The short -f sets the flag of the record, here after the path.
    expect_records<SettingsRestoreArgs>(read_record<SettingsRestoreArgs>,
                                        {
                                            {{"config", "restore", "b.json"}, {"b.json", false}},
                                            {{"config", "restore", "b.json", "-f"}, {"b.json", true}},
                                        });
    // The provider alone is enough, and the other fields stay at their defaults. The context
    // window is joined with "=" so that its minus sign does not start an option. The grammar takes
    // the negative number as it is and sets no lower bound.
    expect_records<ProviderSetArgs>(
        read_record<ProviderSetArgs>, {
                               {{"config", "provider", "set", "ollama"}, {"ollama"}},
                               {{"config", "provider", "set", "openai", "--api-key", "k", "--model", "m", "--api-base",
                                 "http://b", "--api-format", "responses", "--context-window=-5"},
                                {"openai", "k", "m", "http://b", "responses", -5}},
                           });
    expect_records<ProviderActivateArgs>(read_record<ProviderActivateArgs>,
                                         {{{"config", "provider", "activate", "openai"}, {"openai"}}});
    expect_records<ProviderRemoveArgs>(read_record<ProviderRemoveArgs>,
                                       {{{"config", "provider", "remove", "openai", "-f"}, {"openai", true}}});
    // --provider, --model and --inherit are accepted side by side, so the parser sees no conflict
    // between them and the record carries all three. The dimension arrives as a number.
    expect_records<PurposeSetArgs>(read_record<PurposeSetArgs>, {{{"config", "provider", "purpose", "set", "ai_now", "--provider",
                                                        "P", "--model", "mdl", "--inherit", "--dimension", "1536"},
                                                       {"ai_now", "P", "mdl", true, 1536}}});
}

TEST(ConfigGrammarTest, RefusalsOfTheParser) {
    // With --json a missing verb gives this error, while the plain line shows the help tested
    // below. Where an argument is missing, only that one is named: the key "ipAllowlist" was
    // given, so the list holds <VALUE> alone. "AGENTS" fails because the purposes are a fixed set
    // matched by case, and "agents" is accepted above. A word outside such a set is an
    // InvalidValue, but "12k", which does not parse as a number, is a ValueValidation.
    const RefusalCase cases[] = {
        {{"config", "--json"},
         ErrorKind::MissingSubcommand,
         "error: 'tolv config' requires a subcommand but one was not provided",
         {}},
        {{"config", "access", "set", "ipAllowlist"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<VALUE>"}},
        {{"config", "backup"},
         ErrorKind::MissingRequiredArgument,
         "error: the following required arguments were not provided:",
         {"<PATH>"}},
        {{"config", "provider", "purpose", "set", "AGENTS"},
         ErrorKind::InvalidValue,
         "error: invalid value 'AGENTS' for '<PURPOSE>'",
         {"<PURPOSE>"}},
        {{"config", "provider", "set", "P", "--context-window", "12k"},
         ErrorKind::ValueValidation,
         "error: invalid value '12k' for '--context-window <CONTEXT_WINDOW>': invalid digit found in string",
         {"--context-window <CONTEXT_WINDOW>"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(ConfigGrammarTest, NestedCommandsWithoutAVerbShowTheirHelp) {
    // The text searched for runs across the line break, so `show` has to be the first verb of the
    // list.
    EXPECT_NE(help_for_missing_subcommand({"config"}).find("Commands:\n  show "), std::string::npos);
    const std::string provider_help = help_for_missing_subcommand({"config", "provider"});
    // rfind from position 0 can match just at the start, so this checks that the help opens with
    // the description.
    EXPECT_EQ(provider_help.rfind("LLM provider configuration (list/set/test/activate/remove)\n", 0), 0u);
    for (const char* verb : {"list", "set", "test", "activate", "remove", "purpose"}) {
        // The line break and two blanks in front tie the match to a row of the command list. The
        // bare word would also be found in the description, which itself says
        // "list/set/test/activate/remove".
        EXPECT_NE(provider_help.find(std::string("\n  ") + verb + " "), std::string::npos) << verb;
    }
    EXPECT_EQ(help_for_missing_subcommand({"config", "mcp"})
                  .rfind("Generate MCP config from this machine's client settings\n", 0),
              0u);
}

}  // namespace
}  // namespace tolv::cli
