// Grammar of `config`: the verbs and nested verbs, the argument forms and defaults, and the records
// the reader fills.
#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using grammar_test::Argv;
using grammar_test::expect_refusal;
using grammar_test::help_for_missing_subcommand;
using grammar_test::help_text;
using grammar_test::parse_record;
using grammar_test::RefusalCase;
using grammar_test::shown;

using C = ConfigCommand;
using P = ProviderCommand;

ConfigCommand config(decltype(ConfigCommand::value) value) {
    return {std::move(value)};
}
ConfigCommand provider(decltype(ProviderCommand::value) value) {
    return {C::Provider{{std::move(value)}}};
}

TEST(ConfigGrammarTest, CommandLinesGiveTheRecord) {
    ProviderSetArgs full_set{"openai", "k", "m", "http://b", "responses", -5};
    PurposeSetArgs purpose{"ai_now", "P", "mdl", true, 1536};
    const std::pair<Argv, ConfigCommand> cases[] = {
        {{"config", "show"}, config(C::Show{})},
        {{"config", "get-url"}, config(C::GetUrl{})},
        {{"config", "set"}, config(C::Set{})},
        {{"config", "set", "--url", "http://h", "--api-key", ""}, config(C::Set{{"http://h", ""}})},
        {{"config", "mcp", "show"}, config(C::Mcp{{McpCommand::Show{{"codex", std::nullopt, std::nullopt}}}})},
        {{"config", "mcp", "show", "--space", "work", "--host", "cursor", "--app", "A"},
         config(C::Mcp{{McpCommand::Show{{"cursor", "A", "work"}}}})},
        {{"config", "client"}, config(C::Client{})},
        {{"config", "client", "show"}, config(C::Client{ClientCommand{ClientCommand::Show{}}})},
        {{"config", "client", "set", "url", "X"},
         config(C::Client{ClientCommand{ClientCommand::Set{{"url", "X", std::nullopt, std::nullopt}}}})},
        {{"config", "client", "set", "--url", "X"},
         config(C::Client{ClientCommand{ClientCommand::Set{{std::nullopt, std::nullopt, "X", std::nullopt}}}})},
        {{"config", "client", "clear"}, config(C::Client{ClientCommand{ClientCommand::Clear{{"all"}}}})},
        {{"config", "client", "clear", "api-key"}, config(C::Client{ClientCommand{ClientCommand::Clear{{"api-key"}}}})},
        {{"config", "access"}, config(C::Access{})},
        {{"config", "access", "set", "ipAllowlist", "10.0.0.1"},
         config(C::Access{AccessCommand{AccessCommand::Set{{"ipAllowlist", "10.0.0.1"}}}})},
        {{"config", "access", "clear-allowlist"}, config(C::Access{AccessCommand{AccessCommand::ClearAllowlist{}}})},
        {{"config", "settings"}, config(C::Settings{})},
        {{"config", "settings", "set", "briefingHour", "--", "-1"},
         config(C::Settings{SettingsCommand{SettingsCommand::Set{{"briefingHour", "-1"}}}})},
        {{"config", "backup", "--overwrite", "b.json"}, config(C::Backup{{"b.json", true}})},
        {{"config", "backup", "b.json"}, config(C::Backup{{"b.json", false}})},
        {{"config", "restore", "b.json"}, config(C::Restore{{"b.json", false}})},
        {{"config", "restore", "b.json", "-f"}, config(C::Restore{{"b.json", true}})},
        {{"config", "provider", "list"}, provider(P::List{})},
        {{"config", "provider", "test"}, provider(P::Test{})},
        {{"config", "provider", "set", "ollama"}, provider(P::Set{{"ollama"}})},
        {{"config", "provider", "set", "openai", "--api-key", "k", "--model", "m", "--api-base", "http://b",
          "--api-format", "responses", "--context-window=-5"},
         provider(P::Set{full_set})},
        {{"config", "provider", "activate", "openai"}, provider(P::Activate{{"openai"}})},
        {{"config", "provider", "remove", "openai", "-f"}, provider(P::Remove{{"openai", true}})},
        {{"config", "provider", "purpose"}, provider(P::Purpose{})},
        {{"config", "provider", "purpose", "set", "ai_now", "--provider", "P", "--model", "mdl", "--inherit",
          "--dimension", "1536"},
         provider(P::Purpose{purpose})},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(parse_record<ConfigCommand>(args), expected) << shown(args);
    }
}

TEST(ConfigGrammarTest, RefusalsOfTheParser) {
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
    EXPECT_NE(help_for_missing_subcommand({"config"}).find("Commands:\n  show "), std::string::npos);
    const std::string provider_help = help_for_missing_subcommand({"config", "provider"});
    EXPECT_EQ(provider_help.rfind("LLM provider configuration (list/set/test/activate/remove)\n", 0), 0u);
    for (const char* verb : {"list", "set", "test", "activate", "remove", "purpose"}) {
        EXPECT_NE(provider_help.find(std::string("\n  ") + verb + " "), std::string::npos) << verb;
    }
    EXPECT_EQ(help_for_missing_subcommand({"config", "mcp"}).rfind("Generate MCP config from this machine's client settings\n", 0), 0u);
}

}  // namespace
}  // namespace tolv::cli
