/*
 * Checks how a Space is chosen and how a name becomes an ID. The selection tests build an
 * ApiClient over a fake server or a recorded transport, give it an environment and a config.json,
 * then compare what resolve_space returns or throws and whether it asked for the roster. The
 * roster tests hand JSON straight to the lookup, with no client. The last tests cover the text
 * steps beneath it: collapsing white space, building the lookup key and quoting a name for a
 * message.
 */
#include "core/space/resolve_space.h"
#include "core/space/space_names.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/env.h"
#include "core/error.h"
#include "fake_server/fake_server.h"
#include "fake_server/recorded_transport.h"
#include "fake_server/temp_dir.h"
#include "support/run_tolv.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using EnvMap = std::map<std::string, std::string, std::less<>>;
using Opt = std::optional<std::string>;

// The second entry has neither key nor aliases, so a lookup that reaches it must manage with the
// name alone.
const Json kRoster = Json::parse(R"({"spaces": [
    {"id": "s-research", "key": "research", "name": "Research", "aliases": ["R&D"]},
    {"id": "s-team", "name": "Team A"}
]})");

// One row of the table. An option left as nullopt was not given, which differs from one given as
// an empty string: an empty --space-id selects the Space whose ID is empty.
struct SelectionCase {
    const char* what;
    Opt space;
    Opt space_id;
    EnvMap env;
    // Null means that no config.json is written at all.
    Json config;
    std::string expected;  // the ID, "(none)", or "error: <message>"
    bool roster_request;   // whether GET /spaces is sent
};

// The rows fix the order of precedence: the two options, which exclude each other, then
// TOLV_SPACE, TOLV_SPACE_ID, the config's space_id and last its space. Only --space and the
// config's space are names that need the roster; the other sources are exact IDs, taken untrimmed.
// So "  Team   A " in the config collapses to "Team A" and gives s-team after one request.
TEST(ResolveSpaceTest, SelectionTable) {
    const std::vector<SelectionCase> cases = {
        {"both options",
         "Research",
         "s-1",
         {},
         nullptr,
         "error: --space and --space-id cannot be used together",
         false},
        {"blank name even with TOLV_SPACE",
         " \t ",
         std::nullopt,
         {{"TOLV_SPACE", "env"}},
         nullptr,
         "error: --space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID",
         false},
        {"empty exact id", std::nullopt, "", {{"TOLV_SPACE", "env"}}, nullptr, "", false},
        {"exact id untrimmed", std::nullopt, " x ", {}, nullptr, " x ", false},
        {"name by case-insensitive lookup",
         "  research ",
         std::nullopt,
         {{"TOLV_SPACE", "env"}},
         nullptr,
         "s-research",
         true},
        {"alias", "r&d", std::nullopt, {}, nullptr, "s-research", true},
        {"collapsed name in the message",
         "Team \t  B",
         std::nullopt,
         {},
         nullptr,
         "error: Unknown Space name or alias: \"Team B\"",
         true},
        {"empty TOLV_SPACE wins and is not a name",
         std::nullopt,
         std::nullopt,
         {{"TOLV_SPACE", ""}, {"TOLV_SPACE_ID", "env-id"}},
         {{"space_id", "cfg"}},
         "",
         false},
        {"TOLV_SPACE is an exact id",
         std::nullopt,
         std::nullopt,
         {{"TOLV_SPACE", "Research"}},
         nullptr,
         "Research",
         false},
        {"TOLV_SPACE_ID over config",
         std::nullopt,
         std::nullopt,
         {{"TOLV_SPACE_ID", "env-id"}},
         {{"space_id", "cfg"}, {"space", "Research"}},
         "env-id",
         false},
        {"config space_id over config space",
         std::nullopt,
         std::nullopt,
         {},
         {{"space_id", "cfg"}, {"space", "Research"}},
         "cfg",
         false},
        {"config space name", std::nullopt, std::nullopt, {}, {{"space", "  Team   A "}}, "s-team", true},
        {"nothing", std::nullopt, std::nullopt, {}, {{"space", "  "}}, "(none)", false},
        {"NUL in --space-id",
         std::nullopt,
         std::string("a\0b", 3),
         {},
         nullptr,
         "error: Space ID must not contain NUL characters",
         false},
    };
    // Server, folder and environment are new for each row, so no request count or config carries
    // over to the next.
    for (const auto& c : cases) {
        FakeServer server;
        server.on("GET", "/spaces", FakeReply::json(200, kRoster));
        server.allow_unused_replies();  // `roster_request` says whether it is asked for
        test::TempDir dir;
        EnvMap values = c.env;
        // Set for every row, also one without a config.json, so that the settings come from the
        // temporary folder.
        values["TOLV_CLI_CONFIG_DIR"] = dir.path();
        if (!c.config.is_null()) {
            test::write_file(dir.file("config.json"), c.config.dump());
        }
        MapEnv env(values);
        ApiClient client = build_api_client(server.base_url(), "", env);
        std::string outcome;
        try {
            // An empty ID is a valid result, so the absence of a Space needs a text of its own:
            // "(none)" and "" are different outcomes here.
            outcome = resolve_space(c.space, c.space_id, client).value_or("(none)");
        } catch (const Error& error) {
            outcome = "error: " + error.chain();
        }
        EXPECT_EQ(outcome, c.expected) << c.what;
        // The count tells an exact ID from a name where the text alone might not: "Research" in
        // TOLV_SPACE comes back unchanged after 0 requests, while "  research " in --space takes
        // 1.
        EXPECT_EQ(server.requests().size(), c.roster_request ? 1u : 0u) << c.what;
        // A failed EXPECT_EQ does not stop the test, so the empty check keeps at(0) from throwing
        // after a wrong count.
        if (c.roster_request && !server.requests().empty()) {
            EXPECT_EQ(server.requests().at(0).target, "/spaces") << c.what;
        }
    }
}

