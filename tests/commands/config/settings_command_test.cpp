// `config settings` in process against the fake server: the report, the typed update bodies, the
// refusals that send nothing, and a refused update reported in a 2xx reply.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fake_server/run_against.h"

namespace tolv {
namespace {

using test::FakeReply;
using test::FakeServer;
using test::run_against;

constexpr const char* kPath = "/settings/kdiredava-processing";

// The thirteen switch rows, all off; `on` names the labels whose row shows "on".
std::string report(const std::vector<std::string>& on, const std::string& numbers) {
    std::string switches =
        "  Background Intelligence        off\n"
        "  Daily Briefing                 off\n"
        "  KG Extraction                  off\n"
        "  Community Detection            off\n"
        "  EVOLVES Detection              off\n"
        "  Crystallization                off\n"
        "  Insight Detection              off\n"
        "  Thread Summaries               off\n"
        "  Working Memory Refresh         off\n"
        "  Community AI Summaries         off\n"
        "  Decay Score Refresh            off\n"
        "  Memory Health Review           off\n"
        "  Memory Compaction              off\n";
    for (const std::string& label : on) {
        // "off" starts 31 characters after the start of the label, so "Daily Briefing" with its 14
        // characters is followed by 17 spaces. A label must be spelled as in the rows above and
        // named once: for any other, find returns npos and replace throws std::out_of_range.
        const std::string row = "  " + label + std::string(31 - label.size(), ' ') + "off\n";
        // Dropping the last four characters removes "off\n" and keeps the label with its padding,
        // so "on" starts in the same column.
        switches.replace(switches.find(row), row.size(), row.substr(0, row.size() - 4) + "on\n");
    }
    return "\nKdiredava Processing Settings\n\n" + switches + '\n' + numbers + '\n';
}

// The number rows as they look when the reply gives no usable value. Tests that change one number
// spell out all four rows.
const std::string kDefaultNumbers =
    "  Briefing Hour:               5:00\n"
    "  Community Interval:          14 days\n"
    "  Community Resolution:        1\n"
    "  KG Extraction Confidence:    0.7\n";

TEST(ConfigSettingsTest, ReportReadsOnlyJsonTrueAndFallsBackToDefaults) {
    // The string "true" and the number 1 leave their switches off. 7.9 is cut to hour 7, the
    // string "3" is no number and so the interval falls back to 14, and the absent confidence
    // shows 0.7. The key other lies outside settings and does not reach the report.
    const Json reply = {{"settings",
                         {{"autoDailyBriefing", true},
                          {"autoKGExtraction", "true"},
                          {"autoWMRefresh", 1},
                          {"autoMemoryCompaction", true},
                          {"briefingHour", 7.9},
                          {"communityDetectionIntervalDays", "3"},
                          {"communityResolution", 1.25}}},
                        {"other", 1}};
    const std::string expected = report({"Daily Briefing", "Memory Compaction"},
                                        "  Briefing Hour:               7:00\n"
                                        "  Community Interval:          14 days\n"
                                        "  Community Resolution:        1.25\n"
                                        "  KG Extraction Confidence:    0.7\n");
    // The vector type is written out for both elements because a braced list in a range-for needs
    // one element type to be deduced. The bare command and show must give the same report.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "settings"}, std::vector<std::string>{"config", "settings", "show"}}) {
        FakeServer server;
        server.on("GET", kPath, FakeReply::json(200, reply));
        const auto result = run_against(server, args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(server.only_request().target, kPath);
    }
}

TEST(ConfigSettingsTest, ReportOfADocumentWithoutSettings) {
    // An array as the whole reply, or 3 as settings, is treated like empty settings and does not
    // end the run with an error.
    for (const Json& reply : {Json::object(), Json{{"settings", Json::object()}}, Json::array(), Json{{"settings", 3}}}) {
        FakeServer server;
        server.on("GET", kPath, FakeReply::json(200, reply));
        const auto result = run_against(server, {"config", "settings"});
        ASSERT_EQ(result.code, 0) << result.err;
        // The dumped reply in the failure text tells which of the four documents gave the wrong
        // report.
        EXPECT_EQ(result.out, report({}, kDefaultNumbers)) << reply.dump();
    }
}

TEST(ConfigSettingsTest, WholeNumbersTruncateTowardZeroAndSaturate) {
    FakeServer server;
    // -3.5 becomes -3, where rounding down would give -4. 1e300 is beyond a signed 64-bit integer
    // and stops at its largest value, 9223372036854775807. The confidence is not cut to a whole
    // number but is written without an exponent, so 1e21 shows all its digits.
    server.on("GET", kPath,
              FakeReply::json(200, {{"settings",
                                     {{"briefingHour", -3.5},
                                      {"communityDetectionIntervalDays", 1e300},
                                      {"kgExtractionConfidence", 1e21}}}}));
    const auto result = run_against(server, {"config", "settings"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, report({},
                                 "  Briefing Hour:               -3:00\n"
                                 "  Community Interval:          9223372036854775807 days\n"
                                 "  Community Resolution:        1\n"
                                 "  KG Extraction Confidence:    1000000000000000000000\n"));
}

TEST(ConfigSettingsTest, JsonPrintsTheWholeReply) {
    FakeServer server;
    // updatedAt lies outside settings, so finding it in the output shows that --json does not
    // narrow the reply, and the absent settings are not filled in with defaults.
    const Json reply = {{"settings", {{"briefingHour", 6}}}, {"updatedAt", "x"}};
    server.on("GET", kPath, FakeReply::json(200, reply));
    const auto result = run_against(server, {"config", "settings", "--json"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, reply.dump(2) + "\n");
}

TEST(ConfigSettingsTest, SetSendsTheTypedValue) {
    struct Case {
        std::string key;
        std::string value;
        std::string body;
        std::string line;
    };
    // The key decides the type. briefingHour takes an integer and allows a plus sign, so "+12" is
    // sent as 12. communityResolution is a floating-point value, so "1" is sent as 1.0. For 1e20
    // the two outputs differ: the body has 1e+20, the printed line all the digits. Switches ignore
    // letter case and surrounding spaces, so " Yes " gives true.
    const Case cases[] = {
        {"briefingHour", "8", R"({"briefingHour":8})", "Set briefingHour = 8"},
        {"briefingHour", "+12", R"({"briefingHour":12})", "Set briefingHour = 12"},
        {"communityResolution", "1", R"({"communityResolution":1.0})", "Set communityResolution = 1.0"},
        {"kgExtractionConfidence", "0.75", R"({"kgExtractionConfidence":0.75})", "Set kgExtractionConfidence = 0.75"},
        {"communityResolution", "1e20", R"({"communityResolution":1e+20})",
         "Set communityResolution = 100000000000000000000.0"},
        {"autoKGExtraction", " Yes ", R"({"autoKGExtraction":true})", "Set autoKGExtraction = true"},
        {"autoDailyBriefing", "OFF", R"({"autoDailyBriefing":false})", "Set autoDailyBriefing = false"},
    };
    for (const Case& c : cases) {
        FakeServer server;
        // A null error in the reply is no refusal.
        server.on("POST", kPath, FakeReply::json(200, {{"ok", true}, {"error", nullptr}}));
        const auto result = run_against(server, {"config", "settings", "set", c.key, c.value});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.line + "\n");
        // Compared as text, because a JSON comparison would treat 1 and 1.0 as equal and miss a
        // value sent with the wrong type.
        EXPECT_EQ(server.only_request().body, c.body);
    }
}

TEST(ConfigSettingsTest, BadValuesFailBeforeAnyRequest) {
    // Spaces around an integer are refused, although a switch value may have them, and "8.0" is no
    // integer even though its value is whole. "1e400" is too large for a double and is reported
    // like "inf" as not finite, while "abc" is not a number at all. Keys are matched with their
    // letter case, so "BriefingHour" is unknown.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"autoKGExtraction", "enable"}, "'enable' must be true/false, yes/no, on/off, or 1/0"},
        {{"briefingHour", "8.0"}, "'8.0' must be an integer"},
        {{"briefingHour", " 8"}, "' 8' must be an integer"},
        {{"communityResolution", "inf"}, "'inf' must be a finite number"},
        {{"communityResolution", "1e400"}, "'1e400' must be a finite number"},
        {{"communityResolution", "abc"}, "'abc' must be a number"},
        {{"BriefingHour", "5"}, "'BriefingHour' is not a valid kdiredava processing setting"},
    };
    for (const auto& [words, message] : cases) {
        // No reply is registered, since a bad key or value has to be found before anything is
        // sent.
        FakeServer server;
        std::vector<std::string> args = {"config", "settings", "set"};
        args.insert(args.end(), words.begin(), words.end());
        const auto result = run_against(server, args);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "error: " + message + "\n");
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(ConfigSettingsTest, AnErrorStringInTheReplyIsAFailure) {
    const Json refused = {{"error", "out of range"}};
    FakeServer server;
    server.on("POST", kPath, FakeReply::json(200, refused));
    // 99 is a well-formed integer, so the command sends it and leaves the range to the server; the
    // refusal comes from the reply.
    const auto text = run_against(server, {"config", "settings", "set", "briefingHour", "99"});
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "Failed to update setting: out of range\n");

    server.on("POST", kPath, FakeReply::json(200, refused));
    // Here --json stands before the command, and it works there just as it does at the end of the
    // line.
    const auto json = run_against(server, {"--json", "config", "settings", "set", "briefingHour", "99"});
    EXPECT_EQ(json.code, 1);
    // The refused reply is printed whole, and the "Failed to update setting" line of the text run
    // is left out.
    EXPECT_EQ(json.out, refused.dump(2) + "\n");
    EXPECT_EQ(json.err, "");

    // An error that is not a string is no refusal.
    const Json odd = {{"error", 5}};
    server.on("POST", kPath, FakeReply::json(200, odd));
    const auto odd_json = run_against(server, {"--json", "config", "settings", "set", "briefingHour", "9"});
    EXPECT_EQ(odd_json.code, 0) << odd_json.err;
    EXPECT_EQ(odd_json.out, odd.dump(2) + "\n");
}

}  // namespace
}  // namespace tolv
