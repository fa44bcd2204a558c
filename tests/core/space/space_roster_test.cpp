/*
 * Checks how a name is resolved to a Space id against a roster reply. The table test sends each
 * row through a helper that turns a thrown Error into text, so found ids and failures are compared
 * with one expectation. The second test also goes one layer down, to the list of matching entries,
 * since a list longer than needed would make a name look ambiguous.
 */
#include "core/space/space_roster.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace tolv {
namespace {

struct RosterCase {
    const char* what;
    Json reply;
    std::string name;
    std::string expected;  // the id, or "error: <message>"
};

// Only Error becomes text; an exception of another type escapes to gtest and fails the test
// instead of being compared.
std::string outcome(const Json& reply, const std::string& name) {
    try {
        return lookup_space_id_in_roster(reply, name);
    } catch (const Error& error) {
        return "error: " + error.chain();
    }
}

TEST(SpaceRosterTest, EveryOutcome) {
    // Some entries clash on purpose: "lab-key" is a key and a name, "collide" a key and an id. The
    // alias 7, the bare string and the entries without a string id must not disturb look-ups of
    // the others.
    const Json roster = Json::parse(R"({"spaces": [
        {"id": "s-research", "key": "research", "name": "Research", "aliases": ["R&D", 7]},
        {"id": "s-equipe", "name": "\u00C9QUIPE"},
        {"id": "s-lab", "key": "lab-key", "name": "Lab"},
        {"id": "s-labname", "name": "lab-key"},
        {"id": "s-twin1", "name": "Twin"},
        {"id": "s-twin2", "name": "twin", "aliases": ["Twin"]},
        {"id": "s-collide", "key": "collide"},
        {"id": "collide", "name": "Other"},
        {"id": 42, "name": "Numbered"},
        "not an object",
        {"name": "Orphan"}
    ]})");
    // A key outranks a name, so "lab-key" gives s-lab, but an id and a key rank alike, so
    // "collide" is ambiguous.
    const std::vector<RosterCase> cases = {
        {"exact id", roster, "s-research", "s-research"},
        {"exact key", roster, "research", "s-research"},
        {"name ignoring case", roster, "RESEARCH", "s-research"},
        {"alias", roster, "r&d", "s-research"},
        {"name outside A-Z", roster, "\u00E9quipe", "s-equipe"},
        {"key wins over another entry's name", roster, "lab-key", "s-lab"},
        {"two names with one lookup key", roster, "TWIN", "error: Space reference \"TWIN\" is ambiguous"},
        {"id of one entry and key of another", roster, "collide", "error: Space reference \"collide\" is ambiguous"},
        {"unknown", roster, "Nope \"x\"", "error: Unknown Space name or alias: \"Nope \\\"x\\\"\""},
        {"numeric id", roster, "numbered", "error: Matched Space roster entry did not contain a string id"},
        {"missing id", roster, "Orphan", "error: Matched Space roster entry did not contain a string id"},
        {"spaces is an object", Json{{"spaces", Json::object()}}, "x",
         "error: Space roster response did not contain a spaces array"},
        {"spaces missing", Json{{"items", Json::array()}}, "x",
         "error: Space roster response did not contain a spaces array"},
        {"reply not an object", Json::array(), "x", "error: Space roster response did not contain a spaces array"},
        {"empty roster", Json{{"spaces", Json::array()}}, "x", "error: Unknown Space name or alias: \"x\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.reply, c.name), c.expected) << c.what;
    }
}

TEST(SpaceRosterTest, AnEntryMatchingByNameAndAliasCountsOnce) {
    const Json roster = Json::parse(R"({"spaces": [{"id": "a", "name": "Docs", "aliases": ["DOCS", "docs"]}]})");
    EXPECT_EQ(lookup_space_id_in_roster(roster, "docs"), "a");
    // Name and both aliases match here; one element per hit would give 3.
    EXPECT_EQ(collect_roster_name_matches(roster["spaces"], "docs").size(), 1u);
}

}  // namespace
}  // namespace tolv
