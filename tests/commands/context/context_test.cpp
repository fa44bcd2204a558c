#include "commands/context/args.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/grammar/grammar_test_support.h"
#include "fake_server/fake_server.h"
#include "support/run_line.h"
#include "fake_server/run_against.h"

namespace tolv::cli {
namespace {

using namespace tolv::cli::grammar_test;

CtxArgs space(std::string name) {
    CtxArgs args;
    args.space = std::move(name);
    return args;
}

// The options of each level of a command line: `context` itself and, when given, `read`.
struct ContextLine {
    CtxArgs context;
    std::optional<CtxArgs> read;

    bool operator==(const ContextLine&) const = default;
};

ContextLine context_line(const Argv& args) {
    const auto line = parse_line(args);
    if (!line) {
        return {};
    }
    ContextLine levels{read_record<CtxArgs>(line->family_matches), std::nullopt};
    if (const ArgMatches* read = line->family_matches.subcommand_matches()) {
        EXPECT_EQ(line->command_path, (Argv{"context", "read"})) << shown(args);
        levels.read = read_record<CtxArgs>(*read);
    }
    return levels;
}

TEST(ContextGrammarTest, EachLevelKeepsItsOwnOptions) {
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
        ContextLine expected;
    };
    const Case cases[] = {
        {{"context"}, {}},
        {{"ctx"}, {}},
        {{"context", "--space", "Work"}, {space("Work"), {}}},
        {{"context", "--space", "Work", "read"}, {space("Work"), CtxArgs{}}},
        {{"context", "read", "--space", "Work"}, {{}, space("Work")}},
        {{"context", "--space", "Outer", "read", "--space", "Inner"}, {space("Outer"), space("Inner")}},
        {{"ctx", "read"}, {{}, CtxArgs{}}},
        {{"context", "--no-working-memory"}, {no_wm, {}}},
        {{"context", "--space", "A", "--space-id", "B"}, {both, {}}},
        {{"context", "read", "--agent-id", "A", "--source-app", "codex", "--host-agent-id", "H", "--no-working-memory",
          "--space", "W", "--space-id", "S"},
         {{}, all}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(context_line(c.args), c.expected) << shown(c.args);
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

// `context` alone and `context read` are one command, the bundle, each with its own level's options.
TEST(ContextRunTest, BothLevelsFetchTheBundle) {
    const std::vector<std::pair<Argv, std::string>> cases = {
        {{"context"}, "/context/bundle"},
        {{"ctx", "--space-id", "S", "read"}, "/context/bundle"},
        {{"ctx", "read", "--space-id", "S"}, "/context/bundle?space_id=S"},
    };
    for (const auto& [args, target] : cases) {
        test::FakeServer server;
        server.on("GET", "/context/bundle", test::FakeReply::json(200, {{"rendered_markdown", "# Bundle"}}));
        const auto result = test::run_against(server, args, {.env = {{"TOLV_AGENT_ID", "\x01unset"}}});
        EXPECT_EQ(result.code, 0) << shown(args) << result.err;
        EXPECT_EQ(result.out, "\n# Bundle\n\n") << shown(args);
        EXPECT_EQ(server.only_request().target, target) << shown(args);
    }
}

}  // namespace
}  // namespace tolv::cli