TEST(ResolveSpaceTest, RosterLookupUsesThirtySecondsAndKeepsTheClientError) {
    MapEnv env;
    auto transport = std::make_shared<test::RecordedTransport>();
    ApiClient client = build_api_client("http://127.0.0.1:14242", "", env, transport);
    transport->reply(200, kRoster.dump());
    EXPECT_EQ(resolve_space(std::string("Research"), std::nullopt, client), "s-research");
    EXPECT_EQ(transport->requests().at(0).timeout_seconds, 30u);
    EXPECT_EQ(transport->requests().at(0).method, "GET");
    EXPECT_EQ(transport->requests().at(0).url, "http://127.0.0.1:14242/spaces");

    // The same client and name now meet a failure, which shows that the roster is fetched again
    // for each call and not kept from the first.
    transport->reply(500, "oops");
    try {
        resolve_space(std::string("Research"), std::nullopt, client);
        ADD_FAILURE();
    } catch (const Error& error) {
        // The client's message arrives as it was, with path, status and body, and no outer context
        // added to the chain.
        EXPECT_EQ(error.chain(), "/spaces returned 500: oops");
    }
}

// The JSON parser turns the escape into a real NUL inside the ID. The valid name beside it must
// not serve as a fallback: a bad space_id is an error, not a missing value.
TEST(ResolveSpaceTest, NulInConfigSpaceIdIsRefusedBeforeAnyRequest) {
    test::TempDir dir;
    test::write_file(dir.file("config.json"), R"({"space_id": "team\u0000x", "space": "Research"})");
    MapEnv env({{"TOLV_CLI_CONFIG_DIR", dir.path()}});
    auto transport = std::make_shared<test::RecordedTransport>();
    ApiClient client("http://127.0.0.1:14242", "", std::nullopt, false, transport, env);
    try {
        resolve_space(std::nullopt, std::nullopt, client);
        ADD_FAILURE();
    } catch (const Error& error) {
        EXPECT_EQ(error.chain(), "Space ID must not contain NUL characters");
    }
    EXPECT_TRUE(transport->requests().empty());
}

