#include "cli/grammar/context.h"

#include <gtest/gtest.h>

#include "cli/grammar/grammar_test_support.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

CtxArgs space(std::string name) {
    CtxArgs args;
    args.space = std::move(name);
    return args;
}

TEST(ContextGrammarTest, CommandLinesGiveRecords) {
    CtxArgs all;
    all.agent_id = "A";
    all.source_app = "codex";
    all.host_agent_id = "H";
    all.no_working_memory = true;
    all.space = "W";
    all.space_id = "S";
    CtxArgs no_wm;
    no_wm.no_working_memory = true;
    CtxArgs both = space("A");
    both.space_id = "B";

    struct Case {
        Argv args;
        Context expected;
    };
    const Case cases[] = {
        {{"context"}, Context{}},
        {{"ctx"}, Context{}},
        {{"context", "--space", "Work"}, Context{space("Work"), {}}},
        {{"context", "--space", "Work", "read"}, Context{space("Work"), CtxRead{}}},
        {{"context", "read", "--space", "Work"}, Context{{}, CtxRead{space("Work")}}},
        {{"context", "--space", "Outer", "read", "--space", "Inner"}, Context{space("Outer"), CtxRead{space("Inner")}}},
        {{"ctx", "read"}, Context{{}, CtxRead{}}},
        {{"context", "--no-working-memory"}, Context{no_wm, {}}},
        {{"context", "--space", "A", "--space-id", "B"}, Context{both, {}}},
        {{"context", "read", "--agent-id", "A", "--source-app", "codex", "--host-agent-id", "H", "--no-working-memory",
          "--space", "W", "--space-id", "S"},
         Context{{}, CtxRead{all}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_record<Context>(c.args), c.expected) << shown(c.args);
    }
}

TEST(ContextGrammarTest, RefusedCommandLines) {
    const RefusalCase cases[] = {
        {{"context", "--space", "A", "--space", "B"},
         ErrorKind::ArgumentConflict,
         "error: the argument '--space <SPACE>' cannot be used multiple times",
         {"--space <SPACE>"}},
        {{"context", "--agent-id"},
         ErrorKind::InvalidValue,
         "error: a value is required for '--agent-id <AGENT_ID>' but none was supplied",
         {"--agent-id <AGENT_ID>"}},
        {{"context", "show"}, ErrorKind::InvalidSubcommand, "error: unrecognized subcommand 'show'", {"show"}},
        {{"context", "read", "extra"},
         ErrorKind::UnknownArgument,
         "error: unexpected argument 'extra' found",
         {"extra"}},
    };
    for (const auto& c : cases) {
        expect_refusal(c);
    }
}

TEST(ContextGrammarTest, BothLevelsListTheSameOptions) {
    for (const Argv& args : {Argv{"context", "--help"}, Argv{"context", "read", "--help"}}) {
        const std::string help = help_text(args);
        EXPECT_NE(help.find("--host-agent-id <HOST_AGENT_ID>"), std::string::npos) << help;
        EXPECT_NE(help.find("Omit Working Memory preview from the bundle"), std::string::npos) << help;
        EXPECT_NE(help.find("Space name or alias, resolved once to an exact stored ID"), std::string::npos) << help;
    }
}

}  // namespace
}  // namespace tolv::cli
