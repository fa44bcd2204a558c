// The trust label of a skill document and the summary lines of an evaluation report.
#include "commands/skills/skill_render.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tolv {
namespace {

// A non-empty string state or status becomes the label with just its first character upper-cased:
// "in review" gives "In review", and a leading sharp s grows to "SS". An empty state falls through
// to the proven count, where 2 gives "Proven". A state of 3 does not bring in the status beside
// it: that row ends at its count of 1, "Checked". A count of 1.0, of zero or beyond the signed
// 64-bit range yields the dash, as does a verification that is no object.
TEST(SkillTrustLabelTest, StateThenStatusThenProvenCount) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"verification": {"state": "proven"}})", "Proven"},
        {R"({"verification": {"state": "PROVEN"}})", "PROVEN"},
        {R"({"verification": {"status": "in review"}})", "In review"},
        {R"({"verification": {"state": "\u00dfx"}})", "SSx"},
        {R"({"verification": {"state": "\u00e9t\u00e9"}})", "\u00c9t\u00e9"},
        {R"({"verification": {"state": "", "proven": 2}})", "Proven"},
        {R"({"verification": {"state": 3, "status": "proven", "proven": 1}})", "Checked"},
        {R"({"verification": {"proven": 1.0}})", "\u2014"},
        {R"({"verification": {"proven": 0}})", "\u2014"},
        {R"({"verification": {"proven": 18446744073709551615}})", "\u2014"},
        {R"({"verification": null})", "\u2014"},
        {R"({"verification": "proven"})", "\u2014"},
        {R"([])", "\u2014"},
    };
    for (const auto& [document, label] : cases) {
        EXPECT_EQ(skill_trust_label(Json::parse(document)), label) << document;
    }
}

// Being a string is what earns a line, not having content: the empty proof_state and message still
// print, while the numeric run_id and measurement print nothing.
TEST(EvalSummaryLinesTest, EachLineOnlyWhenItsSourceIsThere) {
    EXPECT_EQ(eval_summary_lines(Json::parse(R"({"proof_state": "", "run_id": 4, "cases": [{"measurement": 1}],
                                                "message": ""})")),
              (std::vector<std::string>{"proof: ", ""}));
    EXPECT_EQ(eval_summary_lines(Json::object()), std::vector<std::string>{});
    // Measurements come out sorted, b and a as "a, b", and the case that is no object is skipped.
    EXPECT_EQ(eval_summary_lines(Json::parse(R"({"cases": [{"measurement": "b"}, {"measurement": "a"}, "x"]})")),
              std::vector<std::string>{"measurements: a, b"});
}

}  // namespace
}  // namespace tolv