// The reply is the whole response body, so that rows can also hold malformed ones.
struct RosterCase {
    const char* what;
    Json reply;
    std::string name;
    std::string expected;  // the id, or "error: <message>"
};

// Folds the returned ID and the thrown message into one string, so that a single comparison serves
// both kinds of row.
std::string outcome(const Json& reply, const std::string& name) {
    try {
        return lookup_space_id_in_roster(reply, name);
    } catch (const Error& error) {
        return "error: " + error.chain();
    }
}

// IDs and keys are compared exactly and come before names and aliases, which ignore case.
// "lab-key" is the key of s-lab and the name of s-labname, and gives s-lab. Two entries matching
// at the same level are ambiguous, as with "collide" (an ID and a key) and "TWIN" (two names).
TEST(SpaceRosterTest, EveryOutcome) {
    // The alias 7 and the bare string are passed over without an error, so one odd entry does not
    // spoil the lookup of the others.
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
    // The ID is checked only on the entry that matched: "numbered" finds the entry with 42 and
    // fails, while "research" succeeds with that entry in the same roster.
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

// Matches are counted by entry, not by matching text. Here the name and both aliases share the key
// "docs"; counted singly they would make three matches and a false ambiguity.
TEST(SpaceRosterTest, AnEntryMatchingByNameAndAliasCountsOnce) {
    const Json roster = Json::parse(R"({"spaces": [{"id": "a", "name": "Docs", "aliases": ["DOCS", "docs"]}]})");
    EXPECT_EQ(lookup_space_id_in_roster(roster, "docs"), "a");
    EXPECT_EQ(collect_roster_name_matches(roster["spaces"], "docs").size(), 1u);
}

// White space includes the no-break space (U+00A0) and the ideographic space (U+3000). A mixed run
// inside the name becomes one plain space, and runs at the ends vanish.
TEST(SpaceNamesTest, SelectorFormCollapsesUnicodeWhiteSpace) {
    EXPECT_EQ(normalize_space_selector("  Team \t\u00A0 A\u3000"), "Team A");
    EXPECT_EQ(normalize_space_selector("One"), "One");
    for (const std::string blank : {"", "   ", "\t\n", "\u2003"}) {
        try {
            normalize_space_selector(blank);
            ADD_FAILURE() << "accepted a blank name";
        } catch (const Error& error) {
            EXPECT_EQ(error.chain(),
                      "--space requires a nonblank name or alias; use --space-id '' for the exact empty Space ID");
        }
    }
}

// The key also collapses white space, and may have more code points than the name: U+0130 becomes
// an i followed by a combining dot.
TEST(SpaceNamesTest, LookupKeyUsesFullUnicodeLowerCasing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Research", "research"},
        {" RESEARCH  Lab ", "research lab"},
        {"\u00C9QUIPE", "\u00E9quipe"},
        {"\u0130stanbul", "i\u0307stanbul"},
        // A capital sigma at the end of a word becomes the final form; inside a word the normal one.
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
        {"\u03A3\u039F", "\u03C3\u03BF"},
        {"\u0391\u03A3 B", "\u03B1\u03C2 b"},
        {"\u0416\u0423\u0420\u041D\u0410\u041B", "\u0436\u0443\u0440\u043D\u0430\u043B"},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(space_lookup_key(name), key) << name;
    }
}

TEST(SpaceNamesTest, MessagesQuoteNames) {
    EXPECT_EQ(quote_for_message("Team A"), "\"Team A\"");
    EXPECT_EQ(quote_for_message("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // The length 8 is needed because a string built from the bare literal would end at the NUL,
    // leaving the last characters untested.
    EXPECT_EQ(quote_for_message(std::string("t\tn\nz\0e\x1b", 8)), "\"t\\tn\\nz\\0e\\u{1b}\"");
    EXPECT_EQ(quote_for_message("\u00E9quipe"), "\"\u00E9quipe\"");
}

}  // namespace

}  // namespace tolv
