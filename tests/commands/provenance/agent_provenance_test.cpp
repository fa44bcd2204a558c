/*
 * Tests the helpers that settle which agent, project, thread space and cloud account a command
 * works for. Most are driven by tables of inputs and expected text, with the environment passed in
 * as a MapEnv and the current folder taken from an in-memory file system, so nothing depends on
 * the machine. Metadata is compared as dumped JSON, which makes the order of its keys part of the
 * contract. White space and blank values are the recurring theme: ids are trimmed and blank ones
 * dropped, while the Devin credentials are tested for blankness but kept as given.
 */
#include "commands/provenance/agent_provenance.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/error.h"
#include "support/memory_file_system.h"

namespace tolv {
namespace {

using Opt = std::optional<std::string>;

TEST(AgentProvenanceTest, OptionOrEnvTrimmed) {
    struct Case {
        Opt option;
        Opt variable;
        Opt expected;
    };
    // The option decides as soon as it is present, even if trimming leaves nothing of it; the
    // variable is read just when there is no option. Trimming covers Unicode spaces, as with the
    // three bytes of U+2003 before the v.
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
        if (c.variable) {
            env.set("TOLV_AGENT_ID", *c.variable);
        }
        EXPECT_EQ(option_or_env_trimmed(c.option, "TOLV_AGENT_ID", env), c.expected)
            << c.option.value_or("(none)") << " / " << c.variable.value_or("(none)");
    }
}

TEST(AgentProvenanceTest, MetadataKeysInOrder) {
    struct Case {
        Opt agent_id;
        Opt source_app;
        Opt host_agent_id;
        std::map<std::string, std::string, std::less<>> env;
        std::string expected;
    };
    // import_origin is present in each case: it comes from TOLV_IMPORT_ORIGIN, else from the
    // source app, else it is cli. A blank variable falls through to the source app, so a tab gives
    // codex here. The other keys are left out when they have no value. A blank agent option still
    // hides env-agent, by the rule tested above.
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

// With true the historical_import key is absent, not false, so a reader has to test for its
// presence.
TEST(AgentProvenanceTest, HistorySyncMetadata) {
    EXPECT_EQ(history_sync_metadata(true).dump(),
              R"({"sync_reason":"history_sync","analysis":"bounded-incremental-distill-requested"})");
    EXPECT_EQ(
        history_sync_metadata(false).dump(),
        R"({"sync_reason":"history_sync","historical_import":true,"analysis":"searchable-now-distill-on-demand"})");
}

TEST(AgentProvenanceTest, NormalizeProjectPath) {
    const std::string cwd = "/work/here";
    test::MemoryFileSystem fs;
    fs.set_current_dir(cwd);
    const MapEnv home({{"HOME", "/home/u"}});
    const MapEnv no_home;
    struct Case {
        // A pointer, so that cases can share the two environments above; those must be declared
        // before the table and outlive it.
        const Env* env;
        std::string project;
        std::string expected;
    };
    // A tilde stands for the home only when alone or before a slash; ~x and ~\x are ordinary
    // relative names. Without HOME the tilde is just removed, so "~" becomes an empty name joined
    // to the current folder, hence the slash at the end. A final dot component goes together with
    // the slashes before it, down to a single root slash, but a plain final slash stays and ".."
    // is not resolved.
    const std::vector<Case> cases = {
        {&home, "~", "/home/u"},
        {&home, "~/work/app", "/home/u/work/app"},
        {&home, "~/work/app/.", "/home/u/work/app"},
        {&home, "~x", cwd + "/~x"},
        {&home, "~\\x", cwd + "/~\\x"},
        {&no_home, "~", cwd + "/"},
        {&no_home, "~/x", cwd + "/x"},
        {&home, "/srv/app/", "/srv/app/"},
        {&home, "/srv/app//.", "/srv/app"},
        {&home, "/srv/../app", "/srv/../app"},
        {&home, "/srv/app.", "/srv/app."},
        {&home, "/.", "/"},
        {&home, "//.", "/"},
        {&home, "rel", cwd + "/rel"},
        {&home, ".", cwd},
        {&home, "C:\\.", cwd + "/C:\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_project_path(c.project, *c.env, fs), c.expected) << c.project;
    }
}

TEST(AgentProvenanceTest, PathLastComponent) {
    // Both kinds of slash separate, whatever the platform, and those at the end are ignored:
    // a/b\c// gives c. A path of nothing but slashes has no last component and gives an empty
    // string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\work\\app\\", "app"}, {"app", "app"}, {"/srv/app", "app"}, {"///", ""}, {"", ""}, {"a/b\\c//", "c"},
    };
    for (const auto& [path, last] : cases) {
        EXPECT_EQ(path_last_component(path), last) << path;
    }
}

TEST(AgentProvenanceTest, DedupeTrimmedIds) {
    // Values are trimmed before they are compared, so " a" and "a " are one id, and the first
    // appearance sets the place in the result.
    EXPECT_EQ(dedupe_trimmed_ids({" a", "b", "a ", "", "b"}), (std::vector<std::string>{"a", "b"}));
    // Unicode white space is trimmed; case counts.
    EXPECT_EQ(dedupe_trimmed_ids({" a", "a", "b ", "  ", "\u00a0c\u3000", "A", "b"}),
              (std::vector<std::string>{"a", "b", "c", "A"}));
    EXPECT_TRUE(dedupe_trimmed_ids({}).empty());
}

TEST(AgentProvenanceTest, ThreadSpaceIdFromLookup) {
    // Only the ends are trimmed; the space inside the id survives.
    EXPECT_EQ(thread_space_id_from_lookup(Json::parse(R"({"thread": {"space_id": "  s 1 "}})")), "s 1");
    // A wrong type, a blank text, a missing key, an id outside thread and replies that are not
    // objects must end in the same error, never in an empty id or a JSON type error.
    for (const char* reply : {R"({"thread": {"space_id": 5}})", R"({"thread": {"space_id": "  "}})",
                              R"({"thread": {}})", R"({"space_id": "s"})", "[]", "null"}) {
        try {
            thread_space_id_from_lookup(Json::parse(reply));
            // Reached only if the call returned. It records the failure without leaving the loop,
            // so the other replies are still tried.
            ADD_FAILURE() << "accepted " << reply;
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(), "thread lookup response is missing canonical space_id") << reply;
        }
    }
}

TEST(AgentProvenanceTest, DevinCloudConfig) {
    const std::string both_or_neither =
        "error: Set DEVIN_API_KEY and DEVIN_ORG_ID together, or unset both for local Devin sync";
    const std::string https_only = "error: DEVIN_API_BASE_URL must use HTTPS (loopback HTTP is allowed for tests)";
    struct Case {
        std::map<std::string, std::string, std::less<>> env;
        std::string expected;  // "none", "error: ...", or "key|org|url"
    };
    const std::vector<Case> cases = {
        {{}, "none"},
        {{{"DEVIN_API_KEY", " "}, {"DEVIN_ORG_ID", ""}}, "none"},
        {{{"DEVIN_API_KEY", " k "}}, both_or_neither},
        {{{"DEVIN_API_KEY", " "}, {"DEVIN_ORG_ID", "o"}}, both_or_neither},
        {{{"DEVIN_API_KEY", " k "}, {"DEVIN_ORG_ID", "o "}}, " k |o |https://api.devin.ai/v3"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "https://devin.test/v3///"}},
         "k|o|https://devin.test/v3"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://127.0.0.1:8123/"}},
         "k|o|http://127.0.0.1:8123"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://localhost:9/v3"}},
         "k|o|http://localhost:9/v3"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://[::1]:9"}},
         "k|o|http://[::1]:9"},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://127.0.0.1/v3"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "HTTPS://devin.test"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://devin.test:80"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://127.0.0.1.evil.test:80"}},
         https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://localhost:80@evil.test:80"}},
         https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", "http://localhost:8o"}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", ""}}, https_only},
        {{{"DEVIN_API_KEY", "k"}, {"DEVIN_ORG_ID", "o"}, {"DEVIN_API_BASE_URL", " https://devin.test"}}, https_only},
    };
    for (const auto& c : cases) {
        const MapEnv env(c.env);
        std::string outcome;
        try {
            const auto config = devin_cloud_config_from_env(env);
            // Result, absence and error are folded into one string, so a single comparison covers
            // the three outcomes.
            outcome = config ? config->api_key + "|" + config->org_id + "|" + config->base_url : "none";
        } catch (const Error& error) {
            outcome = "error: " + error.chain();
        }
        EXPECT_EQ(outcome, c.expected) << Json(c.env).dump();
    }
}

}  // namespace
}  // namespace tolv
