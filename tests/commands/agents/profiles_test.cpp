// The id rule of agent identities.
#include <gtest/gtest.h>

#include "commands/agents/agents.h"
#include "core/error.h"

namespace tolv {
namespace {

TEST(AgentProfileIdTest, NormalisesOrRefuses) {
    // Outer blanks are trimmed, each inner run of blanks becomes one hyphen, and letters are
    // lowercased. The run between "Design" and "Agent" includes U+3000, a non-ASCII space, and
    // still gives a single hyphen. 120 characters is the longest accepted length.
    const std::pair<std::string, std::string> accepted[] = {
        {"0", "0"},
        {"a", "a"},
        {"bot-1", "bot-1"},
        {"ops:bot.x_2", "ops:bot.x_2"},
        {"Designer", "designer"},
        {"My Bot", "my-bot"},
        {" \t Design \u3000  Agent  ", "design-agent"},
        {std::string(120, 'a'), std::string(120, 'a')},
    };
    for (const auto& [typed, id] : accepted) {
        EXPECT_EQ(validate_agent_profile_id(typed), id) << typed;
    }
    // A hyphen or underscore is allowed inside an id but not as its first character. Accented
    // letters are refused in any position, and 121 characters is one too many.
    const std::string refused[] = {"", "   ", "-bot", "_bot", "a/b", "bot!", "\xC3\xA9t\xC3\xA9", "bot\xC3\xA9",
                                   std::string(121, 'a')};
    for (const auto& typed : refused) {
        try {
            validate_agent_profile_id(typed);
            ADD_FAILURE() << "accepted " << typed;
        } catch (const Error& error) {
            EXPECT_EQ(error.messages().front(),
                      "Agent profile id must start with a lowercase letter or digit and contain only lowercase "
                      "letters, digits, underscore, dot, colon, or hyphen.");
        }
    }
}

}  // namespace
}  // namespace tolv
