/*
 * Checks how a raw client name is matched to a supported application, and what the registry of
 * session sources says about each one. The name functions trim their input and resolve aliases
 * such as google-antigravity, while the registry lookup compares the name as it stands, so a raw
 * name has to be made canonical before it is looked up. The flag tests run a predicate over the
 * whole registry and compare the names that pass, which makes both a missing and an extra holder
 * fail.
 */
#include "sessions/session_sources.h"

#include <gtest/gtest.h>

#include <vector>

#include "sessions/common/imported_session.h"

namespace tolv::sessions {
namespace {

// Compared literally with the end of the refusal message, so the order counts as much as the
// names. A new client needs an entry here as well as a new total in the size check below.
constexpr std::string_view kAllClients =
    "antigravity, claude-code, codebuddy, workbuddy, codex, cursor, ekko, grok, gemini-cli, kimi-code, kimi-work, "
    "zcode, mimo-code, omp, opencode, pi, craft-agent, proma, hermes, devin, paseo";

TEST(SessionClients, SupportAndCanonicalNames) {
    struct Case {
        std::string_view name;
        bool supported;
        std::string_view canonical;
    };
    // Trimming also takes the non-breaking space U+00A0, so the blank case ends up empty. Matching
    // after the trim is case-sensitive, and an unsupported name comes back trimmed but otherwise
    // unchanged: " unknown-app " gives "unknown-app".
    const Case cases[] = {
        {" codex\n", true, "codex"},
        {"Codex", false, "Codex"},
        {"codex-cli", false, "codex-cli"},
        {"", false, ""},
        {" \t\u00a0", false, ""},
        {"  google-antigravity  ", true, "antigravity"},
        {"antigravity-cli", true, "antigravity"},
        {"ANTIGRAVITY-CLI", false, "ANTIGRAVITY-CLI"},
        {"claude code", false, "claude code"},
        {"paseo", true, "paseo"},
        {" unknown-app ", false, "unknown-app"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_supported_client(c.name), c.supported) << c.name;
        EXPECT_EQ(canonical_client_name(c.name), c.canonical) << c.name;
    }
    // Canonical names map to themselves, so applying the function twice does no harm.
    for (const std::string_view name : SUPPORTED_CLIENTS) {
        EXPECT_TRUE(is_supported_client(name)) << name;
        EXPECT_EQ(canonical_client_name(name), name);
    }
}

TEST(SessionClients, UnsupportedClientMessageNamesAllClientsInOrder) {
    const SessionError error = unsupported_client_error("Codex");
    EXPECT_EQ(error.message, "Unsupported client: Codex. Supported: " + std::string(kAllClients));
    EXPECT_FALSE(error.hint.has_value());
    EXPECT_FALSE(error.skipped);
    EXPECT_FALSE(error.not_found);
    EXPECT_EQ(SUPPORTED_CLIENTS.size(), 21u);
}

// What sync, save and capture do differently per application is read from the registry: each flag is
// held by exactly these applications.
TEST(SessionSources, FlagsBelongToTheirApplications) {
    // Collects names in registry order, so moving an application in the registry breaks the
    // expected lists too.
    const auto holders = [](auto&& holds) {
        std::vector<std::string_view> names;
        for (const SessionSource& source : session_sources()) {
            if (holds(source)) {
                names.push_back(source.name);
            }
        }
        return names;
    };
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(holders([](const SessionSource& s) { return s.default_scope == DefaultScope::EveryProject; }),
              (Names{"antigravity", "codebuddy", "workbuddy", "ekko", "kimi-code", "kimi-work", "zcode", "mimo-code",
                     "omp", "pi", "craft-agent", "proma", "hermes", "devin", "paseo"}));
    EXPECT_EQ(
        holders([](const SessionSource& s) { return s.default_scope == DefaultScope::EveryProjectWithSessionDirs; }),
        (Names{"cursor"}));
    EXPECT_EQ(holders([](const SessionSource& s) { return s.needs_user_message; }), (Names{"claude-code", "codex"}));
    EXPECT_EQ(holders([](const SessionSource& s) { return s.checkpointed; }), (Names{"codex"}));
    EXPECT_EQ(holders([](const SessionSource& s) { return s.reads_child_sessions; }), (Names{"paseo"}));
    // Together with the next check this proves that the two flags go together: if another
    // application held just one of them, the "or" list would be longer than the "and" list.
    EXPECT_EQ(holders([](const SessionSource& s) { return s.session_from_hook && s.cloud_sync; }), (Names{"devin"}));
    EXPECT_EQ(holders([](const SessionSource& s) { return s.session_from_hook || s.cloud_sync; }), (Names{"devin"}));
    EXPECT_EQ(holders([](const SessionSource& s) { return s.preview != nullptr; }), (Names{"claude-code"}));
    EXPECT_EQ(holders([](const SessionSource& s) { return s.read == nullptr || s.list == nullptr; }), Names{});
}

TEST(SessionSources, LookUpTakesCanonicalNamesOnly) {
    EXPECT_EQ(find_session_source("codex")->name, "codex");
    for (const std::string_view name : {"antigravity-cli", " codex", "Codex", ""}) {
        EXPECT_EQ(find_session_source(name), nullptr) << name;
    }
    // Another registry can be handed over (as Paseo is handed one).
    const SessionSource one[] = {{.name = "only"}};
    // Compares addresses: the lookup returns a pointer into the registry handed over, and the next
    // line shows that it does not fall back to the built-in one.
    EXPECT_EQ(find_session_source("only", one), &one[0]);
    EXPECT_EQ(find_session_source("codex", one), nullptr);
}

}  // namespace
}  // namespace tolv::sessions
