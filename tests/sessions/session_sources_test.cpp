#include "sessions/session_sources.h"

#include <gtest/gtest.h>

#include "sessions/common/imported_session.h"

namespace tolv::sessions {
namespace {

constexpr std::string_view kAllClients =
    "antigravity, claude-code, codebuddy, workbuddy, codex, cursor, ekko, grok, gemini-cli, kimi-code, kimi-work, "
    "zcode, mimo-code, omp, opencode, pi, craft-agent, proma, hermes, devin, paseo";

TEST(SessionClients, SupportAndCanonicalNames) {
    struct Case {
        std::string_view name;
        bool supported;
        std::string_view canonical;
    };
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

}  // namespace
}  // namespace tolv::sessions
