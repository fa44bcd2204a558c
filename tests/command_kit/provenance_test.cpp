/*
 * Checks how provenance values are chosen from command options and environment variables, and the
 * exact JSON metadata built from them. Every case uses its own MapEnv, so the real environment
 * plays no part. The metadata is compared as dumped text, which fixes the key order too.
 */
#include "command_kit/provenance.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"

namespace tolv {
namespace {

using Opt = std::optional<std::string>;

// The option is chosen by being present, not by having content, so a blank one still hides the
// variable. Trimming covers Unicode spaces: the bytes before v are an em space.
TEST(AgentProvenanceTest, OptionOrEnvTrimmed) {
    struct Case {
        Opt option;
        Opt variable;
        Opt expected;
    };
    const std::vector<Case> cases = {
        {" a ", "env", "a"},
        {" ", "env", std::nullopt},  // a blank option wins and is dropped
        {"", std::nullopt, std::nullopt},
        {std::nullopt, "\xE2\x80\x83v\t", "v"},
        {std::nullopt, "  ", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "\xff", std::nullopt},  // not valid text
    };
    for (const auto& c : cases) {
        MapEnv env;
        // Set only when the case has a value, which keeps an unset variable distinct from a blank
        // one.
        if (c.variable) {
            env.set("TOLV_AGENT_ID", *c.variable);
        }
        EXPECT_EQ(option_or_env_trimmed(c.option, "TOLV_AGENT_ID", env), c.expected)
            << c.option.value_or("(none)") << " / " << c.variable.value_or("(none)");
    }
}

// Values that end up blank are left out, except import_origin, which is always written: from its
// variable, else from the source app, else as cli. A blank variable counts as unset here, so codex
// is used.
TEST(AgentProvenanceTest, MetadataKeysInOrder) {
    struct Case {
        Opt agent_id;
        Opt source_app;
        Opt host_agent_id;
        std::map<std::string, std::string, std::less<>> env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt, {}, R"({"import_origin":"cli"})"},
        {" ", std::nullopt, std::nullopt, {{"TOLV_AGENT_ID", "env-agent"}}, R"({"import_origin":"cli"})"},
        {std::nullopt, " codex ", std::nullopt, {}, R"({"source_app":"codex","import_origin":"codex"})"},
        {std::nullopt,
         " codex ",
         std::nullopt,
         {{"TOLV_IMPORT_ORIGIN", " \t"}},
         R"({"source_app":"codex","import_origin":"codex"})"},
        {std::nullopt, "  ", std::nullopt, {}, R"({"import_origin":"cli"})"},
        {std::nullopt,
         "app",
         std::nullopt,
         {{"TOLV_AGENT_ID", " a "}, {"TOLV_HOST_AGENT_ID", " h "}, {"TOLV_IMPORT_ORIGIN", " sync "}},
         R"({"agent_id":"a","source_app":"app","host_agent_id":"h","import_origin":"sync"})"},
        {"opt-a",
         std::nullopt,
         "opt-h",
         {{"TOLV_AGENT_ID", "env-a"}, {"TOLV_HOST_AGENT_ID", "env-h"}},
         R"({"agent_id":"opt-a","host_agent_id":"opt-h","import_origin":"cli"})"},
    };
    for (const auto& c : cases) {
        const MapEnv env(c.env);
        EXPECT_EQ(agent_provenance_metadata(c.agent_id, c.source_app, c.host_agent_id, env).dump(), c.expected);
    }
}

// The historical_import key appears only for false; for true it is absent, not written as false.
TEST(AgentProvenanceTest, HistorySyncMetadata) {
    EXPECT_EQ(history_sync_metadata(true).dump(),
              R"({"sync_reason":"history_sync","analysis":"bounded-incremental-distill-requested"})");
    EXPECT_EQ(
        history_sync_metadata(false).dump(),
        R"({"sync_reason":"history_sync","historical_import":true,"analysis":"searchable-now-distill-on-demand"})");
}

}  // namespace
}  // namespace tolv
